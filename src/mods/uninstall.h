#pragma once
// Uninstalling one installed mod: a folder mod's folder or a single-file mod's files are deleted; a Workshop item is
// unsubscribed through the Steam helper (Steam removes its files), then dropped from the game's modFiles list.
#include <filesystem>
#include <optional>
#include <string>

#include "mods/mod_info.h"
#include "mods/scan.h"
#include "mods/steam_helper_process.h"
#include "mods/toggle.h"

namespace aslt {

// Whether a record of the fresh list stays after the Workshop item workshop_id was unsubscribed: Steam may not yet
// have removed the item's folder, so the scan may still see it.
bool keep_unless_unsubscribed(const std::string& workshop_id, const ModInfo& mod);

// Uninstalls the mod of the game at game_path and replies the fresh list (scanned with the steps). A Workshop item's
// entry leaves settings_save only after the helper confirmed the unsubscribe; nothing is read or written without a
// path.
ModResult uninstall_mod(const std::string& game_path, const ToggleModInfo& info,
                        const std::optional<std::filesystem::path>& settings_save, const ScanSteps& steps,
                        const SteamHelperProgram& helper);

}  // namespace aslt
