#include "mods/folder_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

using testing::read_text;
using testing::TempRoot;
using testing::tree_listing;
using testing::write_text;
using Listing = std::vector<std::string>;

const char* kManifest = R"({"id":"pack","name":"Pack"})";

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
  int n = 0;
  for (const auto& c : cases) {
    fs::path dir = root / ("case" + std::to_string(n++));
    write_text(dir / c.file, c.content);
    EXPECT_EQ(dir_has_manifest(dir), c.expected) << c.file << " " << c.content;
  }
  fs::create_directories(root / "linked");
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

TEST(FindNestedModDir, SearchesChildrenFirstAndSixLevelsDeep) {
  TempRoot root;
  EXPECT_TRUE(find_nested_mod_dir(make_deep_wrapper(root / "six", 6), 0).has_value());
  EXPECT_FALSE(find_nested_mod_dir(make_deep_wrapper(root / "seven", 7), 0).has_value());

  // A mod deep in the first child loses against a mod that is a direct child further down the listing.
  write_text(root / "w" / "a" / "b" / "m.json", kManifest);
  write_text(root / "w" / "z" / "m.json", kManifest);
  EXPECT_EQ(find_nested_mod_dir(root / "w", 0), root / "w" / "z");
}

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

INSTANTIATE_TEST_SUITE_P(
    Layouts, UnwrapTest,
    ::testing::Values(
        UnwrapCase{"VersionedWrapper",
                   {{"Pack-1.0/Pack/manifest.json", kManifest}, {"Pack-1.0/readme.txt", "r"}},
                   {},
                   "Pack-1.0",
                   {"Pack/", "Pack/manifest.json", "Pack/readme.txt"}},
        UnwrapCase{"NameTaken",
                   {{"Pack-1.0/Pack/manifest.json", kManifest}, {"Pack/old.txt", "o"}},
                   {},
                   "Pack-1.0",
                   {"Pack-1/", "Pack-1/manifest.json", "Pack/", "Pack/old.txt"}},
        UnwrapCase{"TwoNamesTaken",
                   {{"Pack-1.0/Pack/manifest.json", kManifest}},
                   {"Pack", "Pack-1"},
                   "Pack-1.0",
                   {"Pack-1/", "Pack-2/", "Pack-2/manifest.json", "Pack/"}},
        UnwrapCase{"InnerNamedLikeWrapper",
                   {{"Pack/Pack/manifest.json", kManifest}, {"Pack/Pack/mod.dll", "d"}, {"Pack/readme.txt", "r"}},
                   {},
                   "Pack",
                   {"Pack/", "Pack/manifest.json", "Pack/mod.dll", "Pack/readme.txt"}},
        UnwrapCase{"SixLevelsDeep",
                   {{"W/1/2/3/4/5/Deep/manifest.json", kManifest}},
                   {},
                   "W",
                   {"Deep/", "Deep/manifest.json"}},
        UnwrapCase{"SevenLevelsDeepStays",
                   {{"W/1/2/3/4/5/6/Deep/manifest.json", kManifest}},
                   {},
                   "W",
                   {"W/", "W/1/", "W/1/2/", "W/1/2/3/", "W/1/2/3/4/", "W/1/2/3/4/5/", "W/1/2/3/4/5/6/",
                    "W/1/2/3/4/5/6/Deep/", "W/1/2/3/4/5/6/Deep/manifest.json"}},
        // The second mod keeps the wrapper: nothing of it is deleted.
        UnwrapCase{"TwoSiblingMods",
                   {{"W/A/manifest.json", kManifest}, {"W/B/manifest.json", kManifest}},
                   {},
                   "W",
                   {"A/", "A/manifest.json", "W/", "W/B/", "W/B/manifest.json"}},
        UnwrapCase{"TwoSiblingModsInWrapperOfTheSameName",
                   {{"A/A/manifest.json", kManifest}, {"A/B/manifest.json", kManifest}},
                   {},
                   "A",
                   {"A-1/", "A-1/manifest.json", "A/", "A/B/", "A/B/manifest.json"}},
        // A loose file whose name the mod already has stays behind and goes with the wrapper.
        UnwrapCase{"LooseFileClashes",
                   {{"W/Pack/manifest.json", kManifest}, {"W/Pack/readme.txt", "inner"}, {"W/readme.txt", "outer"}},
                   {},
                   "W",
                   {"Pack/", "Pack/manifest.json", "Pack/readme.txt"}},
        UnwrapCase{"AlreadyAMod",
                   {{"M/manifest.json", kManifest}, {"M/Sub/manifest.json", kManifest}},
                   {},
                   "M",
                   {"M/", "M/Sub/", "M/Sub/manifest.json", "M/manifest.json"}},
        UnwrapCase{"SidecarIsNoManifest",
                   {{"W/x.nexus.json", kManifest}, {"W/Pack/manifest.json", kManifest}},
                   {},
                   "W",
                   {"Pack/", "Pack/manifest.json", "Pack/x.nexus.json"}}),
    [](const auto& info) { return info.param.name; });

