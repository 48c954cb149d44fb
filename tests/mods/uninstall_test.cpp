// mods_uninstall: folder mods and single-file mods deleted from the copy the page shows, Workshop items unsubscribed
// through the built program with the fake Steam library and dropped from the game's modFiles.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fakes/call_command.h"
#include "fakes/fake_steam.h"
#include "fakes/steam_fixture.h"
#include "fakes/temp_tree.h"
#include "mods/settings_save.h"
#include "mods/uninstall.h"
#include "util/files.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using fakes::read_text;
using fakes::write_text;
using testing::tree_listing;

// Same setup as the toggle tests: a fake Steam tree per test, with state pointing at its game
// folder.
class Uninstall : public ::testing::Test {
 protected:
  fakes::SteamFixture fx;
  AppState state;

  void SetUp() override { state.game_path = fx.game_path(); }

  // Only the argument map is passed in, so the tests can also send malformed modInfo.
  Reply call(const json& args) {
    CommandContext ctx;
    ctx.state = &state;
    return fakes::call_command("mods_uninstall", args, ctx);
  }
  // The reply, which always resolves once the argument is read.
  ojson uninstall(const json& mod_info) {
    Reply r = call({{"modInfo", mod_info}});
    EXPECT_TRUE(r.resolved) << r.value.dump();
    return r.value;
  }

  static json folder(const std::string& name, bool enabled) {
    return {{"isFolder", true}, {"folderName", name}, {"enabled", enabled}};
  }
  static json single(const std::string& stem, const std::vector<std::string>& files, bool enabled) {
    return {{"isFolder", false}, {"folderName", stem}, {"files", files}, {"enabled", enabled}};
  }
  // Builds the item directly, so uninstall_mod can be called without the command layer. With no
  // id, folder_name falls back to "555" while workshop_id stays empty.
  static ToggleModInfo workshop_item(const std::optional<std::string>& workshop_id) {
    ToggleModInfo info;
    info.is_folder = true;
    info.folder_name = workshop_id.value_or("555");
    info.enabled = true;
    info.id = "ws";
    info.is_workshop = true;
    info.workshop_id = workshop_id;
    return info;
  }
};

// Reads each entry's "name" in reply order, so the expected vectors also fix the order.
std::vector<std::string> names_in(const ojson& list) {
  std::vector<std::string> names;
  for (const ojson& m : list) names.push_back(m["name"]);
  return names;
}

TEST(UninstallRules, WhatStays) {
  struct Entry {
    std::optional<std::string> mod_id;
    json entry;
    bool kept;
  };
  // An entry is dropped only when it is an object whose id is the string mod_id and whose source
  // is the integer 2. Extra keys do not save it, but a source of "2" or 2.0, another id, a
  // non-string id, an array, or no mod id at all keep it.
  const Entry entries[] = {
      {"ws", {{"id", "ws"}, {"source", 2}}, false},
      {"ws", {{"id", "ws"}, {"source", 2}, {"extra", true}}, false},
      {"ws", {{"id", "ws"}, {"source", 1}}, true},
      {"ws", {{"id", "ws"}, {"source", "2"}}, true},
      {"ws", {{"id", "ws"}, {"source", 2.0}}, true},
      {"ws", {{"id", "other"}, {"source", 2}}, true},
      {"ws", {{"id", 7}, {"source", 2}}, true},
      {"ws", json::array({"ws", 2}), true},
      {std::nullopt, {{"id", "ws"}, {"source", 2}}, true},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.entry.dump());
    EXPECT_EQ(keep_mod_files_entry(e.mod_id, e.entry), e.kept);
  }

  ModInfo item;
  item.is_workshop = true;
  item.workshop_id = "555";
  ModInfo local = item;
  local.is_workshop = false;
  ModInfo other = item;
  other.workshop_id = "556";
  // Only a workshop item with the same workshop id is dropped; a local mod, or an item with
  // another id, stays in the list.
  EXPECT_FALSE(keep_unless_unsubscribed("555", item));
  EXPECT_TRUE(keep_unless_unsubscribed("555", local));
  EXPECT_TRUE(keep_unless_unsubscribed("555", other));
}

