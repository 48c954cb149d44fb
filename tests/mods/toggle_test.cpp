// mods_toggle and mods_scan as the page calls them: argument rejections, folder and single-file moves both ways.
#include <gtest/gtest.h>

#include "fakes/call_command.h"
#include "fakes/steam_fixture.h"
#include "mods/scan.h"
#include "mods/toggle.h"
#include "util/files.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using fakes::read_text;
using fakes::write_text;

// Each test gets a fresh fake Steam tree, and state points at its game folder, so commands see a
// real mods layout.
class ModCommands : public ::testing::Test {
 protected:
  fakes::SteamFixture fx;
  AppState state;

  void SetUp() override { state.game_path = fx.game_path(); }

  // A new context is built for each call, but it always points at the same state, so changes made
  // by one test step are seen by the next.
  Reply call(const std::string& name, const json& args) {
    CommandContext ctx;
    ctx.state = &state;
    return fakes::call_command(name, args, ctx);
  }

  // mods_toggle's reply, which always resolves.
  ojson toggle(const json& mod_info) {
    // A resolved reply is expected even on failure: the toggle reports errors inside the value and
    // not by rejecting.
    Reply r = call("mods_toggle", {{"modInfo", mod_info}});
    EXPECT_TRUE(r.resolved) << r.value.dump();
    return r.value;
  }

  static json folder(const std::string& name, bool enabled) {
    return {{"isFolder", true}, {"folderName", name}, {"enabled", enabled}};
  }
  // folderName is always "Foo" here, so single-file tests name their files after that stem.
  static json single(const std::vector<std::string>& files, bool enabled) {
    return {{"isFolder", false}, {"folderName", "Foo"}, {"files", files}, {"enabled", enabled}};
  }
};

// Returns a pointer into list, so the result is only valid while list lives. Gives nullptr when no
// entry has that name.
const ojson* mod_with_name(const ojson& list, const std::string& name) {
  for (const ojson& m : list)
    if (m["name"] == name) return &m;
  return nullptr;
}

TEST_F(ModCommands, ModInfoThatCannotBeReadIsRejected) {
  const std::string prefix = "invalid args `modInfo` for command `mods_toggle`: ";
  struct Case {
    json args;
    std::string rejection;
  };
  // Only the missing key gets a message of its own; every other case is the shared prefix plus a
  // type or field detail. isWorkshop is optional but is still type-checked when it is present.
  const Case cases[] = {
      {json::object(), "invalid args `modInfo` for command `mods_toggle`: command mods_toggle missing required key modInfo"},
      {{{"modInfo", "x"}}, prefix + "invalid type: string \"x\", expected struct ToggleModInfo"},
      {{{"modInfo", {{"folderName", "A"}, {"enabled", true}}}}, prefix + "missing field `isFolder`"},
      {{{"modInfo", {{"isFolder", true}, {"enabled", true}}}}, prefix + "missing field `folderName`"},
      {{{"modInfo", {{"isFolder", true}, {"folderName", "A"}}}}, prefix + "missing field `enabled`"},
      {{{"modInfo", {{"isFolder", true}, {"folderName", "A"}, {"enabled", "yes"}}}},
       prefix + "invalid type: string \"yes\", expected a boolean"},
      {{{"modInfo", {{"isFolder", true}, {"folderName", 7}, {"enabled", true}}}},
       prefix + "invalid type: integer `7`, expected a string"},
      {{{"modInfo", {{"isFolder", false}, {"folderName", "A"}, {"enabled", true}, {"files", {"a", 1}}}}},
       prefix + "invalid type: integer `1`, expected a string"},
      {{{"modInfo", {{"isFolder", true}, {"folderName", "A"}, {"enabled", true}, {"isWorkshop", 1}}}},
       prefix + "invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Reply r = call("mods_toggle", c.args);
    EXPECT_FALSE(r.resolved);
    EXPECT_EQ(r.value, c.rejection);
  }

  // The parser accepts null for files and id, treats them as absent, ignores unknown keys, and
  // defaults is_workshop to false.
  Result<ToggleModInfo> lenient = parse_toggle_mod_info(
      {{"isFolder", false}, {"folderName", "A"}, {"enabled", false}, {"files", nullptr}, {"id", nullptr},
       {"extra", {1, 2}}});
  ASSERT_TRUE(lenient);
  EXPECT_TRUE(lenient->files.empty());
  EXPECT_FALSE(lenient->id);
  EXPECT_FALSE(lenient->is_workshop);
}

TEST_F(ModCommands, WithoutAGamePath) {
  state.game_path.reset();
  // Without a game path, the scan replies with an empty list and does not reject.
  EXPECT_EQ(call("mods_scan", json::object()).value, ojson::array());
  ojson r = toggle(folder("A", true));
  EXPECT_EQ(r["success"], false);
  EXPECT_EQ(r["error"], "Game path not set");
}

TEST_F(ModCommands, ScanRepliesTheSortedList) {
  fx.folder_mod(fx.mods, "B", "b", "b");
  fx.folder_mod(fx.mods_disabled, "A", "a", "A");
  fx.folder_mod(fx.mods, "C", "a2", "a");
  Reply r = call("mods_scan", json::object());
  ASSERT_TRUE(r.resolved);
  // The command's reply is exactly the library scan written out, so the two cannot drift apart.
  EXPECT_EQ(r.value, write_mod_list(scan_mods(fx.game_path())));
  std::vector<std::string> names;
  for (const ojson& m : r.value) names.push_back(m["name"]);
  // The order follows neither folder names nor byte order: "A", the disabled copy, comes after "a"
  // and "b".
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "A"}));
}

