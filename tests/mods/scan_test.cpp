// The scan: folders, the old disabled folder, Workshop items and their state, and the display order.
#include <gtest/gtest.h>

#include "config/steam.h"
#include "fakes/steam_fixture.h"
#include "mods/folders.h"
#include "mods/scan.h"
#include "mods/settings_save.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using fakes::manifest_text;
using fakes::write_text;

// Only name, enabled and instance_key are set, and the key is what identifies each mod after
// sorting.
ModInfo named(std::optional<std::string> name, bool enabled, std::string key = "") {
  ModInfo m;
  m.name = std::move(name);
  m.enabled = enabled;
  m.instance_key = std::move(key);
  return m;
}

std::vector<std::string> keys(const std::vector<ModInfo>& mods) {
  std::vector<std::string> out;
  for (const ModInfo& m : mods) out.push_back(m.instance_key);
  return out;
}

// sort_mods puts enabled mods first, then orders by the fully lower-cased name, and keeps input
// order for equal names: {B, b, a} gives a, B, b. A missing name sorts as the empty string, so
// before "a".
TEST(SortMods, EnabledFirstThenUnicodeLowerCasedName) {
  struct Case {
    const char* what;
    std::vector<ModInfo> in;
    // instance_key values, which stay unique while names repeat.
    std::vector<std::string> expected;  // instance keys in the sorted order
  };
  const Case cases[] = {
      {"enabled before disabled", {named("b", true, "b"), named("A", false, "A"), named("a", true, "a")},
       {"a", "b", "A"}},
      {"case alone keeps scan order", {named("B", true, "B"), named("b", true, "b"), named("a", true, "a")},
       {"a", "B", "b"}},
      {"case alone keeps scan order, reversed", {named("b", true, "b"), named("B", true, "B")}, {"b", "B"}},
      {"absent name counts as empty", {named("a", true, "a"), named(std::nullopt, true, "none")}, {"none", "a"}},
      // Full lower-casing: the dotted capital I becomes i and a combining dot, so it sorts after a plain i.
      {"dotted capital I", {named("\u0130", true, "I-dot"), named("i", true, "i")}, {"i", "I-dot"}},
      // A final capital sigma becomes the final form, which comes before the medial one.
      {"final sigma", {named("\u03B1\u03C3", true, "medial"), named("\u0391\u03A3", true, "final")},
       {"final", "medial"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // sort_mods works in place, so each case sorts its own copy.
    std::vector<ModInfo> mods = c.in;
    sort_mods(mods);
    EXPECT_EQ(keys(mods), c.expected);
  }
}

// find_mod_by_instance_key compares keys byte for byte, so "/g/mods/A" does not match "/g/mods/a"
// and a trailing slash matches nothing. It returns a pointer into the vector, or nullptr when
// nothing matches.
TEST(FindModByInstanceKey, ExactBytesOnly) {
  std::vector<ModInfo> mods = {named("a", true, "/g/mods/A"), named("b", true, "/g/mods/a")};
  ASSERT_NE(find_mod_by_instance_key(mods, "/g/mods/a"), nullptr);
  EXPECT_EQ(find_mod_by_instance_key(mods, "/g/mods/a")->name, "b");
  EXPECT_EQ(find_mod_by_instance_key(mods, "/g/mods/a/"), nullptr);
}

// An item is enabled unless the first mod_list entry with its id and the integer source 2 has
// is_enabled false. Source 1, 2.0 or "2" does not count, nor does a mod_list that is not an array.
// In these cases, a missing or non-boolean is_enabled leaves the item enabled. Non-object entries
// are passed over, and later matching entries do not override the first.
TEST(WorkshopEnabled, FirstSourceTwoEntryDecides) {
  struct Case {
    const char* settings;
    bool enabled;
  };
  const Case cases[] = {
      {R"({})", true},
      {R"([])", true},
      {R"({"mod_settings":null})", true},
      {R"({"mod_settings":{"mod_list":{}}})", true},
      {R"({"mod_settings":{"mod_list":[{"id":"X","source":1,"is_enabled":false}]}})", true},
      {R"({"mod_settings":{"mod_list":[{"id":"X","source":2,"is_enabled":false}]}})", false},
      {R"({"mod_settings":{"mod_list":[{"id":"X","source":2.0,"is_enabled":false}]}})", true},
      {R"({"mod_settings":{"mod_list":[{"id":"X","source":"2","is_enabled":false}]}})", true},
      {R"({"mod_settings":{"mod_list":[{"id":"X","source":2,"is_enabled":"no"}]}})", true},
      {R"({"mod_settings":{"mod_list":[{"id":"X","source":2}]}})", true},
      {R"({"mod_settings":{"mod_list":[{"id":"Y","source":2,"is_enabled":false}]}})", true},
      {R"({"mod_settings":{"mod_list":[3,{"id":"X","source":2,"is_enabled":false},
           {"id":"X","source":2,"is_enabled":true}]}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(workshop_item_enabled(json::parse(c.settings), "X"), c.enabled);
  }
}

class Scan : public ::testing::Test {
 protected:
  fakes::SteamFixture fx;
};

// Without a mods folder the scan returns nothing and does not create mods_disabled, which it does
// create when mods exists.
TEST_F(Scan, NoModsFolderGivesNothingAndCreatesNothing) {
  fs::remove_all(fx.mods);
  EXPECT_TRUE(scan_mods(fx.game_path()).empty());
  EXPECT_FALSE(fs::exists(fx.mods_disabled));
}

// The expected order is enabled first, then by lower-cased name: "alpha", "solo mod", "workshop
// inner", "workshop on", then "beta", "workshop off". The folder without a manifest is not listed,
// and neither is item 444 once it holds a second folder, Two.
TEST_F(Scan, ListsAllFoldersWithTheirState) {
  fx.folder_mod(fx.mods, "Alpha", "alpha", "Alpha");
  fx.file_mod(fx.mods, "Solo", "solo", "solo mod", {".dll"});
  fx.folder_mod(fx.mods_disabled, "Beta", "beta", "Beta");
  fx.folder_mod(fx.mods, "NoManifest", "x", "x");
  fs::remove(fx.mods / "NoManifest" / "manifest.json");
  fx.workshop_item(fx.workshop, "111", "ws-on", "Workshop On");
  fx.workshop_item(fx.workshop, "222", "ws-off", "Workshop Off");
  fx.workshop_item(fx.workshop, "333", "ws-inner", "Workshop Inner", "Inner");
  fx.workshop_item(fx.workshop, "444", "ws-two", "Workshop Two", "One");
  write_text(fx.workshop / "444" / "Two" / "x.txt", "x");
  // ws-off has a source-2 entry with is_enabled false, so it is listed as disabled. ws-on's entry
  // has source 1, so it stays enabled.
  write_text(fx.settings_save, R"({"mod_settings":{"mod_list":[{"id":"ws-off","source":2,"is_enabled":false},
      {"id":"ws-on","source":1,"is_enabled":false}]}})");

  std::vector<ModInfo> mods = scan_mods(fx.game_path());
  std::vector<std::string> names;
  for (const ModInfo& m : mods) names.push_back(*m.name + (m.enabled ? "+" : "-"));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha+", "solo mod+", "Workshop Inner+", "Workshop On+", "Beta-",
                                             "Workshop Off-"}));
  EXPECT_TRUE(fs::is_directory(fx.mods_disabled));

  const ModInfo* beta = find_mod_by_instance_key(mods, (fx.mods_disabled / "Beta").string());
  ASSERT_NE(beta, nullptr);
  EXPECT_FALSE(beta->is_workshop);
  EXPECT_FALSE(beta->workshop_id);

  // Index 2 holds "Workshop Inner" under the sort order above.
  const ModInfo& inner = mods[2];
  EXPECT_TRUE(inner.is_workshop);
  EXPECT_EQ(inner.workshop_id, "333");
  // For a Workshop item, folder_name is the item number, while instance_key and files come from
  // the inner folder that holds the mod.
  EXPECT_EQ(inner.folder_name, "333");
  EXPECT_EQ(inner.instance_key, (fx.workshop / "333" / "Inner").string());
  EXPECT_EQ(inner.files, (std::vector<std::string>{"mod.json", "ws-inner.pck"}));
  EXPECT_TRUE(inner.has_pck);
}