TEST(Unwrap, KeepsTheInnerFileContentWhenALooseFileClashes) {
  TempRoot root;
  write_text(root / "mods/W/Pack/manifest.json", kManifest);
  write_text(root / "mods/W/Pack/readme.txt", "inner");
  write_text(root / "mods/W/readme.txt", "outer");
  ASSERT_TRUE(unwrap_nested_folder(root / "mods/W").ok());
  EXPECT_EQ(read_text(root / "mods/Pack/readme.txt"), "inner");
}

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

  fs::remove(mods / "Pack-98");
  ASSERT_TRUE(unwrap_nested_folder(mods / "W").ok());
  EXPECT_TRUE(fs::exists(mods / "Pack-98/manifest.json"));
}

TEST(CopyDirRecursive, MergesReplacesAndSkipsLinks) {
  TempRoot root;
  write_text(root / "src/a.txt", "new");
  write_text(root / "src/sub/b.txt", "b");
  write_text(root / "outside/secret.txt", "s");
  fs::create_symlink(root / "outside", root / "src/dirlink");
  fs::create_symlink(root / "outside/secret.txt", root / "src/filelink");
  write_text(root / "dst/a.txt", "old");
  write_text(root / "dst/keep.txt", "k");
  ASSERT_TRUE(copy_dir_recursive(root / "src", root / "dst").ok());
  EXPECT_EQ(tree_listing(root / "dst"), (Listing{"a.txt", "keep.txt", "sub/", "sub/b.txt"}));
  EXPECT_EQ(read_text(root / "dst/a.txt"), "new");
}

TEST(CopyDirRecursive, NeverWritesThroughALinkInTheDestination) {
  TempRoot root;
  write_text(root / "src/sub/b.txt", "b");
  write_text(root / "src/f.txt", "f");
  write_text(root / "outside/f.txt", "untouched");
  fs::create_directories(root / "dst");
  fs::create_symlink(root / "outside", root / "dst/sub");
  fs::create_symlink(root / "outside/f.txt", root / "dst/f.txt");
  auto before = tree_listing(root / "outside");
  EXPECT_FALSE(copy_dir_recursive(root / "src", root / "dst").ok());
  EXPECT_EQ(tree_listing(root / "outside"), before);
  EXPECT_EQ(read_text(root / "outside/f.txt"), "untouched");
}

TEST(CopyDirRecursive, OntoItselfChangesNothingAndIntoItselfFails) {
  TempRoot root;
  write_text(root / "src/a.txt", "keep me");
  EXPECT_TRUE(copy_dir_recursive(root / "src", root / "src").ok());
  EXPECT_EQ(read_text(root / "src/a.txt"), "keep me");
  EXPECT_FALSE(copy_dir_recursive(root / "src", root / "src/inner").ok());
  EXPECT_EQ(tree_listing(root / "src"), (Listing{"a.txt"}));
}

TEST(CopyTree, FailsWhenTheDestinationCannotBeCreated) {
  TempRoot root;
  write_text(root / "src/a.txt", "a");
  write_text(root / "file", "not a folder");
  EXPECT_FALSE(copy_tree(root / "src", root / "file/dst").ok());
  EXPECT_FALSE(copy_tree(root / "missing", root / "dst").ok());
}

TEST(MovePathWithFallback, RenamesAndReportsOtherRenameErrorsAsTheyAre) {
  TempRoot root;
  write_text(root / "a/x.txt", "x");
  ASSERT_TRUE(move_path_with_fallback(root / "a", root / "b").ok());
  EXPECT_TRUE(fs::exists(root / "b/x.txt"));
  EXPECT_FALSE(fs::exists(root / "a"));

  // A non-empty folder in the way is not merged into.
  write_text(root / "c/y.txt", "y");
  auto st = move_path_with_fallback(root / "b", root / "c");
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(fs::exists(root / "b/x.txt"));
  EXPECT_EQ(tree_listing(root / "c"), (Listing{"y.txt"}));
}

TEST(MovePathWithFallback, CopiesAcrossFileSystems) {
  TempRoot root;
  std::error_code ec;
  fs::path other = "/dev/shm";
  struct stat a {}, b {};
  if (::stat(root.path().c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system to move across";
  fs::path target_dir = other / root.path().filename();
  fs::create_directories(target_dir);
  write_text(root / "file.txt", "file");
  write_text(root / "dir/sub/f.txt", "f");
  EXPECT_TRUE(move_path_with_fallback(root / "file.txt", target_dir / "file.txt").ok());
  EXPECT_TRUE(move_path_with_fallback(root / "dir", target_dir / "dir").ok());
  EXPECT_EQ(read_text(target_dir / "file.txt"), "file");
  EXPECT_EQ(read_text(target_dir / "dir/sub/f.txt"), "f");
  EXPECT_FALSE(fs::exists(root / "file.txt"));
  EXPECT_FALSE(fs::exists(root / "dir"));
  fs::remove_all(target_dir, ec);
}

}  // namespace
}  // namespace aslt