TEST_F(ModCommands, FolderModMovesBothWays) {
  fx.folder_mod(fx.mods, "Alpha", "alpha", "Alpha", {{"Alpha.dll", "x"}});
  // enabled is the state the page shows, so true means the mod is on now and gets moved out to
  // mods_disabled.
  ojson off = toggle(folder("Alpha", true));
  ASSERT_EQ(off["success"], true) << off.dump();
  EXPECT_TRUE(off["error"].is_null());
  EXPECT_FALSE(fs::exists(fx.mods / "Alpha"));
  EXPECT_TRUE(fs::exists(fx.mods_disabled / "Alpha" / "Alpha.dll"));
  const ojson* m = mod_with_name(off["mods"], "Alpha");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ((*m)["enabled"], false);
  // The fresh list in the reply already points at the moved copy.
  EXPECT_EQ((*m)["instanceKey"], (fx.mods_disabled / "Alpha").string());

  ojson on = toggle(folder("Alpha", false));
  ASSERT_EQ(on["success"], true);
  EXPECT_TRUE(fs::exists(fx.mods / "Alpha" / "manifest.json"));
  EXPECT_EQ((*mod_with_name(on["mods"], "Alpha"))["enabled"], true);
}

// The mod starts in legacy_disabled, and either flag moves it into mods.
TEST_F(ModCommands, OldDisabledFolderModIsEnabledWhateverThePageThinks) {
  for (bool enabled : {true, false}) {
    fx.folder_mod(fx.legacy_disabled, "Old", "old", "Old");
    ojson r = toggle(folder("Old", enabled));
    EXPECT_EQ(r["success"], true);
    EXPECT_TRUE(fs::exists(fx.mods / "Old" / "manifest.json"));
    // Clears the target, so the next round's move does not fail with File exists.
    fs::remove_all(fx.mods / "Old");
  }
}

