/*
 * Reads the game's settings.save into a GameSettingsSave (Missing, Unreadable or Read), answers
 * and changes the Workshop enabled state in its mod_settings.mod_list, drops an item's modFiles
 * entries, and turns the value back into text. Every lookup and edit finds entries through
 * is_workshop_entry, so an entry counts only when it has that string id and the integer source 2.
 * The readers treat any shape they do not expect as enabled, while the writers return false when
 * the value cannot take the change.
 */
#include "mods/settings_save.h"

#include "config/game_data_dir.h"
#include "util/files.h"
#include "util/json_file.h"

namespace aslt {
std::optional<fs::path> game_settings_save_path(const std::string& game_path) {
  std::optional<fs::path> dir = game_data_dir(game_path);
  if (!dir) return std::nullopt;
  return *dir / "settings.save";
}

GameSettingsSave GameSettingsSave::from_text(std::string_view text) {
  GameSettingsSave out;
  std::optional<json> value = parse_json_bounded(text);
  if (!value) {
    out.state = State::Unreadable;
    return out;
  }
  out.state = State::Read;
  out.value = std::move(*value);
  return out;
}

GameSettingsSave GameSettingsSave::read(const fs::path& path) {
  std::error_code ec;
  fs::file_status st = fs::symlink_status(path, ec);
  // A path that does not exist gives the default save, Missing; any other status, a link included,
  // goes on to be read.
  if (st.type() == fs::file_type::not_found) return GameSettingsSave{};
  std::optional<std::string> text = read_file(path, kSettingsSaveSizeLimit);
  // An error from the status call makes the save Unreadable even when the text itself was read.
  if (ec || !text) return GameSettingsSave{State::Unreadable, json()};
  return from_text(*text);
}

bool is_workshop_entry(const json& entry, const std::string& id) {
  if (!entry.is_object()) return false;
  auto eid = entry.find("id");
  auto src = entry.find("source");
  return eid != entry.end() && eid->is_string() && eid->get<std::string>() == id && src != entry.end() &&
         (src->is_number_integer() || src->is_number_unsigned()) && src->get<int64_t>() == kWorkshopSource;
}

bool keep_mod_files_entry(const std::optional<std::string>& mod_id, const json& entry) {
  return !mod_id || !is_workshop_entry(entry, *mod_id);
}

bool remove_workshop_mod_files(json& settings, const std::optional<std::string>& mod_id) {
  if (!settings.is_object()) return false;
  auto files = settings.find("modFiles");
  if (files == settings.end() || !files->is_array()) return false;
  json kept = json::array();
  // Entries are moved out of the old array, which is then replaced whole, so the kept ones stay in
  // their order.
  for (json& entry : *files)
    if (keep_mod_files_entry(mod_id, entry)) kept.push_back(std::move(entry));
  *files = std::move(kept);
  return true;
}

bool workshop_item_enabled(const json& settings, const std::string& id) {
  if (!settings.is_object()) return true;
  auto ms = settings.find("mod_settings");
  if (ms == settings.end() || !ms->is_object()) return true;
  auto list = ms->find("mod_list");
  if (list == ms->end() || !list->is_array()) return true;
  for (const json& entry : *list) {
    if (!is_workshop_entry(entry, id)) continue;
    auto en = entry.find("is_enabled");
    // Only the first matching entry decides, so a later duplicate for the same id is never looked
    // at.
    return en == entry.end() || !en->is_boolean() || en->get<bool>();
  }
  return true;
}

bool workshop_item_enabled_at(const std::optional<fs::path>& settings_save, const std::string& id) {
  if (!settings_save) return true;
  GameSettingsSave save = GameSettingsSave::read(*settings_save);
  if (save.state != GameSettingsSave::State::Read) return true;
  return workshop_item_enabled(save.value, id);
}

bool set_workshop_item_enabled(json& settings, const std::string& id, bool enabled) {
  if (!settings.is_object()) return false;
  auto found = settings.find("mod_settings");
  // A null mod_settings is replaced by an empty object below, just as an absent one is created.
  // Any other non-object stops here, before schema_version is added, so a false return leaves
  // settings untouched.
  if (found != settings.end() && !found->is_object() && !found->is_null()) return false;
  if (!settings.contains("schema_version")) settings["schema_version"] = 4;
  json& ms = settings["mod_settings"];
  if (ms.is_null()) ms = json::object();
  if (!ms.contains("mod_list")) ms["mod_list"] = json::array();
  json& list = ms["mod_list"];
  if (!list.is_array()) return true;
  for (json& entry : list) {
    if (!is_workshop_entry(entry, id)) continue;
    // Duplicates after the first match keep their old is_enabled.
    entry["is_enabled"] = enabled;
    return true;
  }
  list.push_back(json{{"id", id}, {"source", kWorkshopSource}, {"is_enabled", enabled}});
  return true;
}

std::string settings_save_text(const json& settings) { return dump_pretty(settings); }

}  // namespace aslt
