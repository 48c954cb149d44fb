// Unrecognised entries of the mods folders: what is listed with which repair, and what each repair does.
#include "mods/unmanaged.h"

#include <gtest/gtest.h>

#include "fakes/call_command.h"
#include "fakes/steam_fixture.h"
#include "fakes/temp_tree.h"
#include "fakes/undeletable.h"

namespace aslt {
namespace {

using fakes::manifest_text;
using fakes::write_text;
using testing::read_text;
using testing::tree_listing;

// The search continues after the inserted text, so a replacement that contains from is not matched
// again.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// ctx_ keeps a pointer to state_, which is a member of the same fixture, so the pointer stays
// valid for the whole test.
class UnmanagedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.game_path = fx_.game_path();
    ctx_.state = &state_;
  }
  Reply call(const std::string& name, const json& args = json::object()) {
    return fakes::call_command(name, args, ctx_);
  }
  // The scan's reply as pretty JSON, with the game folder written as <game>.
  std::string scanned() {
    Reply r = call("mods_scan_unmanaged");
    EXPECT_TRUE(r.resolved);
    // Pretty output makes a full expected text readable, and swapping in <game> keeps it
    // independent of the temporary folder.
    return replace_all(dump_pretty(r.value), fx_.game_path(), "<game>");
  }
  // Gets the entry as the page would see it, from a fresh scan. Turning ojson into json by dumping
  // and parsing gives the argument type the adopt command reads. A missing name fails the test and
  // yields an empty object.
  json entry_named(const std::string& name) {
    Reply r = call("mods_scan_unmanaged");
    for (const auto& e : r.value)
      if (e["name"] == name) return json::parse(e.dump());
    ADD_FAILURE() << name << " is not listed";
    return json::object();
  }
  ojson adopt(const json& entry) {
    Reply r = call("mods_adopt_unmanaged", {{"entry", entry}});
    EXPECT_TRUE(r.resolved);
    return r.value;
  }

  fakes::SteamFixture fx_;
  AppState state_;
  CommandContext ctx_;
};

