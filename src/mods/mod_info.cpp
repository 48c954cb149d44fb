/*
 * Turns ModInfo and ModResult records into the JSON the page reads. The rvalue overloads move
 * texts out of the record. The const-reference overloads copy the record once and pass the copy
 * on, so key order and omissions are defined in one place.
 */
#include "mods/mod_info.h"

#include "util/json_fields.h"

namespace aslt {

ojson mod_info_json(const ModInfo& mod) { return mod_info_json(ModInfo(mod)); }

namespace {

// Each string is moved into an array sized in advance.
ojson moved_texts(std::vector<std::string>&& texts) {
  ojson list = ojson::array();
  auto& items = list.get_ref<ojson::array_t&>();
  items.reserve(texts.size());
  for (std::string& t : texts) items.emplace_back(std::move(t));
  return list;
}

// An unset optional becomes JSON null; the key is still written.
ojson moved_or_null(std::optional<std::string>& v) { return v ? ojson(std::move(*v)) : ojson(nullptr); }
ojson moved_or_null(std::optional<std::vector<std::string>>& v) {
  return v ? moved_texts(std::move(*v)) : ojson(nullptr);
}

}  // namespace

// Moves the texts out of the record: a cover's data URL is the largest part of a list. The members are appended
// in their order without looking each key up first (the keys are distinct), into room reserved for all of them.
ojson mod_info_json(ModInfo&& mod) {
  ojson o = ojson::object();
  auto& members = static_cast<ojson::object_t::Container&>(o.get_ref<ojson::object_t&>());
  // 21 is the 17 keys always written plus the 4 written only when set.
  members.reserve(21);
  auto add = [&](const char* key, ojson value) { members.emplace_back(key, std::move(value)); };
  add("id", moved_or_null(mod.id));
  add("name", moved_or_null(mod.name));
  add("author", moved_or_null(mod.author));
  add("version", moved_or_null(mod.version));
  add("description", moved_or_null(mod.description));
  add("dependencies", moved_or_null(mod.dependencies));
  add("affects_gameplay", or_null(mod.affects_gameplay));
  add("has_dll", mod.has_dll);
  add("has_pck", mod.has_pck);
  add("enabled", mod.enabled);
  add("instanceKey", std::move(mod.instance_key));
  add("folderName", std::move(mod.folder_name));
  add("isFolder", mod.is_folder);
  add("path", std::move(mod.path));
  add("files", moved_texts(std::move(mod.files)));
  add("size", mod.size);
  // Optional keys are added only when set, but always at the same place in the order.
  if (mod.nexus) add("nexus", std::move(*mod.nexus));
  if (mod.unreadable_sidecar) add("unreadableSidecar", std::move(*mod.unreadable_sidecar));
  if (mod.cover_image) add("coverImage", std::move(*mod.cover_image));
  add("isWorkshop", mod.is_workshop);
  if (mod.workshop_id) add("workshopId", std::move(*mod.workshop_id));
  return o;
}

ojson write_mod_list(const std::vector<ModInfo>& mods) {
  ojson list = ojson::array();
  // Each record is copied before being moved into its JSON.
  for (const ModInfo& m : mods) list.push_back(mod_info_json(m));
  return list;
}

ojson write_mod_list(std::vector<ModInfo>&& mods) {
  ojson list = ojson::array();
  list.get_ref<ojson::array_t&>().reserve(mods.size());
  for (ModInfo& m : mods) list.push_back(mod_info_json(std::move(m)));
  return list;
}

ojson mod_result_json(const ModResult& result) { return mod_result_json(ModResult(result)); }

ojson mod_result_json(ModResult&& result) {
  ojson o = ojson::object();
  o["success"] = result.success;
  o["error"] = or_null(result.error);
  // No rescan leaves mods as null; otherwise the list is moved into the reply.
  o["mods"] = result.mods ? write_mod_list(std::move(*result.mods)) : ojson(nullptr);
  o["installed"] = or_null(result.installed);
  return o;
}

}  // namespace aslt
