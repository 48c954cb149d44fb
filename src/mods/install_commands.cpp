#include "mods/install_commands.h"

#include "lib/command_table.h"
#include "mods/install.h"
#include "platform/dialogs.h"
#include "platform/platform.h"

namespace aslt {
namespace {

// Adapter to the mod records and the scan (built in their own area): the game's mods folder, and the ModResult
// reply {success, error, mods, installed} whose `mods` is the fresh list of the `mods_scan` command.
fs::path game_mods_dir(const std::string& game) { return fs::path(game) / "mods"; }

ojson fresh_mod_list(CommandContext& ctx) {
  for (const Command& c : command_table())
    if (c.name == "mods_scan") return c.body(ctx, Args{}).value;
  return ojson::array();
}

Reply mod_result_reply(CommandContext& ctx, const Result<std::vector<std::string>>& outcome) {
  ojson o = ojson::object();
  o["success"] = outcome.ok();
  o["error"] = outcome.ok() ? ojson(nullptr) : ojson(outcome.error());
  o["mods"] = outcome.ok() ? fresh_mod_list(ctx) : ojson(nullptr);
  o["installed"] = outcome.ok() ? ojson(outcome.value()) : ojson(nullptr);
  return Reply::ok(std::move(o));
}

Reply failure(CommandContext& ctx, const std::string& message) {
  return mod_result_reply(ctx, Result<std::vector<std::string>>(make_error(message)));
}

// The game path is copied under its lock, which is released before any file work.
Reply install_and_reply(CommandContext& ctx, const std::vector<std::string>& paths, const std::string& game) {
  return mod_result_reply(ctx, install_paths(paths, game_mods_dir(game)));
}

Reply mods_install(CommandContext& ctx, const Args&) {
  std::optional<std::string> game = ctx.state->game_path_copy();
  if (!game) return failure(ctx, "Game path not set");
  std::vector<std::string> picked;
  if (ctx.platform && ctx.platform->dialogs)
    picked = ctx.platform->dialogs->pick_files("Select MOD Archive", {{"Archives", {"zip", "rar", "7z"}}}, true);
  if (picked.empty()) return failure(ctx, "Cancelled");
  return install_and_reply(ctx, picked, *game);
}

Reply mods_install_drop(CommandContext& ctx, const Args& args) {
  std::optional<std::string> game = ctx.state->game_path_copy();
  if (!game) return failure(ctx, "Game path not set");
  return install_and_reply(ctx, args.texts("filePaths"), *game);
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
