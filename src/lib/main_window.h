#pragma once
// The program's one window, labelled "main", as the nxm:// handling reaches it to show and focus it.
#include "lib/command.h"

namespace aslt {

// The window labelled "main" of the context; nothing when the context carries no such window.
inline WindowHandle* main_window(const CommandContext& ctx) {
  if (ctx.window && ctx.window->label() == "main") return ctx.window;
  return nullptr;
}

}  // namespace aslt
