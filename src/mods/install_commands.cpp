#include "mods/install_commands.h"

#include "mods/folders.h"
#include "mods/install.h"
#include "mods/install_lock.h"
#include "mods/mod_reply.h"
#include "mods/recovery.h"
#include "platform/dialogs.h"
#include "platform/platform.h"

namespace aslt {
namespace {

// Installs the paths into the game's mods folder. A failure travels inside the resolved ModResult; a success
// carries the fresh list and the installed names. The game path was copied under its lock, which is released
// before any file work.
Reply install_and_reply(const std::vector<std::string>& paths, const std::string& game, const ScanSteps& steps) {
  recover_game_mods(game);
  Result<std::vector<std::string>> outcome = [&] {
    InstallStep installing;
    return install_paths(paths, mods_dir(game), {mods_disabled_dir(game)});
  }();
  if (!outcome) return respond_mod_result(ModResult::failure(outcome.error()));
  ModResult result = ModResult::ok(scan_mods(game, steps));
  result.installed = std::move(outcome).value();
  return respond_mod_result(result);
}

}  // namespace

std::vector<Command> install_commands(const ScanSteps& steps) {
  CommandBody mods_install = [steps](CommandContext& ctx, const Args&) {
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    std::vector<std::string> picked;
    if (ctx.platform && ctx.platform->dialogs)
      picked = ctx.platform->dialogs->pick_files("Select MOD Archive", {{"Archives", {"zip", "rar", "7z"}}}, true,
                                                    StartIn::Downloads);
    if (picked.empty()) return respond_mod_result(ModResult::failure("Cancelled"));
    return install_and_reply(picked, *game, steps);
  };
  CommandBody mods_install_drop = [steps](CommandContext& ctx, const Args& args) {
    std::optional<std::string> game = ctx.state->game_path_copy();
    if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
    return install_and_reply(args.texts("filePaths"), *game, steps);
  };
  return {
      {"mods_install", CommandKind::Async, {{"", ArgKind::App}, {"", ArgKind::State}}, mods_install},
      {"mods_install_drop", CommandKind::Async, {{"", ArgKind::State}, {"filePaths", ArgKind::TextList}},
       mods_install_drop},
  };
}

}  // namespace aslt