TEST_F(UnmanagedTest, EachKindOfEntryIsListedWithItsRepairOrLeftOut) {
  const fs::path& m = fx_.mods;
  // Listed.
  write_text(m / "Wrapper" / "MyMod" / "MyMod.json", manifest_text("mymod", "My Mod"));
  // The manifest sits six folders down, deeper than the scan follows, so the folder counts as
  // having none.
  write_text(m / "Deep" / "a" / "b" / "c" / "d" / "e" / "m.json", manifest_text("deep", "Deep"));  // too deep
  write_text(m / "DllOnly" / "Foo.DLL", "dll");
  // The folder is offered a stub, so a later adoption would write manifest.json beside the
  // upper-case one.
  write_text(m / "Upper" / "Mod.JSON", manifest_text("upper", "Upper"));  // the scan misses the upper-case name
  write_text(m / "W" / "A" / "B" / "b.json", manifest_text("b", "Bee"));
  write_text(m / "W" / "C" / "c.json", manifest_text("c", "Sea"));
  write_text(m / "Lone.nexus.meta", "{}");
  write_text(m / "Thing.json", R"({"name":"Thing"})");
  write_text(fx_.mods_disabled / "Numbered.json", R"({"id":5,"name":"Numbered"})");
  // Not listed: mods, their companions and sidecars, files that are no manifest, hidden names, links.
  fx_.folder_mod(m, "RealMod", "real", "Real");
  fx_.file_mod(m, "Bar", "bar", "Bar");
  write_text(m / "Bar.nexus.meta", "{}");
  write_text(m / "Bar.config.json", R"({"volume":3})");
  write_text(m / "ReadmeOnly" / "readme.txt", "read me");
  write_text(m / "bad.json", "{not json");
  write_text(m / "list.json", "[1,2]");
  // At the top level an upper-case manifest name is not listed at all, unlike inside a folder.
  write_text(m / "Named.JSON", manifest_text("named", "Named"));
  write_text(m / ".hidden" / "x.dll", "dll");
  write_text(m / "_disabled" / "x.dll", "dll");
  fs::create_symlink(m / "Wrapper", m / "LinkedWrapper");
  // Links are skipped, both to a folder and to a file that would otherwise be listed.
  fs::create_symlink(m / "Thing.json", m / "LinkedThing.json");

  // Enabled entries come first in byte order ("Deep" before "DllOnly" before "Lone…"), then the
  // one disabled entry. For W, the target is A/B rather than C, and the hint is that manifest's
  // name.
  EXPECT_EQ(scanned(), R"([
  {
    "name": "Deep",
    "path": "<game>/mods/Deep",
    "enabled": true,
    "is_folder": true,
    "reason": "缺少 manifest.json",
    "action": "generate_stub"
  },
  {
    "name": "DllOnly",
    "path": "<game>/mods/DllOnly",
    "enabled": true,
    "is_folder": true,
    "reason": "缺少 manifest.json",
    "action": "generate_stub"
  },
  {
    "name": "Lone.nexus.meta",
    "path": "<game>/mods/Lone.nexus.meta",
    "enabled": true,
    "is_folder": false,
    "reason": "孤立的 Nexus sidecar（对应的 mod 已不存在）",
    "action": "delete_orphan",
    "target": "<game>/mods/Lone.nexus.meta",
    "hint": "会删除: Lone.nexus.meta"
  },
  {
    "name": "Thing.json",
    "path": "<game>/mods/Thing.json",
    "enabled": true,
    "is_folder": false,
    "reason": "JSON 缺少 id/name 字段",
    "action": "patch_manifest",
    "target": "<game>/mods/Thing.json"
  },
  {
    "name": "Upper",
    "path": "<game>/mods/Upper",
    "enabled": true,
    "is_folder": true,
    "reason": "缺少 manifest.json",
    "action": "generate_stub"
  },
  {
    "name": "W",
    "path": "<game>/mods/W",
    "enabled": true,
    "is_folder": true,
    "reason": "manifest 在子文件夹内，未被识别",
    "action": "flatten",
    "target": "<game>/mods/W/A/B",
    "hint": "Bee"
  },
  {
    "name": "Wrapper",
    "path": "<game>/mods/Wrapper",
    "enabled": true,
    "is_folder": true,
    "reason": "manifest 在子文件夹内，未被识别",
    "action": "flatten",
    "target": "<game>/mods/Wrapper/MyMod",
    "hint": "My Mod"
  },
  {
    "name": "Numbered.json",
    "path": "<game>/mods_disabled/Numbered.json",
    "enabled": false,
    "is_folder": false,
    "reason": "JSON 缺少 id/name 字段",
    "action": "patch_manifest",
    "target": "<game>/mods_disabled/Numbered.json"
  }
])");

  // Without a game path, the scan gives an empty list and does not reject.
  state_.game_path.reset();
  EXPECT_EQ(call("mods_scan_unmanaged").value, ojson::array());
}

// A mods folder of many entries is sorted on several threads: the listing keeps its order and misses nothing.
TEST_F(UnmanagedTest, AFolderOfManyModsListsItsOtherEntriesInListingOrder) {
  // With i % 37 == 5, the picked entries are M005, M042, M079, M116, M153, M190, M227 and M264:
  // eight folders with code but no manifest. Zero padding makes numeric order and byte order the
  // same.
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "M%03d", i);
    if (i % 37 == 5) {
      write_text(fx_.mods / name / "code.dll", "dll");
      expected.push_back(name);
    } else {
      fx_.folder_mod(fx_.mods, name, std::string("id") + name, name);
    }
  }
  // Repeated, so an order that depends on thread timing would likely show up in one of the rounds.
  for (int round = 0; round < 3; ++round) {
    std::vector<std::string> listed;
    for (const auto& e : call("mods_scan_unmanaged").value) listed.push_back(e["name"].get<std::string>());
    EXPECT_EQ(listed, expected);
  }
}

