#pragma once
// The Logs page's two reads: the newest log names with the newest log's text, and one log's text by name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/log_files.h"
#include "util/json.h"

namespace aslt {

inline constexpr size_t kMaxListedLogs = 50;

struct LogsResult {
  std::vector<std::string> files;  // newest first, at most kMaxListedLogs
  std::string content;             // the newest file's text, or ""
};
ojson to_json(const LogsResult& r);

// Every ".log" of the folder (current and rotated alike), newest first; nothing without a folder.
LogsResult latest_logs(const std::optional<fs::path>& logs_dir);

// A name the page may ask for: one plain file name (not empty, not "." or "..", no "/", "\", ":" or NUL).
bool is_plain_log_name(std::string_view name);
// The text of the log that the name stands for (as listed: log_name_text) in the folder; "" for any other name, a
// missing folder or file.
std::string read_named_log(const std::optional<fs::path>& logs_dir, std::string_view name);

}  // namespace aslt
