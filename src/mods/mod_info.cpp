#include "mods/mod_info.h"

#include "util/json_fields.h"

namespace aslt {

ojson mod_info_json(const ModInfo& mod) { return mod_info_json(ModInfo(mod)); }

// Moves the texts out of the record: a cover's data URL is the largest part of a list.
ojson mod_info_json(ModInfo&& mod) {
  ojson o = ojson::object();
  o["id"] = or_null(mod.id);
  o["name"] = or_null(mod.name);
  o["author"] = or_null(mod.author);
  o["version"] = or_null(mod.version);
  o["description"] = or_null(mod.description);
  o["dependencies"] = or_null(mod.dependencies);
  o["affects_gameplay"] = or_null(mod.affects_gameplay);
  o["has_dll"] = mod.has_dll;
  o["has_pck"] = mod.has_pck;
  o["enabled"] = mod.enabled;
  o["instanceKey"] = std::move(mod.instance_key);
  o["folderName"] = std::move(mod.folder_name);
  o["isFolder"] = mod.is_folder;
  o["path"] = std::move(mod.path);
  o["files"] = std::move(mod.files);
  o["size"] = mod.size;
  if (mod.nexus) o["nexus"] = std::move(*mod.nexus);
  if (mod.cover_image) o["coverImage"] = std::move(*mod.cover_image);
  o["isWorkshop"] = mod.is_workshop;
  if (mod.workshop_id) o["workshopId"] = std::move(*mod.workshop_id);
  return o;
}

ojson write_mod_list(const std::vector<ModInfo>& mods) {
  ojson list = ojson::array();
  for (const ModInfo& m : mods) list.push_back(mod_info_json(m));
  return list;
}

ojson write_mod_list(std::vector<ModInfo>&& mods) {
  ojson list = ojson::array();
  for (ModInfo& m : mods) list.push_back(mod_info_json(std::move(m)));
  return list;
}

ojson mod_result_json(const ModResult& result) { return mod_result_json(ModResult(result)); }

ojson mod_result_json(ModResult&& result) {
  ojson o = ojson::object();
  o["success"] = result.success;
  o["error"] = or_null(result.error);
  o["mods"] = result.mods ? write_mod_list(std::move(*result.mods)) : ojson(nullptr);
  o["installed"] = or_null(result.installed);
  return o;
}

}  // namespace aslt
