/*
 * Finds the saves root, reads each slot folder into a SaveSlot and lists the backup archives.
 * scan_saves walks the three slot names, normal then modded, through slot_dir and read_slot.
 * read_slot tests for the two save files and sums sizes and the newest time through add_tree,
 * which recurses through list_dir_sorted and skips import temporary names. Sizes and times come
 * from lstat, so a link is measured as itself. Backups are kept only for valid UTF-8 names ending
 * in ".zip", then stable-sorted by backup_listed_before.
 */
#include "saves/slots.h"

#include <sys/stat.h>

#include <algorithm>

#include "config/game_data_dir.h"
#include "config/paths.h"
#include "saves/backups.h"
#include "saves/progress.h"
#include "saves/slot_import.h"
#include "saves/time_text.h"
#include "util/files.h"
#include "util/utf8.h"

namespace aslt {
namespace {

// An empty name gives false and "0123" gives true; any character outside ASCII 0 to 9, a sign
// included, gives false.
bool all_digits(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_dir(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool is_present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// The entry's own last-write time in ms since 1970; nothing when it cannot be read or lies before 1970.
std::optional<uint64_t> own_mtime_ms(const struct stat& st) {
  // Negative seconds mean a time before 1970 and give nothing. Example: tv_sec 2 and tv_nsec
  // 500000000 give 2000 + 500 = 2500 ms.
  if (st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 1000000;
}

void add_tree(const fs::path& dir, SizeAndTime& total) {
  for (const DirEntry& e : list_dir_sorted(dir)) {
    if (is_import_temp_name(e.name)) continue;  // an import's own files count once they are in place
    // A folder adds nothing of its own; only the files below it are counted.
    if (e.is_dir) {
      add_tree(e.path, total);
      continue;
    }
    struct stat st;
    // An entry lstat cannot read is left out, and the rest of the total still stands.
    if (::lstat(e.path.c_str(), &st) != 0) continue;
    total.size += static_cast<uint64_t>(st.st_size);
    // The newest time wins, so mtime_ms stays 0 when no file has a readable time from 1970 on.
    if (std::optional<uint64_t> ms = own_mtime_ms(st)) total.mtime_ms = std::max(total.mtime_ms, *ms);
  }
}

}  // namespace

bool is_slot_name(std::string_view slot) {
  return std::find(kSlotNames.begin(), kSlotNames.end(), slot) != kSlotNames.end();
}

std::optional<fs::path> saves_root_in(const std::optional<fs::path>& game_data_dir) {
  if (!game_data_dir) return std::nullopt;
  // The listing is sorted by name; the entry's kind is not looked at.
  for (const DirEntry& e : list_dir_sorted(*game_data_dir / "steam"))
    if (all_digits(e.name)) return e.path;
  return std::nullopt;
}

std::optional<fs::path> saves_root(const std::optional<std::string>& game_path) {
  return saves_root_in(game_data_dir(game_path));
}

fs::path slot_dir(const fs::path& root, std::string_view slot, bool modded) {
  return modded ? root / "modded" / slot : root / slot;
}

fs::path save_backups_dir() {
  fs::path dir = app_data_dir() / "save_backups";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

SizeAndTime dir_size_and_mtime(const fs::path& dir) {
  SizeAndTime total;
  add_tree(dir, total);
  return total;
}

std::optional<SaveSlot> read_slot(const fs::path& dir, std::string_view slot, bool modded) {
  if (!is_dir(dir)) return std::nullopt;
  SaveSlot s;
  s.slot = std::string(slot);
  s.modded = modded;
  s.path = path_text(dir);
  const fs::path saves = dir / "saves";
  const fs::path progress = saves / "progress.save";
  s.has_progress = is_present(progress);
  s.has_prefs = is_present(saves / "prefs.save");
  // Empty means neither save file exists, whatever else lies in saves or replays.
  s.empty = !s.has_progress && !s.has_prefs;
  SizeAndTime files = is_dir(saves) ? dir_size_and_mtime(saves) : SizeAndTime{};
  // Replays add only to the size; the last-modified time comes from the saves folder alone.
  if (is_dir(dir / "replays")) files.size += dir_size_and_mtime(dir / "replays").size;
  s.size = files.size;
  // A total time of 0 leaves last_modified unset; milliseconds are cut to whole seconds, so 1999
  // ms gives 1 s.
  if (files.mtime_ms != 0) s.last_modified = utc_date_time_text(static_cast<int64_t>(files.mtime_ms / 1000));
  if (s.has_progress) s.summary = read_progress_summary(progress);
  return s;
}

std::vector<BackupEntry> list_backups(const fs::path& backups_dir) {
  std::vector<BackupEntry> out;
  for (const DirEntry& e : list_dir_sorted(backups_dir)) {
    if (!is_valid_utf8(e.name) || !e.name.ends_with(".zip")) continue;
    BackupEntry b;
    b.name = e.name;
    b.path = path_text(e.path);
    struct stat st;
    // When lstat fails, the entry is still listed, with BackupEntry's default size and time.
    if (::lstat(e.path.c_str(), &st) == 0) {
      b.size = static_cast<uint64_t>(st.st_size);
      if (std::optional<uint64_t> ms = own_mtime_ms(st)) b.time = utc_date_time_text(static_cast<int64_t>(*ms / 1000));
    }
    out.push_back(std::move(b));
  }
  // The stable sort keeps the name order of the listing among entries that backup_listed_before
  // ranks as equal.
  std::stable_sort(out.begin(), out.end(),
                   [](const BackupEntry& a, const BackupEntry& b) { return backup_listed_before(a.name, b.name); });
  return out;
}

SavesResult scan_saves(const std::optional<fs::path>& root) {
  SavesResult r;
  if (!root) return r;
  for (std::string_view slot : kSlotNames)
    for (bool modded : {false, true})
      if (std::optional<SaveSlot> s = read_slot(slot_dir(*root, slot, modded), slot, modded)) r.slots.push_back(*s);
  r.backups = list_backups(save_backups_dir());
  return r;
}

}  // namespace aslt
