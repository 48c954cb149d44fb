#include "mods/install_commands.h"

#include "mods/folders.h"
#include "mods/install.h"
#include "mods/mod_info.h"
#include "mods/scan.h"
#include "platform/dialogs.h"
#include "platform/platform.h"

namespace aslt {
namespace {

// A failure travels inside the resolved ModResult; a success carries the fresh list and the installed names.
Reply mod_result_reply(const std::string& game, Result<std::vector<std::string>> outcome) {
  if (!outcome) return respond_mod_result(ModResult::failure(outcome.error()));
  ModResult result = ModResult::ok(scan_mods(game));
  result.installed = std::move(outcome).value();
  return respond_mod_result(result);
}

// The game path is copied under its lock, which is released before any file work.
Reply install_and_reply(const std::vector<std::string>& paths, const std::string& game) {
  return mod_result_reply(game, install_paths(paths, mods_dir(game)));
}

Reply mods_install(CommandContext& ctx, const Args&) {
  std::optional<std::string> game = ctx.state->game_path_copy();
  if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
  std::vector<std::string> picked;
  if (ctx.platform && ctx.platform->dialogs)
    picked = ctx.platform->dialogs->pick_files("Select MOD Archive", {{"Archives", {"zip", "rar", "7z"}}}, true);
  if (picked.empty()) return respond_mod_result(ModResult::failure("Cancelled"));
  return install_and_reply(picked, *game);
}

Reply mods_install_drop(CommandContext& ctx, const Args& args) {
  std::optional<std::string> game = ctx.state->game_path_copy();
  if (!game) return respond_mod_result(ModResult::failure("Game path not set"));
  return install_and_reply(args.texts("filePaths"), *game);
}

}  // namespace

std::vector<Command> install_commands() {
  return {
      {"mods_install", CommandKind::Async, {{"", ArgKind::App}, {"", ArgKind::State}}, mods_install},
      {"mods_install_drop", CommandKind::Sync, {{"", ArgKind::State}, {"filePaths", ArgKind::TextList}},
       mods_install_drop},
  };
}

}  // namespace aslt
