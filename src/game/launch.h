#pragma once
// Starting the game: through the Steam client when the game folder lies in a Steam library, otherwise a native
// build in the game folder started directly (the Windows build runs only under Steam's compatibility layer).
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app_state.h"
#include "util/json.h"

namespace aslt {

class Opener;
class ProcessList;
class Spawner;

// Native builds of the game, tried in this order.
inline constexpr std::array<std::string_view, 2> kNativeGameNames = {"AshenLattice.x86_64", "AshenLattice"};
inline constexpr std::string_view kGameRunningError = "游戏已在运行";

struct LaunchResult {
  bool success = false;
  std::optional<std::string> error;   // set when nothing was started
  std::optional<std::string> method;  // "steam" or "direct" once started
};
ojson to_json(const LaunchResult& r);

// The Steam client's address that starts the game.
std::string steam_launch_uri();

// A game folder inside a Steam library: its path, lower-cased, contains "steamapps".
bool is_steam_library_path(std::string_view game_path);

// The first native build in the folder that is an executable regular file.
std::optional<std::filesystem::path> find_native_build(const std::filesystem::path& game_folder);

// Refuses while the launch status, after a look at the processes, is not "idle" (a game started outside the
// program counts); otherwise starts the game and, once started, sets the status to "launching" and notes what
// ends that wait. The status lock and the game-path lock are never held together.
LaunchResult launch_game(AppState& state, Opener* opener, Spawner* spawner, ProcessList* processes);

}  // namespace aslt
