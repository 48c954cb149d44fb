#include "mods/mod_info.h"

namespace aslt {
namespace {

template <typename T>
ojson opt_json(const std::optional<T>& v) {
  if (!v) return nullptr;
  return ojson(*v);
}

}  // namespace

ojson mod_info_json(const ModInfo& mod) {
  ojson o = ojson::object();
  o["id"] = opt_json(mod.id);
  o["name"] = opt_json(mod.name);
  o["author"] = opt_json(mod.author);
  o["version"] = opt_json(mod.version);
  o["description"] = opt_json(mod.description);
  o["dependencies"] = opt_json(mod.dependencies);
  o["affects_gameplay"] = opt_json(mod.affects_gameplay);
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
  o["error"] = opt_json(result.error);
  o["mods"] = result.mods ? write_mod_list(*result.mods) : ojson(nullptr);
  o["installed"] = opt_json(result.installed);
  return o;
}

}  // namespace aslt