TEST_F(Uninstall, FolderModGoesWithEverythingInIt) {
  // The nested file and the dot-named file show that the whole tree goes, not just the folder's
  // top level.
  fx.folder_mod(fx.mods, "Alpha", "alpha", "Alpha",
                {{"cover.png", "png"}, {".asltmm.nexus", "{}"}, {"data/deep/file.bin", "bin"}});
  fx.folder_mod(fx.mods, "Beta", "beta", "Beta");
  ojson r = uninstall(folder("Alpha", true));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_FALSE(fs::exists(fx.mods / "Alpha"));
  EXPECT_EQ(names_in(r["mods"]), (std::vector<std::string>{"Beta"}));

  // Gone already: nothing to delete, and the fresh list all the same.
  ojson again = uninstall(folder("Alpha", true));
  EXPECT_EQ(again["success"], true);
  EXPECT_EQ(names_in(again["mods"]), (std::vector<std::string>{"Beta"}));
}

TEST_F(Uninstall, OfTwoCopiesTheOneInTheShownStateGoes) {
  fx.folder_mod(fx.mods, "Twin", "twin", "Twin", {{"on.txt", "on"}});
  fx.folder_mod(fx.mods_disabled, "Twin", "twin", "Twin", {{"off.txt", "off"}});
  fx.file_mod(fx.mods, "Solo", "solo", "Solo", {".dll"});
  fx.file_mod(fx.mods_disabled, "Solo", "solo", "Solo", {".dll"});

  // enabled false picks the mods_disabled copy; the enabled copy keeps its own file.
  ojson r = uninstall(folder("Twin", false));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_FALSE(fs::exists(fx.mods_disabled / "Twin"));
  EXPECT_EQ(read_text(fx.mods / "Twin" / "on.txt"), "on");

  // The same rule applies to single-file mods: only the mods_disabled files go.
  r = uninstall(single("Solo", {"Solo.json", "Solo.dll"}, false));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_FALSE(fs::exists(fx.mods_disabled / "Solo.json"));
  EXPECT_FALSE(fs::exists(fx.mods_disabled / "Solo.dll"));
  EXPECT_EQ(read_text(fx.mods / "Solo.dll"), "data.dll");
  // Both remaining copies are the enabled ones, so the list shows one entry for each name.
  EXPECT_EQ(names_in(r["mods"]), (std::vector<std::string>{"Solo", "Twin"}));
}

TEST_F(Uninstall, NamesThatAreNoSafeComponentDeleteNothing) {
  fx.folder_mod(fx.mods, "Alpha", "alpha", "Alpha");
  write_text(fx.game / "x.json", "outside the mods folders");
  write_text(fx.game / "Foo.nexus.meta", "outside");
  fs::create_directories(fx.mods_disabled);  // as every scan does
  // The listing is taken after mods_disabled exists, so a scan that creates it cannot change the
  // comparison.
  std::vector<std::string> before = tree_listing(fx.steam);
  const json cases[] = {
      folder("..", true),
      folder(".", true),
      folder("", true),
      folder("../mods", true),
      folder("Alpha/..", true),
      single("Foo", {"../x.json"}, true),
      single("Foo", {"Alpha/manifest.json"}, true),
  };
  for (const json& c : cases) {
    SCOPED_TRACE(c.dump());
    ojson r = uninstall(c);
    // These calls report success even though nothing matched, and every file under the Steam tree
    // is unchanged.
    EXPECT_EQ(r["success"], true);
    EXPECT_EQ(tree_listing(fx.steam), before);
  }

  // The listed file is the mod's and goes; the sidecar name built from "../Foo" would lie outside and is not tried.
  fx.file_mod(fx.mods, "Bar", "bar", "Bar");
  // The listed file need not share the stem: Bar.json goes even though the stem is "../Foo".
  EXPECT_EQ(uninstall(single("../Foo", {"Bar.json"}, true))["success"], true);
  EXPECT_FALSE(fs::exists(fx.mods / "Bar.json"));
  EXPECT_EQ(read_text(fx.game / "Foo.nexus.meta"), "outside");
}