TEST_F(UnmanagedTest, FlattenLiftsTheNamedFolderAndKeepsAWrapperThatHoldsAnotherMod) {
  write_text(fx_.mods / "Wrapper" / "MyMod" / "MyMod.json", manifest_text("mymod", "My Mod"));
  write_text(fx_.mods / "Wrapper" / "readme.txt", "loose");
  write_text(fx_.mods / "W" / "A" / "B" / "b.json", manifest_text("b", "Bee"));
  write_text(fx_.mods / "W" / "C" / "c.json", manifest_text("c", "Sea"));

  // The wrapper's loose readme.txt ends up inside the lifted MyMod, and the emptied wrapper is
  // removed.
  ojson r = adopt(entry_named("Wrapper"));
  EXPECT_EQ(r["success"], true) << r.dump();
  EXPECT_EQ(tree_listing(fx_.mods / "MyMod"),
            (std::vector<std::string>{testing::listed_file("MyMod.json", manifest_text("mymod", "My Mod")),
                                      testing::listed_file("readme.txt", "loose")}));
  EXPECT_FALSE(fs::exists(fx_.mods / "Wrapper"));
  bool listed = false;
  for (const auto& mod : r["mods"]) listed |= mod["name"] == "My Mod";
  EXPECT_TRUE(listed) << "the reply carries the fresh scan";

  // The dialog named B: B is lifted, not C, and W stays for C.
  r = adopt(entry_named("W"));
  EXPECT_EQ(r["success"], true) << r.dump();
  EXPECT_TRUE(fs::exists(fx_.mods / "B" / "b.json"));
  EXPECT_TRUE(fs::exists(fx_.mods / "W" / "C" / "c.json"));
  // A fresh scan now offers C as W's target.
  EXPECT_EQ(entry_named("W")["target"], (fx_.mods / "W" / "C").string());
}

// The wrapper cannot be removed after the mod was lifted out of it (a file in it may not be deleted): the reply
// says so, for a mod that takes a name of its own and for one that takes the wrapper's name.
TEST_F(UnmanagedTest, FlattenReportsAWrapperItCouldNotRemove) {
  for (const char* wrapper : {"Wrapper", "MyMod"}) {
    SCOPED_TRACE(wrapper);
    // Empties mods between rounds, so each wrapper starts from the same tree.
    for (const auto& e : fs::directory_iterator(fx_.mods)) fs::remove_all(e.path());
    const fs::path outer = fx_.mods / wrapper;
    write_text(outer / "MyMod" / "MyMod.json", manifest_text("mymod", "My Mod"));
    write_text(outer / "docs" / "guide.txt", "guide");
    // Holds guide.txt so it cannot be deleted, which keeps the wrapper from being removed.
    testing::Undeletable stuck(outer / "docs" / "guide.txt");
    if (!stuck.held()) GTEST_SKIP() << "no file can be kept from deletion here";

    ojson r = adopt(entry_named(wrapper));
    EXPECT_EQ(r["success"], false) << r.dump();
    EXPECT_TRUE(r["error"].get<std::string>().starts_with("移除外层文件夹失败: ")) << r.dump();
    // In both rounds the mod ends up at mods/MyMod, even when the wrapper itself had that name.
    EXPECT_EQ(read_text(fx_.mods / "MyMod" / "MyMod.json"), manifest_text("mymod", "My Mod"));
  }
}

TEST_F(UnmanagedTest, StubPatchAndDeleteWriteExactlyWhatTheyShould) {
  write_text(fx_.mods / "Cool Mod (beta)!" / "cool.dll", "dll");
  write_text(fx_.mods / "Thing.json", "\xEF\xBB\xBF{\"name\":\"Thing\",\"zeta\":[1],\"alpha\":true}");
  write_text(fx_.mods / "Lone.nexus.meta", "{}");

  EXPECT_EQ(adopt(entry_named("Cool Mod (beta)!"))["success"], true);
  // The stub's id comes from the folder name: "Cool Mod (beta)!" becomes "Cool_Mod_beta", while
  // name keeps the text as written.
  EXPECT_EQ(read_text(fx_.mods / "Cool Mod (beta)!" / "manifest.json"), R"({
  "author": "",
  "description": "由管理器自动纳入",
  "id": "Cool_Mod_beta",
  "name": "Cool Mod (beta)!",
  "version": "0.0.0"
})");
  EXPECT_EQ(adopt(entry_named("Thing.json"))["success"], true);
  // The byte order mark is gone, keys are sorted, id is taken from name, version is added, and the
  // file's other keys stay.
  EXPECT_EQ(read_text(fx_.mods / "Thing.json"), R"({
  "alpha": true,
  "id": "Thing",
  "name": "Thing",
  "version": "0.0.0",
  "zeta": [
    1
  ]
})");
  EXPECT_EQ(adopt(entry_named("Lone.nexus.meta"))["success"], true);
  EXPECT_FALSE(fs::exists(fx_.mods / "Lone.nexus.meta"));
  // Four entries remain: the folder, its dll, its new manifest, and Thing.json.
  EXPECT_EQ(tree_listing(fx_.mods).size(), 4u) << "no temporary file stays";
}