// Each folder mod i holds i bytes in data.bin and 2i bytes in sub/more.bin, so its size must be
// the manifest + 3i. For M5 that is the manifest + 15, and a size from another folder would break
// the equation.
TEST_F(Scan, EveryFolderModGetsItsOwnSize) {
  // Enough folders for the sizes to be summed by several threads.
  for (int i = 0; i < 300; ++i)
    fx.folder_mod(i % 2 ? fx.mods : fx.mods_disabled, "M" + std::to_string(i), "m" + std::to_string(i), "M",
                  {{"data.bin", std::string(i, 'x')}, {"sub/more.bin", std::string(2 * i, 'y')}});
  std::vector<ModInfo> mods = scan_mods(fx.game_path());
  ASSERT_EQ(mods.size(), 300u);
  for (const ModInfo& m : mods) {
    // folder_name is "M" followed by i, so dropping the first character gives back i.
    int i = std::stoi(m.folder_name.substr(1));
    uint64_t manifest = fs::file_size(fs::path(m.path) / "manifest.json");
    EXPECT_EQ(m.size, manifest + 3 * i) << m.folder_name;
  }
}

// A scan moves each entry of the old disabled folder into mods_disabled and removes the old folder
// once it is empty. The second scan then finds A there as disabled.
TEST_F(Scan, OldDisabledFolderIsEmptiedWhereNamesAreFree) {
  fx.folder_mod(fx.legacy_disabled, "A", "a", "A");
  EXPECT_EQ(scan_mods(fx.game_path()).size(), 1u);
  EXPECT_TRUE(fs::exists(fx.mods_disabled / "A" / "manifest.json"));
  EXPECT_FALSE(fs::exists(fx.legacy_disabled));
  std::vector<ModInfo> mods = scan_mods(fx.game_path());
  ASSERT_EQ(mods.size(), 1u);
  EXPECT_FALSE(mods[0].enabled);
  EXPECT_EQ(mods[0].instance_key, (fx.mods_disabled / "A").string());
}

