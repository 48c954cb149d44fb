#pragma once
// The game's and its engine's version, as the game writes them into its logs.
#include <optional>
#include <string>
#include <string_view>

#include "game/log_files.h"
#include "util/json.h"

namespace aslt {

// Only the two ends of a log are searched: the engine writes the version lines near the top of a run's log, and
// some runs write them again near the end (a later line counts over an earlier one).
inline constexpr size_t kVersionHeadBytes = 16384;
inline constexpr size_t kVersionTailBytes = 16384;

struct GameVersion {
  std::optional<std::string> version;
  std::optional<std::string> engine;
};
ojson to_json(const GameVersion& v);

// The values after the last "Release Version:" and "Engine Version:" lines of a text, blanks trimmed; a marker
// followed by blanks alone gives nothing.
GameVersion versions_in_text(std::string_view text);

// The version of the newest run's log that names one (among "godot.log" and the rotated logs, newest first as
// sort_runs_newest_first orders them), with the engine version of the same file; nothing from a file without a
// version line (not even its engine version).
GameVersion find_game_version(const std::optional<fs::path>& logs_dir);

}  // namespace aslt
