/*
 * Serves the Logs page from one folder. latest_logs lists every ".log" entry, sorts newest first,
 * keeps at most kMaxListedLogs and reads the first. read_named_log turns a page name back into
 * file bytes and reads it only when those bytes are one plain name inside the folder.
 */
#include "game/logs.h"

namespace aslt {

ojson to_json(const LogsResult& r) {
  ojson out = ojson::object();
  out["files"] = r.files;
  out["content"] = r.content;
  return out;
}

LogsResult latest_logs(const std::optional<fs::path>& logs_dir) {
  LogsResult r;
  if (!logs_dir) return r;
  std::vector<LogFileEntry> logs =
      list_logs(*logs_dir, [](std::string_view name) { return name.size() >= 4 && name.substr(name.size() - 4) == ".log"; });
  sort_newest_first(logs);
  if (logs.size() > kMaxListedLogs) logs.resize(kMaxListedLogs);
  for (const LogFileEntry& e : logs) r.files.push_back(e.name);
  if (!logs.empty()) r.content = read_log_file(logs.front().path);
  return r;
}

bool is_plain_log_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 4 keeps the NUL in the set; the literal alone would stop at it.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string read_named_log(const std::optional<fs::path>& logs_dir, std::string_view name) {
  if (!logs_dir) return "";
  std::optional<std::string> bytes = log_name_bytes(name);
  if (!bytes || !is_plain_log_name(*bytes)) return "";
  return read_log_file(*logs_dir / fs::path(*bytes));
}

}  // namespace aslt