// A link in place of the old disabled folder is neither moved nor removed, and neither is the
// folder it points to.
TEST_F(Scan, OldDisabledFolderThatIsALinkIsLeftAlone) {
  fx.folder_mod(fx.home / "elsewhere", "A", "a", "A");
  fs::create_directory_symlink(fx.home / "elsewhere", fx.legacy_disabled);
  scan_mods(fx.game_path());
  EXPECT_TRUE(fs::exists(fx.home / "elsewhere" / "A" / "manifest.json"));
  EXPECT_TRUE(fs::is_symlink(fx.legacy_disabled));
}

// Where mods_disabled already has A, the old A stays where it is, while B, whose name is free, is
// moved.
TEST_F(Scan, OldDisabledEntryStaysWhenItsNameIsTaken) {
  fx.folder_mod(fx.legacy_disabled, "A", "old", "Old A");
  fx.folder_mod(fx.legacy_disabled, "B", "b", "B");
  fx.folder_mod(fx.mods_disabled, "A", "new", "New A");
  std::vector<ModInfo> mods = scan_mods(fx.game_path());
  EXPECT_TRUE(fs::exists(fx.legacy_disabled / "A" / "manifest.json"));
  EXPECT_TRUE(fs::exists(fx.mods_disabled / "B"));
  ASSERT_EQ(mods.size(), 2u);  // the old A is not listed: "_disabled" is skipped in mods
  // Both are disabled and sorted by name, "B" before "New A".
  EXPECT_EQ(mods[0].id, "b");
  EXPECT_EQ(mods[1].id, "new");
}

// unique_existing_dirs drops missing paths and any path that is the same directory as an earlier
// one (the link "alias" and the repeat), and keeps the order and spelling in which paths are first
// seen.
TEST_F(Scan, OneFolderReachedTwiceIsScannedOnce) {
  fx.workshop_item(fx.workshop, "111", "ws", "Workshop");
  fs::create_directory_symlink(fx.workshop, fx.home / "alias");
  std::vector<fs::path> dirs = unique_existing_dirs(
      {fx.workshop, fx.home / "alias", fx.home / "missing", fx.other_workshop, fx.workshop});
  EXPECT_EQ(dirs, (std::vector<fs::path>{fx.workshop, fx.other_workshop}));

  ScanFolders folders = scan_folders_for(fx.game_path());
  folders.workshop.push_back(fx.home / "alias");
  folders.workshop = unique_existing_dirs(folders.workshop);
  // Even with the alias added back through the same filter, the one Workshop item is scanned once.
  EXPECT_EQ(scan_mods_in(folders).size(), 1u);
}

TEST_F(Scan, SteamFolderAndItsLibrariesGiveTheWorkshopFolders) {
  // ~/.steam/steam links to the Steam folder, which is also the first library: its folder is taken once.
  std::vector<fs::path> dirs = find_workshop_content_dirs(steam_install_dir());
  ASSERT_EQ(dirs.size(), 2u);
  // equivalent rather than equal, because the folder may be reached through the ~/.steam/steam
  // link.
  EXPECT_TRUE(fs::equivalent(dirs[0], fx.workshop));
  EXPECT_EQ(dirs[1], fx.other_workshop);
  // Without a Steam folder there are no Workshop folders.
  EXPECT_TRUE(find_workshop_content_dirs(std::nullopt).empty());
  // A trailing slash on the game path still leads to the same Workshop folder.
  EXPECT_EQ(game_relative_workshop_dir(fx.game_path() + "/"), fx.workshop);
}

}  // namespace
}  // namespace aslt
