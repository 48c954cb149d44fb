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
#include "util/json.h"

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

// Recognises one directory entry as a folder mod or a single-file mod. The record comes back with enabled as
// given, not a Workshop item, and without Nexus binding or cover.
// With sum_folder false a folder mod's size is left at 0 for the caller to fill in with dir_size. A caller that
// has listed the entry's folder already passes the names of that listing (as lossy UTF-8, in listing order), so a
// single-file mod's companions are found without listing the folder again.
std::optional<ModInfo> read_mod_manifest(const std::filesystem::path& path, const std::string& name, bool enabled,
                                         bool sum_folder = true,
                                         const std::vector<std::string>* folder_names = nullptr);

// Total size in bytes of the files in a folder tree. Links to files count their target's size; links to folders
// are not walked.
uint64_t dir_size(const std::filesystem::path& path);

}  // namespace aslt