TEST_F(ModCommands, FolderMoveNeverReplacesWhatLiesAtTheTarget) {
  fx.folder_mod(fx.mods, "Twin", "twin", "Twin");
  fx.folder_mod(fx.mods_disabled, "Twin", "twin", "Twin (off)");
  fs::create_directories(fx.mods / "Empty");
  fx.folder_mod(fx.mods_disabled, "Empty", "e", "E");
  fs::create_directories(fx.mods_disabled / "Hollow");
  fx.folder_mod(fx.mods, "Hollow", "h", "H");
  // Each case has something at the target: a full twin, or an empty folder, as with Empty going to
  // mods and Hollow going to mods_disabled. An empty folder blocks the move just as a full one
  // does.
  const std::pair<std::string, bool> cases[] = {{"Twin", true}, {"Twin", false}, {"Empty", false}, {"Hollow", true}};
  for (const auto& [name, enabled] : cases) {
    SCOPED_TRACE(name);
    ojson r = toggle(folder(name, enabled));
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["error"], "移动失败: File exists");
    EXPECT_TRUE(r["mods"].is_null());
  }
  // Each copy is where it was, the empty folders included.
  EXPECT_EQ(read_text(fx.mods / "Twin" / "manifest.json"), fakes::manifest_text("twin", "Twin"));
  EXPECT_EQ(read_text(fx.mods_disabled / "Twin" / "manifest.json"), fakes::manifest_text("twin", "Twin (off)"));
  EXPECT_TRUE(fs::is_empty(fx.mods / "Empty"));
  EXPECT_TRUE(fs::is_empty(fx.mods_disabled / "Hollow"));
}

TEST_F(ModCommands, FolderNamesMustBeOneSafeComponent) {
  fx.folder_mod(fx.game, "outside", "o", "O");
  fs::create_directories(fx.game / "mods_disabled");
  // Names that leave the folder, point at it, are empty, span two components, or simply do not
  // exist all give the same not-found message.
  for (const std::string name : {"../outside", "..", ".", "", "a/b", "Missing"}) {
    SCOPED_TRACE(name);
    ojson r = toggle(folder(name, true));
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["error"], "找不到 MOD 文件夹: " + name);
  }
  // The folder that "../outside" would reach is untouched.
  EXPECT_TRUE(fs::exists(fx.game / "outside" / "manifest.json"));
}

TEST_F(ModCommands, SingleFileModMovesBothWays) {
  fx.file_mod(fx.mods, "Foo", "foo", "Foo", {".dll", ".cover.png"});
  const std::vector<std::string> files = {"Foo.json", "Foo.cover.png", "Foo.dll"};
  ojson off = toggle(single(files, true));
  ASSERT_EQ(off["success"], true) << off.dump();
  for (const std::string& f : files) {
    EXPECT_FALSE(fs::exists(fx.mods / f)) << f;
    EXPECT_TRUE(fs::exists(fx.mods_disabled / f)) << f;
  }
  const ojson* m = mod_with_name(off["mods"], "Foo");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ((*m)["enabled"], false);
  // The reply lists the mod's files in the order given above.
  EXPECT_EQ((*m)["files"], ojson(files));

  ojson on = toggle(single(files, false));
  ASSERT_EQ(on["success"], true);
  for (const std::string& f : files) EXPECT_TRUE(fs::exists(fx.mods / f)) << f;
}

TEST_F(ModCommands, SingleFileModWithAListedFileMissingMovesTheRest) {
  fx.file_mod(fx.mods_disabled, "Foo", "foo", "Foo", {".pck"});
  // Foo.dll is listed but was never created. Its absence is skipped, and the call still succeeds.
  ojson r = toggle(single({"Foo.json", "Foo.dll", "Foo.pck"}, false));
  ASSERT_EQ(r["success"], true);
  EXPECT_TRUE(fs::exists(fx.mods / "Foo.json"));
  EXPECT_TRUE(fs::exists(fx.mods / "Foo.pck"));
  EXPECT_FALSE(fs::exists(fx.mods / "Foo.dll"));
}

TEST_F(ModCommands, AHalfDoneSingleFileMoveIsPutBack) {
  fx.file_mod(fx.mods, "Foo", "foo", "Foo", {".dll", ".pck"});
  write_text(fx.mods_disabled / "Foo.dll", "someone else's");
  // Foo.dll is listed last and collides with a file already in mods_disabled. The files moved
  // before it are moved back, and the error is reported.
  ojson r = toggle(single({"Foo.json", "Foo.pck", "Foo.dll"}, true));
  EXPECT_EQ(r["success"], false);
  EXPECT_EQ(r["error"], "移动失败: File exists");
  EXPECT_TRUE(r["mods"].is_null());
  for (const char* f : {"Foo.json", "Foo.pck", "Foo.dll"}) EXPECT_TRUE(fs::exists(fx.mods / f)) << f;
  EXPECT_FALSE(fs::exists(fx.mods_disabled / "Foo.json"));
  EXPECT_FALSE(fs::exists(fx.mods_disabled / "Foo.pck"));
  // The file that was in the way keeps its own content.
  EXPECT_EQ(read_text(fx.mods_disabled / "Foo.dll"), "someone else's");
}

