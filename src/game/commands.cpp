/*
 * Registers the game-area commands. Each handler pulls the logs folder or platform services out of
 * the command context and hands them to the launch, state, version, crash or log helpers. The
 * helper's result becomes the reply.
 */
#include "game/commands.h"

#include "game/crash.h"
#include "game/game_state.h"
#include "game/launch.h"
#include "game/logs.h"
#include "game/version.h"
#include "platform/platform.h"

namespace aslt {
namespace {

std::optional<fs::path> logs_dir(CommandContext& ctx) {
  // Without an app state no game path is known, so the logs-folder lookup receives nothing.
  return existing_logs_dir(ctx.state ? ctx.state->game_path_copy() : std::nullopt);
}

// Reads one service pointer out of Platform through a member pointer, giving null when the context
// has no platform instead of dereferencing it.
template <typename Member>
Member* platform_part(CommandContext& ctx, Member* Platform::*member) {
  return ctx.platform ? ctx.platform->*member : nullptr;
}

}  // namespace

std::vector<Command> game_commands() {
  using K = ArgKind;
  const CommandKind S = CommandKind::Sync;
  return {
      {"game_launch", S, {{"", K::State}},
       [](CommandContext& ctx, const Args&) {
         // The opener, spawner and process list are each passed as null when the platform lacks
         // them.
         return Reply::ok(to_json(
             launch_game(*ctx.state, platform_part(ctx, &Platform::opener), platform_part(ctx, &Platform::spawner),
                         platform_part(ctx, &Platform::processes))));
       }},
      {"game_get_state", S, {{"", K::State}},
       [](CommandContext& ctx, const Args&) {
         return Reply::ok(check_game_state(*ctx.state, platform_part(ctx, &Platform::processes)));
       }},
      {"game_get_version", S, {},
       [](CommandContext& ctx, const Args&) { return Reply::ok(to_json(find_game_version(logs_dir(ctx)))); }},
      {"game_analyze_crash", S, {},
       [](CommandContext& ctx, const Args&) { return Reply::ok(to_json(analyze_last_run(logs_dir(ctx)))); }},
      {"logs_get_latest", S, {},
       [](CommandContext& ctx, const Args&) { return Reply::ok(to_json(latest_logs(logs_dir(ctx)))); }},
      {"logs_read", S, {{"fileName", K::Text}},
       [](CommandContext& ctx, const Args& a) { return Reply::ok(read_named_log(logs_dir(ctx), a.text("fileName"))); }},
  };
}

}  // namespace aslt