TEST_F(Uninstall, LinkedFolderGoesAsALink) {
  fs::path target = fx.folder_mod(fx.home, "Elsewhere", "linked", "Linked", {{"keep.txt", "keep"}});
  fs::create_directory_symlink(target, fx.mods / "Linked");
  std::vector<std::string> before = tree_listing(target);
  ojson r = uninstall(folder("Linked", true));
  ASSERT_EQ(r["success"], true) << r.dump();
  // symlink_status shows the link itself is gone, while the listing shows the folder it pointed to
  // kept every file.
  EXPECT_FALSE(fs::exists(fs::symlink_status(fx.mods / "Linked")));
  EXPECT_EQ(tree_listing(target), before);
}

TEST_F(Uninstall, SingleFileModTakesItsListedFilesAndSidecars) {
  fx.file_mod(fx.mods_disabled, "Foo", "foo", "Foo", {".dll", ".cover.png", ".nexus.meta", ".nexus.json", ".txt"});
  fx.file_mod(fx.mods_disabled, "Bar", "bar", "Bar", {".dll"});
  fx.file_mod(fx.mods_disabled, "Foo.extra", "extra", "Extra", {".pck"});
  // Foo.gone does not exist and is skipped. Foo.txt exists but is not listed.
  ojson r = uninstall(single("Foo", {"Foo.json", "Foo.dll", "Foo.cover.png", "Foo.gone"}, false));
  ASSERT_EQ(r["success"], true) << r.dump();
  // Foo.txt was not listed, so it stays; the sidecars go although they were not listed.
  EXPECT_EQ(tree_listing(fx.mods_disabled),
            (std::vector<std::string>{testing::listed_file("Bar.dll", "data.dll"),
                                      testing::listed_file("Bar.json", fakes::manifest_text("bar", "Bar")),
                                      testing::listed_file("Foo.extra.json", fakes::manifest_text("extra", "Extra")),
                                      testing::listed_file("Foo.extra.pck", "data.pck"),
                                      testing::listed_file("Foo.txt", "data.txt")}));
  // Foo.extra shares the "Foo." start but is its own mod, so sidecars are matched by the full stem
  // and not by a name prefix.
  EXPECT_EQ(names_in(r["mods"]), (std::vector<std::string>{"Bar", "Extra"}));
}

TEST_F(Uninstall, NamesThatAreNotUtf8AreFoundByTheirText) {
  // The page knows these names only as lossy text.
  fx.folder_mod(fx.mods, "Caf\xE9", "cafe", "Cafe");
  fx.file_mod(fx.mods_disabled, "Solo\xE9", "solo", "Solo", {".dll", ".nexus.meta"});
  fx.folder_mod(fx.mods, "Twin\xE9", "t1", "T1");
  fx.folder_mod(fx.mods, "Twin\xE8", "t2", "T2");
  // The lossy text finds the folder whose raw name holds the non-UTF-8 byte.
  ojson r = uninstall(folder(lossy_utf8("Caf\xE9"), true));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_FALSE(fs::exists(fx.mods / "Caf\xE9"));
  r = uninstall(single(lossy_utf8("Solo\xE9"), {lossy_utf8("Solo\xE9.json"), lossy_utf8("Solo\xE9.dll")}, false));
  ASSERT_EQ(r["success"], true) << r.dump();
  // The disabled folder held only Solo's manifest, its dll and its .nexus.meta.
  EXPECT_TRUE(fs::is_empty(fx.mods_disabled));  // the sidecar went with it

  // Of two folders that read as the same text, neither is taken for the page's.
  std::vector<std::string> before = tree_listing(fx.mods);
  // Unlike the toggle, an ambiguous uninstall still reports success; it just deletes nothing and
  // replies with the list.
  r = uninstall(folder(lossy_utf8("Twin\xE9"), true));
  ASSERT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(tree_listing(fx.mods), before);
  EXPECT_EQ(names_in(r["mods"]), (std::vector<std::string>{"T1", "T2"}));
}

