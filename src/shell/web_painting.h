#pragma once
// How the web view paints. WebKit paints through the GPU, but where the only GL is a software rasteriser (no GPU
// render node the user may open, or Mesa told to render in software) that path emulates a GPU on the CPU: each
// kind of drawing the page uses costs a shader program compiled at run time, tens of megabytes in the web process
// and time before the first frame. There the page is painted by WebKit's CPU rasteriser instead.
#include <optional>
#include <string>

namespace aslt {

struct PaintingFacts {
  std::optional<std::string> cpu_rendering;    // WEBKIT_SKIA_ENABLE_CPU_RENDERING, when the environment holds it
  std::optional<std::string> always_software;  // LIBGL_ALWAYS_SOFTWARE, when the environment holds it
  bool usable_render_node = false;             // some /dev/dri/renderD* can be opened for reading and writing
};

// Whether the program should ask WebKit to paint with the CPU. A choice already made in the environment stands.
bool paint_with_cpu(const PaintingFacts& facts);

// The facts above, read from the environment and /dev/dri.
PaintingFacts read_painting_facts();

// Asks WebKit to paint with the CPU where paint_with_cpu says so. The web process takes the choice from the
// environment it inherits, so call this before the web view exists and while no other thread runs.
void choose_web_painting();

}  // namespace aslt
