#pragma once
// The records of the saves area as the page receives and sends them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace aslt {

struct CharacterStat {
  std::string id;
  std::string name;
  uint64_t wins = 0;
  uint64_t losses = 0;
  uint64_t max_ascension = 0;
  uint64_t playtime = 0;
  uint64_t best_streak = 0;
};

// What the Saves page shows of one slot's progress.save.
struct ProgressSummary {
  uint64_t total_playtime = 0;  // seconds
  uint64_t floors_climbed = 0;
  uint64_t current_score = 0;
  uint64_t total_unlocks = 0;
  uint64_t discovered_cards = 0;
  uint64_t discovered_relics = 0;
  uint64_t epochs = 0;
  std::vector<CharacterStat> characters;
  std::string unique_id;
};

struct SaveSlot {
  std::string slot;  // "profile1" to "profile3"
  bool modded = false;
  std::string path;  // the slot folder as text
  bool has_progress = false;
  bool has_prefs = false;
  bool empty = true;
  std::optional<std::string> last_modified;  // date-time text of the newest file under saves
  uint64_t size = 0;                         // bytes under saves and replays
  std::optional<ProgressSummary> summary;
};

struct BackupEntry {
  std::string name;
  std::string path;
  uint64_t size = 0;
  std::string time;  // date-time text, "" when unknown or before 1970
};

struct SavesResult {
  std::vector<SaveSlot> slots;
  std::vector<BackupEntry> backups;
};

// The reply of export, import and backup deletion: done, dismissed (no error), or refused with a text.
struct SimpleResult {
  bool success = false;
  std::optional<std::string> error;

  static SimpleResult done() { return {true, std::nullopt}; }
  static SimpleResult dismissed() { return {false, std::nullopt}; }
  static SimpleResult refused(std::string text) { return {false, std::move(text)}; }
};

// Which slot an export or import is about, as the page sends it. The name is checked by the command, not here.
struct SaveExportOpts {
  std::string slot;
  bool modded = false;
};

ojson to_json(const CharacterStat& c);
ojson to_json(const ProgressSummary& s);
ojson to_json(const SaveSlot& s);
ojson to_json(const BackupEntry& b);
ojson to_json(const SavesResult& r);
ojson to_json(const SimpleResult& r);

// `slot` (text) and `modded` (boolean) must be there; other keys are ignored.
Result<SaveExportOpts> read_save_export_opts(const json& value);

}  // namespace aslt
