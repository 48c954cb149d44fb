/*
 * Decides from the environment and /dev/dri whether WebKit should paint with its CPU rasteriser.
 * If so, it sets WEBKIT_SKIA_ENABLE_CPU_RENDERING for the web process to inherit.
 */
#include "shell/web_painting.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "util/files.h"
#include "util/text.h"

namespace aslt {
namespace {

constexpr const char* kCpuRenderingVar = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Mesa's reading of a yes/no variable: only these spellings say yes.
bool says_yes(const std::string& value) {
  std::string v = ascii_lower(value);
  return v == "1" || v == "true" || v == "yes" || v == "y";
}

}  // namespace

bool paint_with_cpu(const PaintingFacts& facts) {
  // Any value already set, even "0", is left alone. Otherwise LIBGL_ALWAYS_SOFTWARE=Yes picks the
  // CPU, as does having no usable render node; LIBGL_ALWAYS_SOFTWARE=0 with a render node does
  // not.
  if (facts.cpu_rendering) return false;
  if (facts.always_software && says_yes(*facts.always_software)) return true;
  return !facts.usable_render_node;
}

PaintingFacts read_painting_facts() {
  PaintingFacts facts;
  facts.cpu_rendering = env(kCpuRenderingVar);
  facts.always_software = env("LIBGL_ALWAYS_SOFTWARE");
  for (const DirEntry& e : list_dir_sorted("/dev/dri")) {
    if (std::string_view(e.name).starts_with("renderD") && access(e.path.c_str(), R_OK | W_OK) == 0) {
      facts.usable_render_node = true;
      break;
    }
  }
  return facts;
}

void choose_web_painting() {
  // The last argument 0 keeps any value already in the environment.
  if (paint_with_cpu(read_painting_facts())) setenv(kCpuRenderingVar, "1", 0);
}

}  // namespace aslt
