#pragma once
// The game's and its engine's version, as the game writes them into its logs.
#include <optional>
#include <string>
#include <string_view>

#include "game/log_files.h"
#include "util/json.h"

namespace aslt {

// Only the end of a log is searched: the version lines are written again near the end of a run.
inline constexpr size_t kVersionTailBytes = 16384;

struct GameVersion {
  std::optional<std::string> version;
  std::optional<std::string> engine;
};
ojson to_json(const GameVersion& v);

// The values after the last "Release Version:" and "Engine Version:" lines of a text, blanks trimmed; a marker
// followed by blanks alone gives nothing.
GameVersion versions_in_text(std::string_view text);

// The version of the newest rotated log that has one, else of "godot.log", with the engine version of the same
// file; nothing from a file without a version line (not even its engine version).
GameVersion find_game_version(const std::optional<fs::path>& logs_dir);

}  // namespace aslt
