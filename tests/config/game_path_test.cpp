// Finding the game folder through the Steam roots and their library lists, app_init and the folder choice.
#include "config/game_path.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/steam.h"
#include "fakes/call_command.h"
#include "fakes/fake_credential_store.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_home.h"
#include "util/files.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using fakes::write_text;

TEST(LibraryList, PathLines) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"\t\t\"path\"\t\t\"/home/u/Games/Steam\"", "/home/u/Games/Steam"},
      {"\"path\" \"/a\\\\\\\\b\\\\c\\d\"", "/a\\\\b\\c\\d"},   // pairs of backslashes become one
      {"\"path\"\t\t\"/only-one-mark", std::nullopt},
      {"\"path\"", std::nullopt},
      {"\"paths\"\t\"/x\"", std::nullopt},
      {"\"label\"\t\"\"", std::nullopt},
      {"\"path\"\t\"relative/lib\"", std::nullopt},  // would name a folder under the working folder
      {"\"path\"\t\"\"", std::nullopt},
      {"x \"path\" y \"/lib\" \"/other\"", "/lib"},
      {std::string("\"path\"\t\"/lib\0/x\"", 16), std::nullopt},  // a NUL byte: the value names nothing
  };
  for (const auto& [line, value] : cases) EXPECT_EQ(library_path_in_line(line), value) << line;
}

TEST(LibraryList, LinesAndEncoding) {
  fakes::TempHome home;
  fs::path root = home.home() / "root";
  write_text(root / "steamapps" / "libraryfolders.vdf", "a\r\nb\n\r\nc");
  EXPECT_EQ(library_list_lines(root), (std::vector<std::string>{"a", "b", "", "c"}));
  write_text(root / "steamapps" / "libraryfolders.vdf", "\"path\" \"/x\"\n\xff\n");
  EXPECT_EQ(library_list_lines(root), std::nullopt);
  EXPECT_EQ(library_list_lines(home.home() / "nothing"), std::nullopt);
}

TEST(SteamRoots, OrderUnderHome) {
  fakes::TempHome home;
  const fs::path h = home.home();
  EXPECT_EQ(steam_roots(), (std::vector<fs::path>{h / ".steam/steam", h / ".local/share/Steam",
                                                  h / ".steam/debian-installation",
                                                  h / ".var/app/com.valvesoftware.Steam/.local/share/Steam",
                                                  h / "snap/steam/common/.local/share/Steam"}));
  fakes::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_TRUE(steam_roots().empty());
  EXPECT_EQ(detect_game_path(), std::nullopt);
}

class Detection : public ::testing::Test {
 protected:
  fakes::TempHome home;
  fakes::FakeCredentialStore store;

  fs::path root(int n) { return steam_roots().at(static_cast<size_t>(n - 1)); }
  fs::path lib(const std::string& name) { return home.home() / "libs" / name; }
  void list(const fs::path& root, const std::string& text) { write_text(root / "steamapps/libraryfolders.vdf", text); }
  std::string make_game(const fs::path& library) {
    fs::path g = game_folder_in(library);
    fs::create_directories(g);
    return g.string();
  }
};

TEST_F(Detection, SecondLibraryOfTheThirdRoot) {
  // Roots 1 and 2 are tried first: their lists (with libraries that do not hold the game) and their own folders.
  list(root(1), "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"" + lib("empty1").string() + "\"\r\n");
  fs::create_directories(root(2) / "steamapps/common/Other Game");
  list(root(3), "\"0\" { \"path\" \"" + lib("first").string() + "\" }\n\"1\" {\n  \"path\"  \"" + lib("second").string() +
                    "\"\n}\n");
  make_game(lib("third"));  // listed nowhere
  std::string game = make_game(lib("second"));
  EXPECT_EQ(detect_game_path(), game);
  // A root tried earlier wins: the game in root 2's own library.
  std::string earlier = make_game(root(2));
  EXPECT_EQ(detect_game_path(), earlier);
}

TEST_F(Detection, InvalidListSkippedButTheRootItselfTried) {
  list(root(1), "\"path\" \"" + lib("listed").string() + "\"\n\xC0\xAF\n");
  make_game(lib("listed"));
  EXPECT_EQ(detect_game_path(), std::nullopt);
  std::string own = make_game(root(1));
  EXPECT_EQ(detect_game_path(), own);
}

TEST_F(Detection, DoubledBackslashesAndAFileOfTheGameFoldersName) {
  // On Linux a backslash is an ordinary character of a folder name.
  fs::path odd = home.home() / "a\\b";
  list(root(4), "\"path\" \"" + (home.home() / "a\\\\b").string() + "\"\n");
  write_text(game_folder_in(odd), "");  // anything that exists counts
  EXPECT_EQ(detect_game_path(), game_folder_in(odd).string());
}

TEST_F(Detection, PathsWithANulByteNameNothing) {
  // The system would see only "<lib>" before the NUL, where the game is; the list's next library is taken.
  std::string nul_path = lib("a").string() + std::string(1, '\0') + "/x";
  make_game(lib("a"));
  list(root(1), "\"path\" \"" + nul_path + "\"\n\"path\" \"" + lib("b").string() + "\"\n");
  std::string game_b = make_game(lib("b"));
  EXPECT_EQ(detect_game_path(), game_b);
  EXPECT_FALSE(path_exists(game_folder_in(nul_path)));
}

TEST(ModsDir, JoinsWithOneSeparator) {
  EXPECT_EQ(mods_dir_for(std::string("/g/Ashen Lattice")), "/g/Ashen Lattice/mods");
  EXPECT_EQ(mods_dir_for(std::string("/g/")), "/g/mods");
  EXPECT_EQ(mods_dir_for(std::nullopt), std::nullopt);
}

