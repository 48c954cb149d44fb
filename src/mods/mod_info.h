#pragma once
// The records that describe one installed copy of a mod to the page and to every other area.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace aslt {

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
  std::optional<ojson> nexus;               // the Nexus binding record, attached by a scan step when there is one
  // A Nexus binding file beside the mod that is there but could not be read (damaged, too large): its path. Set by
  // the same step, so that the page can say why the mod shows no binding; the file itself is left alone.
  std::optional<std::string> unreadable_sidecar;
  std::optional<std::string> cover_image;   // the cover as a data URL, attached by a scan step when there is one
  bool is_workshop = false;
  std::optional<std::string> workshop_id;   // the Workshop item's folder name

  // `path` and `folder_name` in the file system's own bytes, for whatever opens files beside the mod: the texts
  // above have lost the bytes of a name that is not valid UTF-8. Not part of the page's record.
  std::filesystem::path native_path;
  std::string native_folder_name;
};

// The record as the page reads it: keys in their fixed order; nexus, unreadableSidecar, coverImage and workshopId
// left out when unset.
// The overloads that take the records move their texts into the JSON instead of copying them.
ojson mod_info_json(const ModInfo& mod);
ojson mod_info_json(ModInfo&& mod);
ojson write_mod_list(const std::vector<ModInfo>& mods);
ojson write_mod_list(std::vector<ModInfo>&& mods);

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
ojson mod_result_json(ModResult&& result);

}  // namespace aslt
