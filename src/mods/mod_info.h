#pragma once
// Mod manifests and the records that describe one installed copy of a mod to the page and to every other area.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command.h"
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

// One installed copy of a mod, as the scan lists it.
struct ModInfo {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> author;
  std::optional<std::string> version;
  std::optional<std::string> description;
  std::optional<std::vector<std::string>> dependencies;
  std::optional<bool> affects_gameplay;
  bool has_dll = false;
  bool has_pck = false;
  bool enabled = false;
  // Folder mod: the mod folder's full path; single-file mod: the manifest's full path. Names the copy everywhere.
  std::string instance_key;
  std::string folder_name;  // folder mod: the folder's name; single-file mod: the manifest's stem
  bool is_folder = false;
  std::string path;                 // folder mod: the folder; single-file mod: the folder holding the manifest
  std::vector<std::string> files;   // folder: direct entries; single file: manifest first, then companions
  uint64_t size = 0;
  std::optional<ojson> nexus;               // the Nexus binding record, attached by the scan when the mod has one
  std::optional<std::string> cover_image;   // the cover as a data URL, attached by the scan when there is one
  bool is_workshop = false;
  std::optional<std::string> workshop_id;   // the Workshop item's folder name
};

// The record as the page reads it: keys in their fixed order; nexus, coverImage and workshopId left out when unset.
ojson mod_info_json(const ModInfo& mod);
ojson write_mod_list(const std::vector<ModInfo>& mods);

// Reply of the commands that change mods.
struct ModResult {
  bool success = false;
  std::optional<std::string> error;
  std::optional<std::vector<ModInfo>> mods;        // the fresh list when the command rescanned
  std::optional<std::vector<std::string>> installed;  // the names an installation took in

  static ModResult ok(std::vector<ModInfo> mods) { return ModResult{true, std::nullopt, std::move(mods), std::nullopt}; }
  static ModResult failure(std::string message) {
    return ModResult{false, std::move(message), std::nullopt, std::nullopt};
  }
};

ojson mod_result_json(const ModResult& result);
// A command that changes mods always resolves with its ModResult; failures travel inside it.
Reply respond_mod_result(const ModResult& result);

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
// With sum_folder false a folder mod's size is left at 0 for the caller to fill in with dir_size.
std::optional<ModInfo> read_mod_manifest(const std::filesystem::path& path, const std::string& name, bool enabled,
                                         bool sum_folder = true);

// Total size in bytes of the files in a folder tree. Links to files count their target's size; links to folders
// are not walked.
uint64_t dir_size(const std::filesystem::path& path);

}  // namespace aslt
