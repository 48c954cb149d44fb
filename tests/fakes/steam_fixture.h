#pragma once
// A temporary Steam install for tests: a home folder with Steam's usual link, a library holding the game with its
// mods folders, Workshop content and the game's data folder (settings.save), and a second library listed in
// libraryfolders.vdf. Everything lives in a temporary home that is removed afterwards.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/temp_home.h"
#include "util/json.h"

namespace aslt::fakes {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path);

// A mod manifest with text id and name and any further keys.
std::string manifest_text(const std::string& id, const std::string& name, const json& extra = json::object());

struct SteamFixture {
  TempHome temp;           // HOME and the XDG folders point into it while the fixture lives
  fs::path home;           // ~/.steam/steam links to the Steam folder
  fs::path steam;          // home/.local/share/Steam: Steam's install folder and first library
  fs::path other_library;  // home/library2, listed in libraryfolders.vdf
  fs::path game;           // steam/steamapps/common/Ashen Lattice
  fs::path mods, mods_disabled, legacy_disabled;
  fs::path workshop;        // steam/steamapps/workshop/content/2417736
  fs::path other_workshop;  // other_library/steamapps/workshop/content/2417736
  fs::path data_dir;        // the game's data folder in the library's compatibility prefix
  fs::path settings_save;   // data_dir/settings.save (not written until a test does)

  SteamFixture();

  std::string game_path() const { return game.string(); }

  // A folder mod: dir/folder with manifest.json and the given further files (name -> content).
  fs::path folder_mod(const fs::path& dir, const std::string& folder, const std::string& id, const std::string& name,
                      const std::map<std::string, std::string>& files = {});
  // A single-file mod: dir/<stem>.json beside dir/<stem><suffix> for each companion suffix (".dll", ".pck", ...).
  fs::path file_mod(const fs::path& dir, const std::string& stem, const std::string& id, const std::string& name,
                    const std::vector<std::string>& companion_suffixes = {});
  // A Workshop item folder; with inner set the manifest lies in that one subfolder.
  fs::path workshop_item(const fs::path& content_dir, const std::string& item_id, const std::string& id,
                         const std::string& name, const std::optional<std::string>& inner = std::nullopt);
};

}  // namespace aslt::fakes
