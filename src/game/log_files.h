#pragma once
// The game engine's log files in the game's data folder: "godot.log" (the current or last run) and the rotated logs
// of earlier runs ("godot<date-time>.log"). Listing newest first, and the one reading rule for a log's text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace aslt {

namespace fs = std::filesystem;

// A log is handed on whole up to this size; a longer one only as its last this many bytes.
inline constexpr size_t kLogTextLimit = 524288;
// The first line of a log that was cut to its tail.
inline constexpr std::string_view kLogCutBanner = "[... 日志过长，仅显示末尾部分 ...]";
inline constexpr std::string_view kCurrentLogName = "godot.log";

struct LogFileEntry {
  std::string name;          // the file name as text (invalid bytes replaced)
  uint64_t modified_ms = 0;  // last-write time in ms since 1970-01-01 UTC; 0 when unknown or earlier
  fs::path path;             // the file itself (its name as bytes)
};

// A rotated log: a name that begins with "godot2" and ends with ".log".
bool is_rotated_log_name(std::string_view name);
// Newest first; equal times keep their order, so unknown times (0) end last.
void sort_newest_first(std::vector<LogFileEntry>& entries);
// The text of a log from its bytes: decoded with invalid sequences replaced. A tail cut from a longer file loses its
// first (partial) line and gets the banner line instead; a tail without any line feed is kept as it is.
std::string log_text(std::string_view bytes, bool cut_from_longer);

// The game's logs folder, when it exists.
std::optional<fs::path> existing_logs_dir(const std::optional<std::string>& game_path);
// The folder's entries whose text name passes `keep`, in name order (unreadable entries skipped), not yet sorted.
std::vector<LogFileEntry> list_logs(const fs::path& dir, const std::function<bool(std::string_view)>& keep);

// The last `max_bytes` of a regular file (all of it when it is no longer), read from the end without touching the
// rest; `cut` tells whether the file was longer. Nothing when it is missing, unreadable or no regular file.
struct FileTail {
  std::string bytes;
  bool cut = false;
};
std::optional<FileTail> read_file_tail(const fs::path& path, size_t max_bytes);

// A log's text by the rule above: "" when it cannot be read.
std::string read_log_file(const fs::path& path);

}  // namespace aslt
