#pragma once
// Which installed copy a link's job works on, and which copy an installation made: the binding match, the
// modification-time order, the folders an installation added, and the file name the download is stored under.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mods/mod_info.h"
#include "nexus/records.h"

namespace aslt {

// The key of a job that installs a mod not yet present.
inline constexpr const char* kFreshInstallPrefix = "__nxm_install_";
std::string fresh_install_key(uint64_t mod_id, uint64_t file_id);

using ModTime = std::optional<std::filesystem::file_time_type>;

// The last-modification time of the record's path (not through a link); none when it cannot be read.
ModTime folder_mtime(const ModInfo& mod);

// Whether the first time is older: both known and the first earlier, or the first unknown and the second known.
bool compare_by_mtime(const ModTime& a, const ModTime& b);
bool compare_by_mtime(const ModInfo& a, const ModInfo& b);

// The newest of the records by their times (given in the same order): unknown times count as oldest, and of equal
// times the later record wins. Nothing for no records.
std::optional<size_t> newest_index(const std::vector<ModTime>& times);

// A local copy bound to this Nexus mod: the domain compared ASCII case-insensitively. Workshop copies never match,
// as Steam owns their folders.
bool is_bound_to(const ModInfo& mod, std::string_view domain, uint64_t mod_id);

// The top-level name of the mods folder that holds the copy: the folder of a folder mod, the manifest's file of a
// single-file mod.
std::string top_level_name(const ModInfo& mod);

// Among the scanned records, the copy an installation made (its top-level name is one the installer reported):
// the one named like `old_folder_name` when given, else the newest by modification time. Nothing when the
// installer made no copy.
std::optional<ModInfo> pick_installed_copy(const std::vector<ModInfo>& mods, const std::set<std::string>& created,
                                           const std::optional<std::string>& old_folder_name);

// The name a download is stored under: the link's own main-file entry's file_name, else the address's last path
// piece (before any "?", percent-decoded, valid UTF-8, not empty), else "<mod id>-<file id>.zip".
std::string chosen_file_name(const std::optional<std::vector<NexusFileInfo>>& main_files, uint64_t mod_id,
                             uint64_t file_id, std::string_view url);

// Whether the file is one of the main files listed.
const NexusFileInfo* find_file(const std::vector<NexusFileInfo>& files, uint64_t file_id);

}  // namespace aslt
