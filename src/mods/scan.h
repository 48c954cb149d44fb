#pragma once
// The mod scan: every installed copy of a mod that the game can see, in display order.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mods/mod_info.h"

namespace aslt {

// Where one scan looks.
struct ScanFolders {
  std::filesystem::path mods;             // enabled mods
  std::filesystem::path mods_disabled;    // disabled mods (created when the scan runs)
  std::filesystem::path legacy_disabled;  // mods/_disabled, emptied into mods_disabled by every scan
  std::vector<std::filesystem::path> workshop;  // the Workshop content folders, in order, each folder once
  std::optional<std::filesystem::path> settings_save;  // the game's settings.save, for the Workshop enabled state
};

// The folders of the game at game_path: its mods folders, the Workshop folders (game-relative first, then the ones
// found through Steam) and its settings.save.
ScanFolders scan_folders_for(const std::string& game_path);

// A step that completes each record of a finished scan with what another area knows about the mod (its Nexus
// binding, its cover picture). The composition root hands the steps to the commands that scan, so this area
// never depends on the areas that decorate its records.
using ScanStep = std::function<void(ModInfo& mod)>;
using ScanSteps = std::vector<ScanStep>;

// Scans the game at game_path; never fails (unreadable folders and entries are skipped). Each record goes through
// the steps in their order, on whichever of the scan's threads read it: a step may run for several records at
// once, and sees only the record it is given.
std::vector<ModInfo> scan_mods(const std::string& game_path, const ScanSteps& steps = {});
std::vector<ModInfo> scan_mods_in(const ScanFolders& folders, const ScanSteps& steps = {});

// Display order: enabled before disabled, then by the Unicode lower-cased name (an absent name counts as empty),
// compared code point by code point. The sort is stable.
void sort_mods(std::vector<ModInfo>& mods);

// The first record whose instanceKey equals key byte for byte.
const ModInfo* find_mod_by_instance_key(const std::vector<ModInfo>& mods, const std::string& key);

}  // namespace aslt
