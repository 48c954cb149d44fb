#pragma once
// The game's save slots: where they live, what each holds, and the automatic backups beside them.
//
// Saves root: <game data folder>/steam/<the first all-digit entry in listing order> (a Steam user id). Slots:
// <root>/profile1..3 for normal play and <root>/modded/profile1..3 for modded play; inside each, "saves"
// (progress.save, prefs.save) and "replays".
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "saves/records.h"

namespace aslt {

namespace fs = std::filesystem;

inline constexpr std::array<std::string_view, 3> kSlotNames{"profile1", "profile2", "profile3"};

// One of the three slot names.
bool is_slot_name(std::string_view slot);

// The saves root below a game data folder; nothing without one.
std::optional<fs::path> saves_root_in(const std::optional<fs::path>& game_data_dir);
// The saves root of the game at that path (its data folder found as everywhere else).
std::optional<fs::path> saves_root(const std::optional<std::string>& game_path);

// The slot folder (it may not exist).
fs::path slot_dir(const fs::path& root, std::string_view slot, bool modded);

// The program's save_backups folder, created when missing (errors ignored).
fs::path save_backups_dir();

// Total bytes of the files below a folder and the newest last-write time in ms since 1970 (0 when none). Links are
// counted as themselves and never followed; unreadable entries are left out.
struct SizeAndTime {
  uint64_t size = 0;
  uint64_t mtime_ms = 0;
};
SizeAndTime dir_size_and_mtime(const fs::path& dir);

// One slot folder read; nothing when it does not exist.
std::optional<SaveSlot> read_slot(const fs::path& dir, std::string_view slot, bool modded);

// The ".zip" entries of the backups folder, newest first (backup_listed_before).
std::vector<BackupEntry> list_backups(const fs::path& backups_dir);

// Every existing slot (profile1, its modded twin, profile2, ...) and the backups; both empty without a root.
SavesResult scan_saves(const std::optional<fs::path>& root);

}  // namespace aslt
