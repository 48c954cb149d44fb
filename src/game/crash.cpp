#include "game/crash.h"

#include <algorithm>

namespace aslt {

std::optional<LogFileEntry> choose_crash_log(std::vector<LogFileEntry> candidates) {
  if (candidates.empty()) return std::nullopt;
  auto newer = [](const LogFileEntry& a, const LogFileEntry& b) {
    if (a.modified_ms != b.modified_ms) return a.modified_ms > b.modified_ms;
    return a.name != kCurrentLogName && b.name == kCurrentLogName;
  };
  // The first of the newest: among equal rotated logs the listing order decides.
  return *std::min_element(candidates.begin(), candidates.end(), newer);
}

CrashReport analyze_last_run(const std::optional<fs::path>& logs_dir) {
  if (!logs_dir) return {};
  std::optional<LogFileEntry> log = choose_crash_log(list_logs(
      *logs_dir, [](std::string_view name) { return name == kCurrentLogName || is_rotated_log_name(name); }));
  if (!log) return {};
  CrashReport report = analyze_log_text(read_log_file(log->path));
  report.log_file = log->name;
  return report;
}

}  // namespace aslt
