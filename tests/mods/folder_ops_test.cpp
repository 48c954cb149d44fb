/*
 * Tests folder-name cleaning, manifest detection, the nested-mod search and unwrapping on
 * throwaway temp trees. The unwrap cases compare the whole mods folder afterwards, so any stray
 * file or folder shows up.
 */
#include "mods/folder_ops.h"

#include <gtest/gtest.h>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

using testing::read_text;
using testing::TempRoot;
using testing::tree_listing;
using testing::write_text;
using Listing = std::vector<std::string>;
// Builds a listing entry for a file with the given content, in the form tree_listing produces.
constexpr auto file = testing::listed_file;

const char* kManifest = R"({"id":"pack","name":"Pack"})";

// White space, Unicode white space included, becomes "_". Other punctuation and non-ASCII letters
// are dropped, and so are slashes, which leaves one name component. An empty result becomes
// "imported_mod".
TEST(SanitizeFolderName, KeepsSafeCharactersAndTurnsWhiteSpaceIntoUnderscores) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"My Mod!", "My_Mod"},
      {"a b\tc", "a_b_c"},
      {"中文名称", "imported_mod"},
      {"", "imported_mod"},
      {"v1.2-beta_3", "v1.2-beta_3"},
      {"a\xC2\xA0" "b\xE3\x80\x80" "c", "a_b_c"},  // no-break space and ideographic space are white space
      {"../x/y", "..xy"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_folder_name(c.in), c.out) << c.in;
}

// Any .json file counts, with the extension matched in any case and a UTF-8 BOM allowed. A name
// ending in .nexus.json does not count, and "id" and "name" must both be strings.
TEST(DirHasManifest, NeedsTextIdAndNameInAJsonFileThatIsNoSidecar) {
  TempRoot root;
  struct Case {
    std::string file, content;
    bool expected;
  } cases[] = {
      {"mod.json", kManifest, true},
      {"MOD.JSON", kManifest, true},
      {"mod.json", "\xEF\xBB\xBF" + std::string(kManifest), true},
      {"x.nexus.json", kManifest, false},
      {"mod.json", R"({"id":5,"name":"Pack"})", false},
      {"mod.json", R"({"id":"pack"})", false},
      {"mod.json", "not json", false},
      {"mod.txt", kManifest, false},
  };
  // Each case gets its own folder, so files from earlier cases cannot make a later one pass.
  int n = 0;
  for (const auto& c : cases) {
    fs::path dir = root / ("case" + std::to_string(n++));
    write_text(dir / c.file, c.content);
    EXPECT_EQ(dir_has_manifest(dir), c.expected) << c.file << " " << c.content;
  }
  fs::create_directories(root / "linked");
  // The link points at a valid manifest, yet it is refused because it is not a regular file.
  fs::create_symlink(root / "case0" / "mod.json", root / "linked" / "mod.json");
  EXPECT_FALSE(dir_has_manifest(root / "linked")) << "a link is not a regular file";
  EXPECT_FALSE(dir_has_manifest(root / "missing"));
}

// A wrapper holding its mod `levels` folders below it (levels 1 = a direct child).
fs::path make_deep_wrapper(const fs::path& mods, int levels) {
  fs::path dir = mods / "W";
  for (int i = 1; i < levels; ++i) dir /= "L" + std::to_string(i);
  dir /= "Deep";
  write_text(dir / "manifest.json", kManifest);
  return mods / "W";
}

// Six levels down is found and seven is not. The search goes level by level, so the direct child z
// beats a/b even though a comes first in the listing.
TEST(FindNestedModDir, SearchesChildrenFirstAndSixLevelsDeep) {
  TempRoot root;
  EXPECT_TRUE(find_nested_mod_dir(make_deep_wrapper(root / "six", 6), 0).has_value());
  EXPECT_FALSE(find_nested_mod_dir(make_deep_wrapper(root / "seven", 7), 0).has_value());

  // A mod deep in the first child loses against a mod that is a direct child further down the listing.
  write_text(root / "w" / "a" / "b" / "m.json", kManifest);
  write_text(root / "w" / "z" / "m.json", kManifest);
  EXPECT_EQ(find_nested_mod_dir(root / "w", 0), root / "w" / "z");
}

// One layout: files and empty folders to create under mods, the wrapper to unwrap, and the full
// listing expected afterwards.
struct UnwrapCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // relative to mods
  std::vector<std::string> dirs;                            // extra empty folders
  std::string wrapper;
  Listing expected;  // the whole mods folder afterwards
};

class UnwrapTest : public ::testing::TestWithParam<UnwrapCase> {};

TEST_P(UnwrapTest, LeavesTheExpectedTree) {
  const auto& c = GetParam();
  TempRoot root;
  fs::path mods = root / "mods";
  fs::create_directories(mods);
  for (const auto& [rel, content] : c.files) write_text(mods / rel, content);
  for (const auto& rel : c.dirs) fs::create_directories(mods / rel);
  ASSERT_TRUE(unwrap_nested_folder(mods / c.wrapper).ok());
  EXPECT_EQ(tree_listing(mods), c.expected);
}

