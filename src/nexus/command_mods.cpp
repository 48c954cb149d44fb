/*
 * Resolves the game path, scans the installed mods and picks one by instance key. Each step
 * returns the failure of the step before it unchanged, so a missing game path surfaces from every
 * function that needs a mod.
 */
#include "nexus/command_mods.h"

#include "nexus/binding.h"
#include "util/text.h"

namespace aslt {

Result<std::string> require_game_path(CommandContext& ctx) {
  std::optional<std::string> game = ctx.state->game_path_copy();
  if (!game) return make_error("未设置游戏路径");
  return *game;
}

Result<std::vector<ModInfo>> scan_game_mods(CommandContext& ctx, const ScanSteps& steps) {
  Result<std::string> game = require_game_path(ctx);
  if (!game.ok()) return game;
  return scan_mods(*game, steps);
}

Result<ModInfo> find_scanned_mod(CommandContext& ctx, const ScanSteps& steps, const std::string& instance_key) {
  Result<std::vector<ModInfo>> mods = scan_game_mods(ctx, steps);
  if (!mods.ok()) return mods;
  // The lookup runs on this fresh scan, so a mod renamed or removed since an earlier scan yields
  // the not-found message.
  const ModInfo* mod = find_mod_by_instance_key(*mods, instance_key);
  if (mod == nullptr) return make_error(fill("找不到 mod: {}", {instance_key}));
  return *mod;
}

// Hands the mod's native path, folder name and folder flag to the binding code, which decides
// where its sidecar lives.
std::filesystem::path mod_sidecar_path(const ModInfo& mod) {
  return nexus_sidecar_path(mod.native_path, mod.native_folder_name, mod.is_folder);
}

std::string sidecar_write_error(const Status& written) { return fill("写入 sidecar 失败: {}", {written.error()}); }

}  // namespace aslt
