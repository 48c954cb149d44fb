#pragma once
// The folders of one game that hold mods: the mods folder, the folder of disabled mods, the old folder of disabled
// mods, and the Steam Workshop content folders of the game.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace aslt {

std::filesystem::path mods_dir(const std::string& game_path);
// Creates the folder (with its parents) when it is missing; failures are ignored.
std::filesystem::path mods_disabled_dir(const std::string& game_path);
std::filesystem::path legacy_disabled_dir(const std::string& game_path);

// <library>/steamapps/workshop/content/2417736 for the library two levels above the game folder
// (<library>/steamapps/common/<game folder>).
std::filesystem::path game_relative_workshop_dir(const std::string& game_path);

// The game's Workshop content folders found from a Steam install folder: its own, then those of the libraries in
// its libraryfolders.vdf; only existing ones, each folder once.
std::vector<std::filesystem::path> find_workshop_content_dirs(const std::optional<std::filesystem::path>& steam_path);

// find_workshop_content_dirs(steam_install_dir()), found once per process on first use and kept.
const std::vector<std::filesystem::path>& workshop_content_dirs();

// Whether anything lies at the path, a dangling link included (links are not followed).
bool entry_exists(const std::filesystem::path& path);

// Renames from to to, never replacing anything that lies at to (a file, a link or an empty folder).
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// The existing folders among paths, in order, each folder once: two paths that reach the same folder (same device
// and inode) count as one.
std::vector<std::filesystem::path> unique_existing_dirs(const std::vector<std::filesystem::path>& paths);

}  // namespace aslt
