/*
 * Turns the saves records into the JSON objects the page receives, with camelCase keys, and reads
 * the one record the page sends. The to_json overloads nest: a SavesResult holds its slots and
 * backups, a slot its optional summary, and a summary its characters, each converted by the
 * overload for its type. Empty optionals become null instead of missing keys, so every key is
 * always written.
 */
#include "saves/records.h"

#include "lib/args.h"
#include "util/json_fields.h"

namespace aslt {

ojson to_json(const CharacterStat& c) {
  ojson out = ojson::object();
  out["id"] = c.id;
  out["name"] = c.name;
  out["wins"] = c.wins;
  out["losses"] = c.losses;
  out["maxAscension"] = c.max_ascension;
  out["playtime"] = c.playtime;
  out["bestStreak"] = c.best_streak;
  return out;
}

ojson to_json(const ProgressSummary& s) {
  ojson out = ojson::object();
  out["totalPlaytime"] = s.total_playtime;
  out["floorsClimbed"] = s.floors_climbed;
  out["currentScore"] = s.current_score;
  out["totalUnlocks"] = s.total_unlocks;
  out["discoveredCards"] = s.discovered_cards;
  out["discoveredRelics"] = s.discovered_relics;
  out["epochs"] = s.epochs;
  out["characters"] = json_list(s.characters, [](const CharacterStat& c) { return to_json(c); });
  out["uniqueId"] = s.unique_id;
  return out;
}

ojson to_json(const SaveSlot& s) {
  ojson out = ojson::object();
  out["slot"] = s.slot;
  out["modded"] = s.modded;
  out["path"] = s.path;
  out["hasProgress"] = s.has_progress;
  out["hasPrefs"] = s.has_prefs;
  out["empty"] = s.empty;
  out["lastModified"] = or_null(s.last_modified);
  out["size"] = s.size;
  // A slot whose progress gave no summary still gets the "summary" key, set to null.
  out["summary"] = s.summary ? to_json(*s.summary) : ojson(nullptr);
  return out;
}

ojson to_json(const BackupEntry& b) {
  ojson out = ojson::object();
  out["name"] = b.name;
  out["path"] = b.path;
  out["size"] = b.size;
  out["time"] = b.time;
  return out;
}

ojson to_json(const SavesResult& r) {
  ojson out = ojson::object();
  out["slots"] = json_list(r.slots, [](const SaveSlot& s) { return to_json(s); });
  out["backups"] = json_list(r.backups, [](const BackupEntry& b) { return to_json(b); });
  return out;
}

ojson to_json(const SimpleResult& r) {
  ojson out = ojson::object();
  out["success"] = r.success;
  // Both done() and dismissed() give "error": null, so only refused() carries text.
  out["error"] = or_null(r.error);
  return out;
}

// Checks run in a fixed order and stop at the first failure: a non-object, then `slot`, then
// `modded`. So {"modded": 1} reports the missing `slot`, not the wrong type of `modded`.
Result<SaveExportOpts> read_save_export_opts(const json& value) {
  if (!value.is_object()) return make_error(invalid_type_text(value, "struct SaveExportOpts"));
  SaveExportOpts opts;
  auto slot = value.find("slot");
  if (slot == value.end()) return make_error("missing field `slot`");
  if (!slot->is_string()) return make_error(invalid_type_text(*slot, "a string"));
  opts.slot = slot->get<std::string>();
  auto modded = value.find("modded");
  if (modded == value.end()) return make_error("missing field `modded`");
  if (!modded->is_boolean()) return make_error(invalid_type_text(*modded, "a boolean"));
  opts.modded = modded->get<bool>();
  return opts;
}

}  // namespace aslt