class AppInit : public Detection {
 protected:
  AppState state;
  fakes::FakeDialogs dialogs;
  Platform platform{&dialogs, nullptr, &store};
  CommandContext ctx{&state, &platform, nullptr, nullptr};

  // An unknown key in the file disappears whenever the file is rewritten.
  void store_path(const std::string& path) {
    write_text(config_path(), "{\"gamePath\": " + json(path).dump() + ", \"marker\": 1}");
  }
  bool rewritten() { return read_file(config_path()).value_or("").find("marker") == std::string::npos; }
  std::string call(const std::string& name) { return dump_compact(fakes::call_command(name, json::object(), ctx).value); }
};

TEST_F(AppInit, StoredPathExists) {
  std::string stored = (home.home() / "picked").string();
  fs::create_directories(stored);
  make_game(root(1));  // not looked for
  store_path(stored);
  EXPECT_EQ(call("app_init"), "{\"gamePath\":\"" + stored + "\",\"modsDir\":\"" + stored + "/mods\"}");
  EXPECT_EQ(state.game_path, stored);
  EXPECT_FALSE(rewritten());
}

TEST_F(AppInit, StoredPathGoneAndFound) {
  store_path("/no/such/folder");
  std::string game = make_game(lib("x"));
  list(root(5), "\"path\" \"" + lib("x").string() + "\"");
  EXPECT_EQ(call("app_init"), "{\"gamePath\":\"" + game + "\",\"modsDir\":\"" + game + "/mods\"}");
  EXPECT_EQ(state.game_path, game);
  EXPECT_TRUE(rewritten());
  EXPECT_EQ(load_config(store).game_path, game);
}

TEST_F(AppInit, StoredPathGoneAndNothingFound) {
  store_path("/no/such/folder");
  state.game_path = "/held/before";
  EXPECT_EQ(call("app_init"), "{\"gamePath\":null,\"modsDir\":null}");
  EXPECT_EQ(state.game_path, "/held/before");
  EXPECT_FALSE(rewritten());
}

TEST_F(AppInit, StoredPathWithANulByteCountsAsMissing) {
  std::string existing = (home.home() / "picked").string();
  fs::create_directories(existing);
  store_path(existing + std::string(1, '\0') + "/gone");
  EXPECT_EQ(call("app_init"), "{\"gamePath\":null,\"modsDir\":null}");
  EXPECT_FALSE(state.game_path);
  std::string game = make_game(root(2));  // detection runs instead
  EXPECT_EQ(call("app_init"), "{\"gamePath\":\"" + game + "\",\"modsDir\":\"" + game + "/mods\"}");
  EXPECT_EQ(load_config(store).game_path, game);
}

TEST_F(AppInit, NoFileAndFoundIsStored) {
  std::string game = make_game(root(2));
  EXPECT_EQ(call("app_init"), "{\"gamePath\":\"" + game + "\",\"modsDir\":\"" + game + "/mods\"}");
  EXPECT_EQ(read_file(config_path()), "{\n  \"gamePath\": " + json(game).dump() + "\n}");
}

TEST_F(AppInit, FolderChoice) {
  store_path("/old");
  state.game_path = "/old";
  EXPECT_EQ(call("app_select_game_path"), "null");  // dismissed
  EXPECT_EQ(dialogs.titles, std::vector<std::string>{"选择 Ashen Lattice 游戏目录"});
  EXPECT_EQ(state.game_path, "/old");
  EXPECT_FALSE(rewritten());

  dialogs.folder_answer = "/any/folder";  // accepted unexamined, even missing
  EXPECT_EQ(call("app_select_game_path"), R"({"gamePath":"/any/folder","modsDir":"/any/folder/mods"})");
  EXPECT_EQ(state.game_path, "/any/folder");
  EXPECT_EQ(load_config(store).game_path, "/any/folder");
  EXPECT_FALSE(fs::exists("/any/folder/mods"));
}

// A settings file with a stray comma, and the game present: it is kept before app_init writes the found path over
// it, the reply says where (once), and a later start finds nothing more to say.
TEST_F(AppInit, DamagedFileIsKeptAndReportedOnce) {
  const std::string damaged = "{\n  \"gamePath\": \"/games/Ashen Lattice\",\n  \"language\": \"en-US\",\n}";
  for (bool game_present : {true, false}) {
    SCOPED_TRACE(game_present ? "game found" : "nothing found");
    fakes::TempHome fresh;
    std::string game = game_present ? make_game(root(2)) : "";
    write_text(config_path(), damaged);
    json reply = fakes::call_command("app_init", json::object(), ctx).value;
    ASSERT_TRUE(reply.contains("settingsReset")) << reply.dump();
    fs::path copy = reply["settingsReset"].get<std::string>();
    EXPECT_EQ(copy.parent_path(), config_path().parent_path());
    EXPECT_TRUE(copy.filename().string().starts_with("config.json.damaged-")) << copy;
    EXPECT_EQ(read_file(copy), damaged);
    // Found: the path is written over the damaged file; not found: nothing writes it.
    EXPECT_EQ(read_file(config_path()),
              game_present ? "{\n  \"gamePath\": " + json(game).dump() + "\n}" : damaged);
    json again = fakes::call_command("app_init", json::object(), ctx).value;
    EXPECT_FALSE(again.contains("settingsReset")) << again.dump();
    size_t copies = 0;
    for (const DirEntry& e : list_dir_sorted(config_path().parent_path()))
      copies += e.name.starts_with("config.json.damaged-");
    EXPECT_EQ(copies, 1u);
  }
}

}  // namespace
}  // namespace aslt
