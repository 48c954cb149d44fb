/*
 * Builds the mods area's commands: scanning, enabling or disabling, uninstalling, setting and
 * clearing a cover, plus the Workshop details command. The scan holds game_path_lock for its whole
 * run. The other bodies take a copy through game_path_copy and work on that copy. Every body that
 * acts on a mod reads the same modInfo record, parsed by parse_toggle_mod_info, and each passes
 * the shared scan steps along.
 */
#include "mods/commands.h"

#include <mutex>

#include "lib/args.h"
#include "mods/cover.h"
#include "mods/mod_reply.h"
#include "mods/settings_save.h"
#include "mods/toggle.h"
#include "mods/uninstall.h"
#include "mods/workshop_commands.h"
#include "platform/platform.h"

namespace aslt {

std::vector<Command> mods_commands(const ScanSteps& steps) {
  // The game path stays locked for the whole scan, so commands that need it wait until the folders are settled.
  CommandBody mods_scan = [steps](CommandContext& ctx, const Args&) {
    std::lock_guard<std::mutex> guard(ctx.state->game_path_lock);
    // With no game path set, the scan replies with an empty list rather than an error.
    if (!ctx.state->game_path) return Reply::ok(ojson::array());
    return Reply::ok(write_mod_list(scan_mods(*ctx.state->game_path, steps)));
  };
  CommandBody mods_toggle = [steps](CommandContext& ctx, const Args& args) {
    const ToggleModInfo& info = args.record<ToggleModInfo>("modInfo");
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    // The settings save path comes from the same copied path, so both refer to one game even if
    // the stored path changes meanwhile.
    return respond_mod_result(toggle_mod(*game, info, game_settings_save_path(*game), steps));
  };
  // A Workshop item waits here for the Steam helper, which its own time limit ends.
  CommandBody mods_uninstall = [steps](CommandContext& ctx, const Args& args) {
    const ToggleModInfo& info = args.record<ToggleModInfo>("modInfo");
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    return respond_mod_result(uninstall_mod(*game, info, game_settings_save_path(*game), steps, own_steam_helper()));
  };
  // Runs on a worker, which the dialog blocks; no lock is held while it is open.
  CommandBody mods_set_cover = [steps](CommandContext& ctx, const Args& args) {
    const ToggleModInfo& info = args.record<ToggleModInfo>("modInfo");
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    // A platform without dialogs passes null to set_mod_cover.
    return respond_mod_result(set_mod_cover(*game, info, ctx.platform ? ctx.platform->dialogs : nullptr, steps));
  };
  CommandBody mods_clear_cover = [steps](CommandContext& ctx, const Args& args) {
    const ToggleModInfo& info = args.record<ToggleModInfo>("modInfo");
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    return respond_mod_result(clear_mod_cover(*game, info, steps));
  };
  // One argument spec, shared by every command that takes a mod.
  const ArgSpec mod_info{"modInfo", ArgKind::Record, record_parser(parse_toggle_mod_info)};
  return {
      {"mods_scan", CommandKind::Sync, {{"", ArgKind::State}}, mods_scan},
      {"mods_toggle", CommandKind::Sync, {{"", ArgKind::State}, mod_info}, mods_toggle},
      {"mods_uninstall", CommandKind::Sync, {{"", ArgKind::State}, mod_info}, mods_uninstall},
      {"mods_set_cover", CommandKind::Async, {{"", ArgKind::App}, {"", ArgKind::State}, mod_info}, mods_set_cover},
      {"mods_clear_cover", CommandKind::Sync, {{"", ArgKind::State}, mod_info}, mods_clear_cover},
      fetch_workshop_details_command(),
  };
}

}  // namespace aslt
