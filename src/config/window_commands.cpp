/*
 * Registers the three window-button commands. Each is synchronous, takes the window as its only
 * argument and resolves with no data.
 */
#include "config/window_commands.h"

namespace aslt {

std::vector<Command> window_commands() {
  const CommandKind S = CommandKind::Sync;
  const std::vector<ArgSpec> window{{"", ArgKind::Window}};
  return {
      {"window_minimize", S, window,
       [](CommandContext& ctx, const Args&) {
         // Without a window in the context the command does nothing but still succeeds, as do the
         // two below.
         if (ctx.window) ctx.window->minimize();
         return Reply::ok();
       }},
      {"window_maximize", S, window,
       [](CommandContext& ctx, const Args&) {
         if (ctx.window) ctx.window->toggle_maximize();
         return Reply::ok();
       }},
      {"window_close", S, window,
       [](CommandContext& ctx, const Args&) {
         if (ctx.window) ctx.window->close();
         return Reply::ok();
       }},
  };
}

}  // namespace aslt
