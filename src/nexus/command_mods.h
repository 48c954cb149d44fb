#pragma once
// The first steps of the commands that work on one installed mod: the game path, a fresh scan, the mod.
#include <filesystem>
#include <string>
#include <vector>

#include "lib/command.h"
#include "mods/mod_info.h"
#include "mods/scan.h"
#include "util/result.h"

namespace aslt {

// The game path, copied under its lock (released before any scan), or "未设置游戏路径".
Result<std::string> require_game_path(CommandContext& ctx);

// The mods of the game, scanned with the steps, or the game path's failure.
Result<std::vector<ModInfo>> scan_game_mods(CommandContext& ctx, const ScanSteps& steps);

// The mod whose instanceKey is the key in a fresh scan, or "找不到 mod: {}".
Result<ModInfo> find_scanned_mod(CommandContext& ctx, const ScanSteps& steps, const std::string& instance_key);

// The current sidecar of a scanned mod.
std::filesystem::path mod_sidecar_path(const ModInfo& mod);

// The rejection text of a sidecar that could not be written.
std::string sidecar_write_error(const Status& written);

}  // namespace aslt