// The mod moves out to the wrapper's place under its own name, or name-1, name-2 and so on when
// that name is taken. Loose files go into the mod. A wrapper that is itself a mod, or that still
// holds a second mod, is left in place.
INSTANTIATE_TEST_SUITE_P(
    Layouts, UnwrapTest,
    ::testing::Values(
        UnwrapCase{"VersionedWrapper",
                   {{"Pack-1.0/Pack/manifest.json", kManifest}, {"Pack-1.0/readme.txt", "r"}},
                   {},
                   "Pack-1.0",
                   {"Pack/", file("Pack/manifest.json", kManifest), file("Pack/readme.txt", "r")}},
        UnwrapCase{"NameTaken",
                   {{"Pack-1.0/Pack/manifest.json", kManifest}, {"Pack/old.txt", "o"}},
                   {},
                   "Pack-1.0",
                   {"Pack-1/", file("Pack-1/manifest.json", kManifest), "Pack/", file("Pack/old.txt", "o")}},
        UnwrapCase{"TwoNamesTaken",
                   {{"Pack-1.0/Pack/manifest.json", kManifest}},
                   {"Pack", "Pack-1"},
                   "Pack-1.0",
                   {"Pack-1/", "Pack-2/", file("Pack-2/manifest.json", kManifest), "Pack/"}},
        UnwrapCase{"InnerNamedLikeWrapper",
                   {{"Pack/Pack/manifest.json", kManifest}, {"Pack/Pack/mod.dll", "d"}, {"Pack/readme.txt", "r"}},
                   {},
                   "Pack",
                   {"Pack/", file("Pack/manifest.json", kManifest), file("Pack/mod.dll", "d"), file("Pack/readme.txt", "r")}},
        UnwrapCase{"SixLevelsDeep",
                   {{"W/1/2/3/4/5/Deep/manifest.json", kManifest}},
                   {},
                   "W",
                   {"Deep/", file("Deep/manifest.json", kManifest)}},
        UnwrapCase{"SevenLevelsDeepStays",
                   {{"W/1/2/3/4/5/6/Deep/manifest.json", kManifest}},
                   {},
                   "W",
                   {"W/", "W/1/", "W/1/2/", "W/1/2/3/", "W/1/2/3/4/", "W/1/2/3/4/5/", "W/1/2/3/4/5/6/",
                    "W/1/2/3/4/5/6/Deep/", file("W/1/2/3/4/5/6/Deep/manifest.json", kManifest)}},
        // The second mod keeps the wrapper: nothing of it is deleted.
        UnwrapCase{"TwoSiblingMods",
                   {{"W/A/manifest.json", kManifest}, {"W/B/manifest.json", kManifest}},
                   {},
                   "W",
                   {"A/", file("A/manifest.json", kManifest), "W/", "W/B/", file("W/B/manifest.json", kManifest)}},
        UnwrapCase{"TwoSiblingModsInWrapperOfTheSameName",
                   {{"A/A/manifest.json", kManifest}, {"A/B/manifest.json", kManifest}},
                   {},
                   "A",
                   {"A-1/", file("A-1/manifest.json", kManifest), "A/", "A/B/", file("A/B/manifest.json", kManifest)}},
        // A loose file whose name the mod already has stays behind and goes with the wrapper.
        UnwrapCase{"LooseFileClashes",
                   {{"W/Pack/manifest.json", kManifest}, {"W/Pack/readme.txt", "inner"}, {"W/readme.txt", "outer"}},
                   {},
                   "W",
                   {"Pack/", file("Pack/manifest.json", kManifest), file("Pack/readme.txt", "inner")}},
        UnwrapCase{"AlreadyAMod",
                   {{"M/manifest.json", kManifest}, {"M/Sub/manifest.json", kManifest}},
                   {},
                   "M",
                   {"M/", "M/Sub/", file("M/Sub/manifest.json", kManifest), file("M/manifest.json", kManifest)}},
        UnwrapCase{"SidecarIsNoManifest",
                   {{"W/x.nexus.json", kManifest}, {"W/Pack/manifest.json", kManifest}},
                   {},
                   "W",
                   {"Pack/", file("Pack/manifest.json", kManifest), file("Pack/x.nexus.json", kManifest)}}),
    [](const auto& info) { return info.param.name; });

// The listing only shows that a readme exists; this checks that it holds the inner text and that
// the outer one was dropped.
TEST(Unwrap, KeepsTheInnerFileContentWhenALooseFileClashes) {
  TempRoot root;
  write_text(root / "mods/W/Pack/manifest.json", kManifest);
  write_text(root / "mods/W/Pack/readme.txt", "inner");
  write_text(root / "mods/W/readme.txt", "outer");
  ASSERT_TRUE(unwrap_nested_folder(root / "mods/W").ok());
  EXPECT_EQ(read_text(root / "mods/Pack/readme.txt"), "inner");
}

// Pack and Pack-1 through Pack-98 are all taken: 99 candidates, all in use. The unwrap must fail
// without moving anything, the loose file included.
TEST(Unwrap, FailsAndChangesNothingWhenEveryNameIsTaken) {
  TempRoot root;
  fs::path mods = root / "mods";
  write_text(mods / "W/Pack/manifest.json", kManifest);
  write_text(mods / "W/loose.txt", "l");
  fs::create_directories(mods / "Pack");
  for (int i = 1; i <= 98; ++i) fs::create_directories(mods / ("Pack-" + std::to_string(i)));
  auto before = tree_listing(mods);
  auto st = unwrap_nested_folder(mods / "W");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "无法找到可用的目标名");
  EXPECT_EQ(tree_listing(mods), before);

  // Freeing only the last candidate shows the search reaches Pack-98 and goes no further.
  fs::remove(mods / "Pack-98");
  ASSERT_TRUE(unwrap_nested_folder(mods / "W").ok());
  EXPECT_TRUE(fs::exists(mods / "Pack-98/manifest.json"));
}

}  // namespace
}  // namespace aslt
