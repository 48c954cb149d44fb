#pragma once
// The analysis of the run that just ended: its log is chosen in the logs folder and read by the log reading rule.
#include <optional>
#include <vector>

#include "game/crash_rules.h"
#include "game/log_files.h"

namespace aslt {

// The log of the last run among "godot.log" and the rotated logs: the newest by last-write time; on equal times a
// rotated log wins (the game rotates "godot.log" away as a run starts). Nothing among no candidates.
std::optional<LogFileEntry> choose_crash_log(std::vector<LogFileEntry> candidates);

// The report on the chosen log; the empty report without a logs folder or a log. An unreadable log gives a report
// that names it and finds nothing.
CrashReport analyze_last_run(const std::optional<fs::path>& logs_dir);

}  // namespace aslt