TEST_F(Uninstall, SingleFileThatCannotBeDeletedIsReported) {
  fx.file_mod(fx.mods, "Foo", "foo", "Foo", {".dll", ".nexus.meta"});
  write_text(fx.mods / "Foo.data" / "inside.bin", "a folder where a file was listed");
  // Foo.data is a non-empty folder where a file was listed, so removing it as a file fails.
  ojson r = uninstall(single("Foo", {"Foo.json", "Foo.data", "Foo.dll"}, true));
  EXPECT_EQ(r["success"], false);
  // The message is the system text for the error code, so it matches on any platform's wording.
  EXPECT_EQ(r["error"], "删除失败: " + std::make_error_code(std::errc::directory_not_empty).message());
  EXPECT_TRUE(r["mods"].is_null());
  // The rest was still deleted.
  EXPECT_EQ(tree_listing(fx.mods), (std::vector<std::string>{
                                        "Foo.data/", testing::listed_file("Foo.data/inside.bin",
                                                                          "a folder where a file was listed")}));
}

TEST_F(Uninstall, FolderThatCannotBeDeletedIsReported) {
  // Permission bits do not stop root, so the failure this test relies on could not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root may delete anything";
  fx.folder_mod(fx.mods, "Stuck", "stuck", "Stuck", {{"inner/file.txt", "x"}});
  // Without write permission on inner, file.txt inside it cannot be unlinked, so the recursive
  // delete fails part way.
  fs::permissions(fx.mods / "Stuck" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
  ojson r = uninstall(folder("Stuck", true));
  // Restored right after the call, so the fixture can still delete the tree when the test ends.
  fs::permissions(fx.mods / "Stuck" / "inner", fs::perms::owner_all);
  EXPECT_EQ(r["success"], false);
  EXPECT_EQ(r["error"], "删除失败: " + std::make_error_code(std::errc::permission_denied).message());
  EXPECT_TRUE(r["mods"].is_null());
}

TEST_F(Uninstall, ArgumentsAndGamePath) {
  Reply rejected = call({{"modInfo", {{"isFolder", true}, {"enabled", true}}}});
  EXPECT_FALSE(rejected.resolved);
  EXPECT_EQ(rejected.value, "invalid args `modInfo` for command `mods_uninstall`: missing field `folderName`");

  fakes::FakeSteam steam("");
  // Letters, a negative number, 2^64 (one past the largest unsigned 64-bit value) and an empty
  // string are all rejected as workshop ids.
  for (const char* id : {"abc", "-1", "18446744073709551616", ""}) {
    ojson r = uninstall({{"isFolder", true}, {"folderName", "555"}, {"enabled", true}, {"isWorkshop", true},
                         {"workshopId", id}});
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["error"], "无效的创意工坊 ID");
  }
  // The ids are checked before any helper process runs, so the fake Steam library was never
  // loaded.
  EXPECT_FALSE(steam.library_used());  // no helper was started

  fx.folder_mod(fx.mods, "Alpha", "alpha", "Alpha");
  // Dropping the game path makes the call fail before anything is deleted.
  state.game_path.reset();
  ojson r = uninstall(folder("Alpha", true));
  EXPECT_EQ(r["success"], false);
  EXPECT_EQ(r["error"], "Game path not set");
  EXPECT_TRUE(fs::exists(fx.mods / "Alpha"));
}

// The game's settings.save as the game might have written it: keys unsorted, other keys of its own.
const char* const kGameSettings = R"({
    "schema_version": 4,
    "mod_settings": {"mod_list": [{"id": "ws", "source": 2, "is_enabled": false}]},
    "modFiles": [{"id": "ws", "source": 2, "path": "a"}, {"id": "ws", "source": 1}, {"source": 2, "id": "other"},
                 {"id": "ws", "source": "2"}, 7, {"id": "ws", "source": 2}],
    "audio": {"volume": 0.5}
})";

