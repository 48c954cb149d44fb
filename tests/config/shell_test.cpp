// The locale, the window commands, the shell-open commands and the game's data folder.
#include <gtest/gtest.h>
#include <climits>

#include "config/game_data_dir.h"
#include "config/locale.h"
#include "config/shell_open_commands.h"
#include "config/steam.h"
#include "fakes/call_command.h"
#include "fakes/fake_platform.h"
#include "fakes/temp_home.h"
#include "lib/main_window.h"
#include "platform/opener.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using fakes::ScopedEnv;

TEST(SystemLocale, EnvironmentRule) {
  struct Case {
    std::optional<std::string> language, lc_all, lc_messages, lang;
    std::string expected;
  };
  const Case cases[] = {
      {"zh_TW:en", std::nullopt, std::nullopt, "de_DE.UTF-8", "zh-TW"},
      {std::nullopt, std::nullopt, std::nullopt, "zh_CN.UTF-8", "zh-CN"},
      {std::nullopt, "C", std::nullopt, std::nullopt, "en-US"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "en-US"},
      {":C:POSIX:", "C.UTF-8", "sr_RS@latin", "en_GB", "sr-RS"},
      {"", "", "", "fr_CA.ISO-8859-1@euro", "fr-CA"},
      {"en", std::nullopt, std::nullopt, "zh_CN.UTF-8", "en"},
  };
  for (const Case& c : cases) {
    ScopedEnv a("LANGUAGE", c.language), b("LC_ALL", c.lc_all), m("LC_MESSAGES", c.lc_messages), l("LANG", c.lang);
    EXPECT_EQ(get_system_locale(), c.expected) << c.language.value_or("-") << " " << c.lang.value_or("-");
  }
}

TEST(ShellOpenUrl, SchemeTable) {
  const std::pair<const char*, bool> cases[] = {
      {"https://www.nexusmods.com/ashenlattice", true},
      {"http://example.com", true},
      {"steam://rungameid/2417736", true},
      {"HTTPS://example.com", false},
      {"Steam://x", false},
      {" https://example.com", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"mailto:a@b.c", false},
      {"https:/x", false},
      {"", false},
  };
  for (const auto& [url, opens] : cases) EXPECT_EQ(is_openable_url(url), opens) << url;

  fakes::FakeOpener opener;
  opener.fail_with = "No application";
  Platform platform{nullptr, &opener};
  CommandContext ctx{nullptr, &platform, nullptr, nullptr};
  for (const auto& [url, opens] : cases) {
    Reply r = fakes::call_command("shell_open_url", {{"url", url}, {"extra", 1}}, ctx);
    EXPECT_TRUE(r.resolved && r.value.is_null()) << url;  // a refused scheme and a failure both reply null
  }
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://www.nexusmods.com/ashenlattice", "http://example.com",
                                                     "steam://rungameid/2417736"}));
}

class ShellOpen : public ::testing::Test {
 protected:
  fakes::TempHome home;
  fakes::FakeOpener opener;
  fakes::FakeWindow window;
  AppState state;
  Platform platform{nullptr, &opener};
  CommandContext ctx{&state, &platform, nullptr, &window};

  Reply call(const std::string& name, const json& args = json::object()) {
    return fakes::call_command(name, args, ctx);
  }
  fs::path game() { return home.home() / "Steam/steamapps/common/Ashen Lattice"; }
};

TEST_F(ShellOpen, PathMissingFolderAndFile) {
  std::string missing = (home.home() / "gone é").string();
  Reply r = call("shell_open_path", {{"path", missing}});
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.value, "路径不存在: " + missing);

  // A NUL byte ends the name the system sees ("/etc"): the path names nothing.
  const std::string nul_path("/etc\0/x", 7);
  Reply nul = call("shell_open_path", {{"path", nul_path}});
  EXPECT_FALSE(nul.resolved);
  EXPECT_EQ(nul.value, "路径不存在: " + nul_path);

  // A path longer than any the system takes is quoted up to that length.
  const std::string huge = "/" + std::string(10 * 1024 * 1024, 'p');
  Reply long_path = call("shell_open_path", {{"path", huge}});
  EXPECT_EQ(long_path.value, "路径不存在: " + huge.substr(0, PATH_MAX) + "…");

  fs::path folder = home.home() / "a folder";
  fs::create_directories(folder);
  fakes::write_text(folder / "mod.pak", "x");
  EXPECT_TRUE(call("shell_open_path", {{"path", folder.string()}}).resolved);
  EXPECT_TRUE(call("shell_open_path", {{"path", (folder / "mod.pak").string()}}).resolved);
  EXPECT_EQ(opener.opened, std::vector<std::string>{file_uri(folder)});  // nothing for the NUL path
  EXPECT_EQ(opener.opened[0].rfind("file:///", 0), 0u);
  EXPECT_NE(opener.opened[0].find("a%20folder"), std::string::npos);
  // The file itself is only ever shown in the file manager.
  EXPECT_EQ(opener.shown, std::vector<std::string>{(folder / "mod.pak").string()});

  opener.fail_with = "Operation not supported";
  Reply failed = call("shell_open_path", {{"path", (folder / "mod.pak").string()}});
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.value, "Operation not supported");
  EXPECT_EQ(call("shell_open_path", {{"path", folder.string()}}).value, "Operation not supported");
}

