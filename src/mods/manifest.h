#pragma once
// Reading mod manifests: which directory entry is a folder mod or a single-file mod, and what its manifest says.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mods/mod_info.h"
#include "util/files.h"
#include "util/json.h"
#include "util/safe_write.h"

namespace aslt {

// The keys of a mod's JSON manifest that we read. A key whose value has another type counts as absent.
struct ModManifest {
  std::string id;
  std::string name;
  std::optional<std::string> author;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> dependencies;  // the text elements; none when not an array
  std::optional<bool> affects_gameplay;
};

// A manifest needs a text "id" and a text "name"; nothing otherwise.
std::optional<ModManifest> manifest_from_json(const json& value);

// The companions of the single-file mod whose manifest is manifest_name (stem = the name without ".json"), taken
// from the names of its folder in listing order: names that begin with the stem and a point. A name that belongs to
// another single-file mod with a longer stem (its manifest, or a name beginning with that mod's stem and a point)
// is left to that mod. is_manifest tells whether a sibling name is a single-file mod's manifest.
std::vector<std::string> companion_names(std::string_view manifest_name, const std::vector<std::string>& names,
                                         const std::function<bool(const std::string&)>& is_manifest);

// Whether an entry name may be a single-file mod's manifest: ends in ".json" and does not begin with ".".
bool is_single_file_manifest_name(std::string_view name);

// Recognises one directory entry as a folder mod or a single-file mod. `name` is the entry's name as the folder
// lists it (its bytes): a folder mod's folder name. The record comes back with enabled as given, not a Workshop
// item, and without Nexus binding or cover. A folder mod's size is left 0 without with_size (for a caller that
// asks only whether the entry is a mod).
std::optional<ModInfo> read_mod_manifest(const std::filesystem::path& path, const std::string& name, bool enabled,
                                         bool with_size = true);

// Whether the folder `name` (bytes) of the folder open at dir_fd is a folder mod, as read_mod_manifest would read
// it, without building its record: a scan that only sorts entries into mods and others opens and reads less.
bool is_folder_mod_at(int dir_fd, const std::string& name);

// A folder whose entries are read as mods (a mods folder, a Workshop content folder), listed once: every entry is
// opened relative to the folder, a single-file mod finds its companions in the one listing, and a folder mod's
// own listing gives its names, its manifest and its size. Reading entries from several threads at once is safe.
class ModsFolder {
 public:
  // Opens and lists the folder (links followed); no entries when it cannot be listed.
  explicit ModsFolder(const std::filesystem::path& dir);

  const std::filesystem::path& path() const { return path_; }
  const std::vector<NamedEntry>& entries() const { return entries_; }

  // read_mod_manifest of entry i.
  std::optional<ModInfo> read(size_t i, bool enabled) const { return read_as(i, entries_[i].name, enabled); }
  // The same, but a folder mod takes folder_name (bytes) as its folder name: a Workshop item whose mod lies in its
  // one subfolder goes by the item's name.
  std::optional<ModInfo> read_as(size_t i, const std::string& folder_name, bool enabled) const;
  // Whether entry i is a folder, links followed.
  bool is_folder(size_t i) const;

 private:
  std::optional<ModInfo> read_single_file_mod(size_t i, bool enabled) const;

  std::filesystem::path path_;
  UniqueFd fd_;
  std::vector<NamedEntry> entries_;
  std::vector<std::string> texts_;  // the entries' names as lossy text
};

// Total size in bytes of the files in a folder tree. Links to files count their target's size; links to folders
// are not walked.
uint64_t dir_size(const std::filesystem::path& path);

}  // namespace aslt
