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
  std::vector<LogFileEntry> candidates = list_logs(*logs_dir, is_rotated_log_name);
  sort_newest_first(candidates);
  std::vector<fs::path> paths;
  for (const LogFileEntry& e : candidates) paths.push_back(e.path);
  paths.push_back(*logs_dir / std::string(kCurrentLogName));
  for (const fs::path& path : paths) {
    std::optional<FileTail> tail = read_file_tail(path, kVersionTailBytes);
    if (!tail) continue;
    GameVersion found = versions_in_text(lossy_utf8(tail->bytes));
    if (found.version) return found;
  }
  return {};
}

}  // namespace aslt
