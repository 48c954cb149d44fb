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
  std::string name;          // the file name as text (log_name_text)
  uint64_t modified_ms = 0;  // last-write time in ms since 1970-01-01 UTC; 0 when unknown or earlier
  fs::path path;             // the file itself (its name as bytes)
};

// The text that names a log file to the page. A name in UTF-8 is itself. In any other name each byte that is not
// part of a UTF-8 character is written "\xHH" (two lower-case hex digits) and each "\" as "\\", so that two such
// names stay two texts and each text leads back to its file; a name in UTF-8 never needs either form.
std::string log_name_text(std::string_view name);
// The file name a text stands for, by the rule above; nothing for a text that no name gives.
std::optional<std::string> log_name_bytes(std::string_view text);

// A rotated log: a name that begins with "godot2" and ends with ".log".
bool is_rotated_log_name(std::string_view name);
// Newest first; equal times keep their order, so unknown times (0) end last.
void sort_newest_first(std::vector<LogFileEntry>& entries);
// The order of runs among "godot.log" and the rotated logs: the newest by last-write time first; on equal times a
// rotated log before "godot.log" (the game rotates "godot.log" away as a run starts), otherwise listing order.
void sort_runs_newest_first(std::vector<LogFileEntry>& entries);
// The current log and the rotated ones.
bool is_run_log_name(std::string_view name);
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

// The first `head_bytes` of a regular file, cut back to its last line feed when the file is longer, followed by a
// line feed and the file's last `tail_bytes` without their first (partial) line; the whole file when it is no longer
// than both together. Nothing when it is missing, unreadable or no regular file.
std::optional<std::string> read_file_ends(const fs::path& path, size_t head_bytes, size_t tail_bytes);

// A log's text by the rule above: "" when it cannot be read.
std::string read_log_file(const fs::path& path);

}  // namespace aslt