TEST_F(UnmanagedTest, AdoptionRefusesWhatIsGoneElsewhereChangedOrUnknown) {
  write_text(fx_.mods / "Thing.json", R"({"name":"Thing"})");
  write_text(fx_.mods / "Stub" / "x.dll", "dll");
  write_text(fx_.mods / "Stub" / "manifest.json", R"({"name":"no id"})");
  write_text(fx_.mods / "Inner" / "Deep" / "x.dll", "dll");
  testing::TempRoot outside;
  write_text(outside / "Thing.json", R"({"name":"Thing"})");
  fs::create_symlink(outside / "Thing.json", fx_.mods / "Linked.json");
  // Both entries are taken before any case runs. The cases then edit copies of them, so each shows
  // one change from a scanned entry.
  json thing = entry_named("Thing.json");
  json stub = entry_named("Stub");
  auto with = [](json entry, const std::string& key, const json& value) {
    entry[key] = value;
    return entry;
  };
  const std::string mods = fx_.mods.string();
  struct Case {
    std::string label;
    json entry;
    std::string error;
  } cases[] = {
      {"gone", with(thing, "path", mods + "/Gone.json"), "路径不存在: " + mods + "/Gone.json"},
      {"unknown action", with(thing, "action", "rename"), "未知操作: rename"},
      {"outside", with(thing, "path", (outside / "Thing.json").string()),
       "条目不在 MOD 目录内: " + (outside / "Thing.json").string()},
      {"a link", with(thing, "path", mods + "/Linked.json"), "条目不在 MOD 目录内: " + mods + "/Linked.json"},
      {"below an entry", with(stub, "path", mods + "/Inner/Deep"), "条目不在 MOD 目录内: " + mods + "/Inner/Deep"},
      {"another action", with(thing, "action", "delete_orphan"), "条目已改变，请重新扫描: " + mods + "/Thing.json"},
      {"target from the page is not used", with(thing, "target", (outside / "Thing.json").string()), ""},
      {"manifest.json there", stub, "manifest.json 已存在"},
  };
  // Cases run in order: the patch done by the target case is why thing no longer matches at the
  // end.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ojson r = adopt(c.entry);
    if (c.error.empty()) {
      EXPECT_EQ(r["success"], true) << r.dump();
      continue;
    }
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["error"], c.error);
    EXPECT_TRUE(r["mods"].is_null());
  }
  // The file outside the mods folders still has its original content.
  EXPECT_EQ(read_text(outside / "Thing.json"), R"({"name":"Thing"})") << "nothing outside was written";
  // The patched file is no longer what the page was shown.
  EXPECT_EQ(adopt(thing)["error"], "条目已改变，请重新扫描: " + mods + "/Thing.json");
  // The game path is checked first, so this error wins over the changed entry.
  state_.game_path.reset();
  EXPECT_EQ(adopt(thing)["error"], "Game path not set");
}

TEST_F(UnmanagedTest, TheEntryArgumentIsReadStrictly) {
  // An extra key and a null target are accepted; only missing or mistyped fields are rejected.
  json good = {{"name", "x"}, {"path", "/x"}, {"enabled", true}, {"is_folder", false},
               {"reason", "r"}, {"action", "flatten"}, {"target", nullptr}, {"extra", 1}};
  json no_path = good;
  no_path.erase("path");
  json bad_flag = good;
  bad_flag["enabled"] = "yes";
  struct Case {
    json entry;
    std::string detail;
  } cases[] = {
      {no_path, "missing field `path`"},
      {bad_flag, "invalid type: string \"yes\", expected a boolean"},
      {json::array(), "invalid type: sequence, expected struct UnmanagedEntry"},
  };
  for (const Case& c : cases) {
    Reply r = call("mods_adopt_unmanaged", {{"entry", c.entry}});
    EXPECT_FALSE(r.resolved);
    EXPECT_NE(r.value.get<std::string>().find(c.detail), std::string::npos) << r.value.dump();
  }
  // The strict read passes, and the entry then fails only because /x does not exist, which is
  // reported in a resolved reply.
  Reply ok = call("mods_adopt_unmanaged", {{"entry", good}});
  EXPECT_TRUE(ok.resolved);
  EXPECT_EQ(ok.value["error"], "路径不存在: /x");
}

}  // namespace
}  // namespace aslt
