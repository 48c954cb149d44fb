#pragma once
// Enabling and disabling one installed mod: folder mods and single-file mods move between mods and mods_disabled;
// a Workshop item is switched in the game's own mod list in settings.save.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mods/mod_info.h"
#include "mods/scan.h"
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

// What the commands that act on the page's mod answer when the lookups below find it nowhere: the first text is
// followed by the folder name.
inline constexpr const char* kModFolderNotFound = "找不到 MOD 文件夹: ";
inline constexpr const char* kModFilesNotFound = "找不到 MOD 文件";

// The page names a mod by text; these lookups give the names the folders hold (their bytes), so that a name that
// is not valid UTF-8, which the page knows only as lossy text, still finds its mod. A text that two entries of one
// folder read as finds neither.

// The folder mod's path: the first of mods/<name>, mods_disabled/<name> and mods/_disabled/<name> that exists;
// with enabled false the two folders of disabled mods are searched before mods. Nothing for a name that is not
// one safe path component. Asking creates mods_disabled when it is missing.
std::optional<std::filesystem::path> find_folder_mod(const std::string& game_path, const std::string& folder_name,
                                                     bool enabled = true);

// A single-file mod as it lies in one mods folder.
struct FileModPlace {
  std::filesystem::path dir;
  std::vector<std::string> files;   // the page's names that lie in dir, in the page's order, as dir's own names
  std::optional<std::string> stem;  // the manifest's stem as dir names it; nothing when it cannot be told
};

// The single-file mod whose names are files and whose manifest's stem is stem (both as the page knows them): the
// first of mods, mods_disabled and mods/_disabled that holds at least one of the names; with enabled false the two
// folders of disabled mods come first. Nothing when a name is not one safe path component.
std::optional<FileModPlace> find_file_mod(const std::string& game_path, const std::vector<std::string>& files,
                                          const std::string& stem, bool enabled = true);

// Switches the mod of the game at game_path. Folder and single-file mods reply the fresh list (scanned with the
// steps); a Workshop item changes settings.save at settings_save (nothing is written without a path or an id) and
// replies no list.
ModResult toggle_mod(const std::string& game_path, const ToggleModInfo& info,
                     const std::optional<std::filesystem::path>& settings_save, const ScanSteps& steps);

}  // namespace aslt
