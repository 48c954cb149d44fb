#pragma once
// Enabling and disabling one installed mod: folder mods and single-file mods move between mods and mods_disabled;
// a Workshop item is switched in the game's own mod list in settings.save.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.h"
#include "mods/mod_info.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

// The mod as the page names it (the argument modInfo of the commands that act on one mod).
struct ToggleModInfo {
  bool is_folder = false;
  std::string folder_name;
  std::vector<std::string> files;  // a single-file mod's names: its manifest and companions
  bool enabled = false;            // the mod's state as the page knows it
  std::optional<std::string> id;
  bool is_workshop = false;
  std::optional<std::string> workshop_id;
};

// Reads the record; the error is the JSON reader's description (a missing field, or a value of the wrong type).
Result<ToggleModInfo> parse_toggle_mod_info(const json& value);
// The argument parser of the commands that take modInfo: rejects with the dispatcher's invalid-args text.
RecordParser toggle_mod_info_parser();

// Renames from to to, never replacing anything that lies at to.
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Switches the mod of the game at game_path. Folder and single-file mods reply the fresh list; a Workshop item
// changes settings.save at settings_save (nothing is written without a path or an id) and replies no list.
ModResult toggle_mod(const std::string& game_path, const ToggleModInfo& info,
                     const std::optional<std::filesystem::path>& settings_save);

}  // namespace aslt
