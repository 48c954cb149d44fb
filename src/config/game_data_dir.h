#pragma once
// The game's own data folder (AshenLattice: settings.save, logs, saves). The game runs under Steam's compatibility
// layer, so the folder sits in the game's prefix inside the Steam library that holds the game:
//   <library>/steamapps/compatdata/2417736/pfx/drive_c/users/steamuser/AppData/Roaming/AshenLattice
// A native build would use $XDG_DATA_HOME/AshenLattice.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace aslt {

// The prefix's data folder inside one library.
std::filesystem::path prefix_data_dir(const std::filesystem::path& library);

// The native data folder: <roaming>/AshenLattice, nothing when no roaming folder is known.
std::optional<std::filesystem::path> native_game_data_dir();

// The library that holds a game folder of the form <library>/steamapps/common/<name>; nothing for any other form.
std::optional<std::filesystem::path> library_of_game_path(const std::filesystem::path& game_path);

// The first existing of: the prefix folder of the known game path's library, the prefix folder of every Steam
// library found (in detection order), the native folder. When none exists: the prefix folder of the game's library
// (the known game path's, else the first library that holds the game), else the native folder; nothing when not
// even the native folder is known.
std::optional<std::filesystem::path> game_data_dir(const std::optional<std::string>& game_path);

}  // namespace aslt
