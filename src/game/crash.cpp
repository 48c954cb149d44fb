/*
 * Picks the newest run log in the logs folder, runs the text analysis on it and tags the report
 * with that log's file name.
 */
#include "game/crash.h"

namespace aslt {

std::optional<LogFileEntry> choose_crash_log(std::vector<LogFileEntry> candidates) {
  if (candidates.empty()) return std::nullopt;
  // Sorting newest first leaves the chosen log at the front; the tie rule is kept by
  // sort_runs_newest_first.
  sort_runs_newest_first(candidates);
  return candidates.front();
}

CrashReport analyze_last_run(const std::optional<fs::path>& logs_dir) {
  if (!logs_dir) return {};
  std::optional<LogFileEntry> log = choose_crash_log(list_logs(*logs_dir, is_run_log_name));
  if (!log) return {};
  CrashReport report = analyze_log_text(read_log_file(log->path));
  report.log_file = log->name;
  return report;
}

}  // namespace aslt