TEST_F(ModCommands, SingleFileModNotFound) {
  write_text(fx.game / "secret.json", "{}");
  // An empty list, an unknown file, a path out of the mods folder, and a list with one bad entry
  // beside a real file are all refused as a whole.
  const std::vector<std::vector<std::string>> cases = {{}, {"Nope.json"}, {"../secret.json"}, {"Foo.json", ".."}};
  fx.file_mod(fx.mods, "Foo", "foo", "Foo");
  for (const auto& files : cases) {
    ojson r = toggle(single(files, true));
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["error"], "找不到 MOD 文件");
  }
  EXPECT_TRUE(fs::exists(fx.game / "secret.json"));
  // Foo.json is still in mods, so the one bad entry stopped the real file from moving too.
  EXPECT_TRUE(fs::exists(fx.mods / "Foo.json"));
}

TEST_F(ModCommands, NamesThatAreNotUtf8MoveUnderTheirOwnBytes) {
  // The page knows these names only as lossy text.
  fx.folder_mod(fx.mods, "Caf\xE9", "cafe", "Cafe");
  fx.file_mod(fx.mods, "Solo\xE9", "solo", "Solo", {".dll"});
  // The page sends the lossy text; the command matches it against the names on disk and moves the
  // entry under its real bytes.
  ojson r = toggle(folder(lossy_utf8("Caf\xE9"), true));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(read_text(fx.mods_disabled / "Caf\xE9" / "manifest.json"), fakes::manifest_text("cafe", "Cafe"));
  r = toggle({{"isFolder", false}, {"folderName", lossy_utf8("Solo\xE9")},
              {"files", {lossy_utf8("Solo\xE9.json"), lossy_utf8("Solo\xE9.dll")}}, {"enabled", true}});
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(read_text(fx.mods_disabled / "Solo\xE9.dll"), "data.dll");
  EXPECT_TRUE(fs::exists(fx.mods_disabled / "Solo\xE9.json"));
  // Both the folder and the file mod have left mods.
  EXPECT_TRUE(fs::is_empty(fx.mods));

  // Two folders that read as the same text: which one the page meant cannot be told, so neither moves.
  fx.folder_mod(fx.mods, "Twin\xE9", "t1", "T1");
  fx.folder_mod(fx.mods, "Twin\xE8", "t2", "T2");
  // Both byte variants read as the same lossy text, so the lookup is ambiguous and gives the
  // not-found error.
  r = toggle(folder(lossy_utf8("Twin\xE9"), true));
  EXPECT_EQ(r["error"], "找不到 MOD 文件夹: " + lossy_utf8("Twin\xE9"));
  EXPECT_TRUE(fs::exists(fx.mods / "Twin\xE9"));
  EXPECT_TRUE(fs::exists(fx.mods / "Twin\xE8"));
}

TEST_F(ModCommands, WorkshopItemIsSwitchedInSettingsSave) {
  fx.workshop_item(fx.workshop, "111", "X", "Workshop X");
  ojson r = toggle({{"isFolder", true}, {"folderName", "111"}, {"enabled", true}, {"id", "X"},
                    {"isWorkshop", true}, {"workshopId", "111"}});
  // The workshop item itself is not moved, and the reply carries no list.
  EXPECT_EQ(r.dump(), R"({"success":true,"error":null,"mods":null,"installed":null})");
  EXPECT_TRUE(fs::exists(fx.workshop / "111" / "mod.json"));
  // A fresh scan shows the item as disabled while its folder stays where it was, so the change is
  // recorded somewhere other than the folder.
  Reply scan = call("mods_scan", json::object());
  const ojson* m = mod_with_name(scan.value, "Workshop X");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ((*m)["enabled"], false);
  EXPECT_EQ((*m)["workshopId"], "111");
}

}  // namespace
}  // namespace aslt