// The settings file uses unsorted keys, foreign keys, and modFiles entries of every kind, to show
// which entries the uninstall drops.
TEST_F(Uninstall, UnsubscribedItemLeavesTheListAndModFiles) {
  fx.workshop_item(fx.workshop, "555", "ws", "Workshop");
  fx.workshop_item(fx.workshop, "556", "ws2", "Other Workshop");
  fx.folder_mod(fx.mods, "Alpha", "alpha", "Alpha");
  write_text(fx.settings_save, kGameSettings);
  fakes::FakeSteam steam("");

  // Called directly with the settings path and the built helper, so the real unsubscribe path runs
  // against the fake Steam library.
  ModResult r = uninstall_mod(fx.game_path(), workshop_item("555"), fx.settings_save, {}, fakes::built_helper());
  ASSERT_TRUE(r.success) << r.error.value_or("");
  ASSERT_TRUE(r.mods);
  std::vector<std::string> names;
  for (const ModInfo& m : *r.mods) names.push_back(*m.name);
  // Steam removes the folder later; the reply lacks the item already.
  EXPECT_TRUE(fs::exists(fx.workshop / "555"));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Other Workshop"}));
  // The helper went through the fake library, which logged the unsubscribe call with the item's
  // id.
  EXPECT_NE(read_text(steam.dir / "calls.log").find("UnsubscribeItem 555\n"), std::string::npos);
  // Only the item's own modFiles entries are gone; mod_list is the game's and stays.
  EXPECT_EQ(read_text(fx.settings_save), R"({
  "audio": {
    "volume": 0.5
  },
  "modFiles": [
    {
      "id": "ws",
      "source": 1
    },
    {
      "id": "other",
      "source": 2
    },
    {
      "id": "ws",
      "source": "2"
    },
    7
  ],
  "mod_settings": {
    "mod_list": [
      {
        "id": "ws",
        "is_enabled": false,
        "source": 2
      }
    ]
  },
  "schema_version": 4
})");
}

TEST_F(Uninstall, SettingsSaveWithoutAModFilesListIsLeftAlone) {
  fx.workshop_item(fx.workshop, "555", "ws", "Workshop");
  // A missing file, text that is not JSON, a byte order mark before an empty list, modFiles as an
  // object, no modFiles at all, and a top-level array. In each case there is no list entry to
  // drop.
  const std::optional<std::string> contents[] = {
      std::nullopt, "not json", "\xEF\xBB\xBF{\"modFiles\": []}", R"({"modFiles": {"id": "ws", "source": 2}})",
      R"({"mod_settings": {"mod_list": [{"id": "ws", "source": 2}]}})", "[1, 2]",
  };
  fakes::FakeSteam steam("");
  for (const std::optional<std::string>& text : contents) {
    SCOPED_TRACE(text.value_or("(no file)"));
    fs::remove(fx.settings_save);
    if (text) write_text(fx.settings_save, *text);
    // The file is removed before each round, so a missing file is never created by the uninstall.
    ModResult r = uninstall_mod(fx.game_path(), workshop_item("555"), fx.settings_save, {}, fakes::built_helper());
    EXPECT_TRUE(r.success) << r.error.value_or("");
    EXPECT_EQ(fs::exists(fx.settings_save), text.has_value());
    if (text) {
      // Left byte for byte, with no reformatting.
      EXPECT_EQ(read_text(fx.settings_save), *text);
    }
  }
  // Without a place for the file, the step is skipped.
  EXPECT_TRUE(uninstall_mod(fx.game_path(), workshop_item("555"), std::nullopt, {}, fakes::built_helper()).success);
}

TEST_F(Uninstall, FailedUnsubscribeChangesNothing) {
  fx.workshop_item(fx.workshop, "555", "ws", "Workshop");
  write_text(fx.settings_save, kGameSettings);
  // This fake makes the unsubscribe call fail with result 2.
  fakes::FakeSteam steam("call_failed");
  ModResult r = uninstall_mod(fx.game_path(), workshop_item("555"), fx.settings_save, {}, fakes::built_helper());
  EXPECT_FALSE(r.success);
  EXPECT_EQ(r.error, "Steam API error: generic failure (result 2)");
  EXPECT_FALSE(r.mods);
  // Because the settings file is untouched, the failed unsubscribe happened before any edit to it.
  EXPECT_EQ(read_text(fx.settings_save), kGameSettings);
}

}  // namespace
}  // namespace aslt
