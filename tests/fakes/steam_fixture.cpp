/*
 * Builds the temporary Steam install the fixture describes, plus writers for mod manifests, folder
 * mods, single-file mods and Workshop items. The constructor runs first: it creates the home, the
 * folders later calls write into, and the library list; the mod helpers then only add files,
 * creating any missing parent folders through write_text.
 */
#include "fakes/steam_fixture.h"

#include <fstream>
#include <sstream>

namespace aslt::fakes {

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keys named id or name in extra are overwritten; the result is indented by two spaces.
std::string manifest_text(const std::string& id, const std::string& name, const json& extra) {
  json m = extra;
  m["id"] = id;
  m["name"] = name;
  return m.dump(2);
}

SteamFixture::SteamFixture() {
  home = temp.home();
  steam = home / ".local" / "share" / "Steam";
  other_library = home / "library2";
  game = steam / "steamapps" / "common" / "Ashen Lattice";
  mods = game / "mods";
  mods_disabled = game / "mods_disabled";
  legacy_disabled = mods / "_disabled";
  workshop = steam / "steamapps" / "workshop" / "content" / "2417736";
  other_workshop = other_library / "steamapps" / "workshop" / "content" / "2417736";
  data_dir = steam / "steamapps" / "compatdata" / "2417736" / "pfx" / "drive_c" / "users" / "steamuser" / "AppData" /
             "Roaming" / "AshenLattice";
  settings_save = data_dir / "settings.save";
  // mods_disabled and the legacy folder are left uncreated, so tests start with neither present;
  // creating mods also creates the game folder.
  for (const fs::path& dir : {mods, workshop, other_workshop, data_dir}) fs::create_directories(dir);
  fs::create_directories(home / ".steam");
  fs::create_symlink(steam, home / ".steam" / "steam");
  // Lists both libraries under keys "0" and "1" in the file's tab-indented, quoted key-value
  // layout.
  write_text(steam / "steamapps" / "libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                 "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + other_library.string() + "\"\n\t}\n}\n");
}

fs::path SteamFixture::folder_mod(const fs::path& dir, const std::string& folder, const std::string& id,
                                  const std::string& name, const std::map<std::string, std::string>& files) {
  fs::path p = dir / folder;
  write_text(p / "manifest.json", manifest_text(id, name));
  for (const auto& [file, content] : files) write_text(p / file, content);
  return p;
}

fs::path SteamFixture::file_mod(const fs::path& dir, const std::string& stem, const std::string& id,
                                const std::string& name, const std::vector<std::string>& companion_suffixes) {
  fs::path manifest = dir / (stem + ".json");
  write_text(manifest, manifest_text(id, name));
  // Each companion holds "data" plus its suffix, so ".pck" gives the text "data.pck".
  for (const std::string& suffix : companion_suffixes) write_text(dir / (stem + suffix), "data" + suffix);
  return manifest;
}

fs::path SteamFixture::workshop_item(const fs::path& content_dir, const std::string& item_id, const std::string& id,
                                     const std::string& name, const std::optional<std::string>& inner) {
  fs::path item = content_dir / item_id;
  // The manifest here is mod.json, unlike manifest.json in folder_mod, with an <id>.pck beside it;
  // the item folder is returned even when the files lie in inner.
  fs::path holder = inner ? item / *inner : item;
  write_text(holder / "mod.json", manifest_text(id, name));
  write_text(holder / (id + ".pck"), "pck");
  return item;
}

}  // namespace aslt::fakes
