#include "mods/mod_info.h"

#include "util/json_fields.h"

namespace aslt {

ojson mod_info_json(const ModInfo& mod) {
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
  o["instanceKey"] = mod.instance_key;
  o["folderName"] = mod.folder_name;
  o["isFolder"] = mod.is_folder;
  o["path"] = mod.path;
  o["files"] = mod.files;
  o["size"] = mod.size;
  if (mod.nexus) o["nexus"] = *mod.nexus;
  if (mod.cover_image) o["coverImage"] = *mod.cover_image;
  o["isWorkshop"] = mod.is_workshop;
  if (mod.workshop_id) o["workshopId"] = *mod.workshop_id;
  return o;
}

ojson write_mod_list(const std::vector<ModInfo>& mods) {
  ojson list = ojson::array();
  for (const ModInfo& m : mods) list.push_back(mod_info_json(m));
  return list;
}

ojson mod_result_json(const ModResult& result) {
  ojson o = ojson::object();
  o["success"] = result.success;
  o["error"] = or_null(result.error);
  o["mods"] = result.mods ? write_mod_list(*result.mods) : ojson(nullptr);
  o["installed"] = or_null(result.installed);
  return o;
}

}  // namespace aslt