TEST_F(ShellOpen, ModsAndGameFolders) {
  call("shell_open_mods_dir");  // no game path yet
  call("shell_open_game_dir");
  EXPECT_TRUE(opener.opened.empty());

  state.game_path = game().string();
  call("shell_open_game_dir");  // passed on although it does not exist
  call("shell_open_mods_dir");  // no mods folder: nothing
  fakes::write_text(game() / "mods", "a file named mods");
  call("shell_open_mods_dir");  // not a folder: nothing
  EXPECT_EQ(opener.opened, std::vector<std::string>{file_uri(game())});

  fs::remove(game() / "mods");
  fs::create_directories(game() / "mods");
  opener.fail_with = "ignored";
  EXPECT_TRUE(call("shell_open_mods_dir").resolved);
  EXPECT_EQ(opener.opened.back(), file_uri(game() / "mods"));
}

TEST_F(ShellOpen, LogsAndSavesFolders) {
  call("shell_open_logs_dir");
  call("shell_open_saves_dir");
  EXPECT_TRUE(opener.opened.empty());  // neither exists anywhere

  fs::path data = home.data_home() / "AshenLattice";  // the native folder
  fs::create_directories(data);
  call("shell_open_logs_dir");
  call("shell_open_saves_dir");
  fs::create_directories(data / "logs");
  call("shell_open_logs_dir");
  EXPECT_EQ(opener.opened, (std::vector<std::string>{file_uri(data), file_uri(data / "logs")}));
}

TEST_F(ShellOpen, WindowCommands) {
  call("window_minimize");
  call("window_maximize");
  call("window_maximize");
  EXPECT_TRUE(call("window_close").resolved);
  EXPECT_EQ(window.minimized, 1);
  EXPECT_EQ(window.maximize_toggles, 2);
  EXPECT_EQ(window.closed, 1);
  EXPECT_EQ(main_window(ctx), &window);
  CommandContext none;
  EXPECT_EQ(main_window(none), nullptr);
  EXPECT_TRUE(fakes::call_command("window_close", json::object(), none).resolved);
}

class GameDataDir : public ::testing::Test {
 protected:
  fakes::TempHome home;
  fs::path root1() { return steam_roots()[0]; }
  fs::path lib(const std::string& n) { return home.home() / "libs" / n; }
  fs::path make(const fs::path& p) {
    fs::create_directories(p);
    return p;
  }
};

TEST_F(GameDataDir, OrderOfTheCandidates) {
  const fs::path native = home.data_home() / "AshenLattice";
  // Nothing known at all: the native folder.
  EXPECT_EQ(game_data_dir(std::nullopt), native);
  // The game found in a library but no prefix anywhere: that library's prefix folder.
  fakes::write_text(root1() / "steamapps/libraryfolders.vdf", "\"path\" \"" + lib("b").string() + "\"\n");
  make(game_folder_in(lib("b")));
  EXPECT_EQ(game_data_dir(std::nullopt), prefix_data_dir(lib("b")));
  // The known game path's library comes first, also when its prefix does not exist yet.
  const std::string known = make(game_folder_in(lib("a"))).string();
  EXPECT_EQ(game_data_dir(known), prefix_data_dir(lib("a")));
  // An existing native folder beats a missing prefix.
  make(native);
  EXPECT_EQ(game_data_dir(known), native);
  // An existing prefix in a found library beats the native folder.
  make(prefix_data_dir(root1()));
  EXPECT_EQ(game_data_dir(known), prefix_data_dir(root1()));
  // And the known game's existing prefix beats everything.
  make(prefix_data_dir(lib("a")));
  EXPECT_EQ(game_data_dir(known + "/"), prefix_data_dir(lib("a")));
  EXPECT_EQ(prefix_data_dir(lib("a")),
            lib("a") / "steamapps/compatdata/2417736/pfx/drive_c/users/steamuser/AppData/Roaming/AshenLattice");
}

TEST_F(GameDataDir, GamePathOutsideALibraryAndNoHome) {
  EXPECT_EQ(library_of_game_path("/x/steamapps/common/Ashen Lattice"), fs::path("/x"));
  EXPECT_EQ(library_of_game_path("/x/games/Ashen Lattice"), std::nullopt);
  EXPECT_EQ(game_data_dir(std::string("/x/games/Ashen Lattice")), home.data_home() / "AshenLattice");
  ScopedEnv no_home("HOME", std::nullopt), no_data("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(game_data_dir(std::nullopt), std::nullopt);
  EXPECT_EQ(game_data_dir(std::string("/x/steamapps/common/Ashen Lattice")), prefix_data_dir("/x"));
}

}  // namespace
}  // namespace aslt
