/*
 * Works out the game's data folder by trying three places in order, each only when it exists on
 * disk: the compatibility prefix of the game path's library, the prefix of every detected Steam
 * library, then the native roaming folder. library_of_game_path turns a game folder back into its
 * library, and prefix_data_dir extends that library into the prefix's data folder. When none of
 * these exist yet, a library that holds the game is still preferred over the native folder.
 */
#include "config/game_data_dir.h"

#include "config/paths.h"
#include "config/steam.h"
#include "util/files.h"

namespace aslt {

namespace fs = std::filesystem;

fs::path prefix_data_dir(const fs::path& library) {
  return library / "steamapps" / "compatdata" / kSteamAppId / "pfx" / "drive_c" / "users" / "steamuser" / "AppData" /
         "Roaming" / "AshenLattice";
}

std::optional<fs::path> native_game_data_dir() {
  auto roaming = roaming_data_dir();
  if (!roaming) return std::nullopt;
  return *roaming / "AshenLattice";
}

std::optional<fs::path> library_of_game_path(const fs::path& game_path) {
  fs::path p = game_path;
  // Drops the empty last element, so "…/common/Ashen Lattice/" is judged the same as the path
  // without the slash.
  if (!p.has_filename()) p = p.parent_path();  // a trailing "/"
  fs::path common = p.parent_path();
  fs::path steamapps = common.parent_path();
  // Example: for /data/SteamLibrary/steamapps/common/Ashen Lattice, common ends in "common" and
  // steamapps ends in "steamapps", so /data/SteamLibrary is returned.
  if (p.filename().empty() || common.filename() != "common" || steamapps.filename() != "steamapps")
    return std::nullopt;
  return steamapps.parent_path();
}

std::optional<fs::path> game_data_dir(const std::optional<std::string>& game_path) {
  std::optional<fs::path> game_library;
  if (game_path) game_library = library_of_game_path(fs::path(*game_path));
  if (game_library && path_exists(prefix_data_dir(*game_library))) return prefix_data_dir(*game_library);

  std::vector<fs::path> libraries = steam_libraries();
  for (const fs::path& lib : libraries)
    if (path_exists(prefix_data_dir(lib))) return prefix_data_dir(lib);

  std::optional<fs::path> native = native_game_data_dir();
  if (native && path_exists(*native)) return native;

  // Searches for the first library that holds the game folder only when the game path named no
  // library. The prefix folder returned below may not exist yet.
  if (!game_library) {
    for (const fs::path& lib : libraries) {
      if (path_exists(game_folder_in(lib))) {
        game_library = lib;
        break;
      }
    }
  }
  if (game_library) return prefix_data_dir(*game_library);
  return native;
}

}  // namespace aslt
