/*
 * Reads version lines from the game's run logs. find_game_version takes each run log newest first
 * and reads only its head and tail. It decodes those lossily, scans every line with
 * versions_in_text, and stops at the first file that names a release version.
 */
#include "game/version.h"

#include <vector>

#include "game/log_lines.h"
#include "util/files.h"
#include "util/utf8.h"

namespace aslt {
namespace {

// Sets `value` to what follows the first `marker` of the line, when that is more than blanks.
void take_after(std::string_view line, std::string_view marker, std::optional<std::string>& value) {
  size_t at = line.find(marker);
  if (at == std::string_view::npos) return;
  // Only the first marker within a line counts; the rest of that line after it, trimmed, is the
  // candidate value.
  std::string found = trim_unicode(line.substr(at + marker.size()));
  if (!found.empty()) value = std::move(found);
}

}  // namespace

ojson to_json(const GameVersion& v) {
  ojson out = ojson::object();
  out["version"] = v.version ? ojson(*v.version) : ojson(nullptr);
  out["engine"] = v.engine ? ojson(*v.engine) : ojson(nullptr);
  return out;
}

GameVersion versions_in_text(std::string_view text) {
  GameVersion v;
  for_each_log_line(text, [&](std::string_view line) {
    take_after(line, "Release Version:", v.version);
    take_after(line, "Engine Version:", v.engine);
  });
  return v;
}

GameVersion find_game_version(const std::optional<fs::path>& logs_dir) {
  if (!logs_dir) return {};
  std::vector<LogFileEntry> candidates = list_logs(*logs_dir, is_run_log_name);
  sort_runs_newest_first(candidates);
  for (const LogFileEntry& e : candidates) {
    std::optional<std::string> ends = read_file_ends(e.path, kVersionHeadBytes, kVersionTailBytes);
    // A file that cannot be read is skipped, and the next older one is tried.
    if (!ends) continue;
    GameVersion found = versions_in_text(lossy_utf8(*ends));
    if (found.version) return found;
  }
  return {};
}

}  // namespace aslt
