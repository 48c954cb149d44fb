// The stage of an installation: its merge into the mods folder, which takes itself back whole when a move fails,
// and what a later start does with a stage that a run left behind.
#include "mods/install_stage.h"

#include <gtest/gtest.h>

#include "fakes/temp_tree.h"
#include "util/files.h"

namespace aslt {
namespace {

using testing::read_text;
using testing::TempRoot;
using testing::tree_listing;
using testing::write_text;
using Listing = std::vector<std::string>;
constexpr auto file = testing::listed_file;

class InstallStageTest : public ::testing::Test {
 protected:
  fs::path mods() const { return root_ / "mods"; }
  std::vector<std::string> lines;
  std::function<void(const std::string&)> log = [this](const std::string& l) { lines.push_back(l); };
  TempRoot root_;
};

TEST_F(InstallStageTest, MergesNewFoldersWholeAndReplacesFilesInFoldersThatAreThere) {
  write_text(mods() / "Old" / "keep.txt", "kept");
  write_text(mods() / "Old" / "a.dll", "old a");
  fs::path where;
  {
    Result<InstallStage> stage = InstallStage::create(mods());
    ASSERT_TRUE(stage.ok()) << stage.error();
    write_text(stage->tree() / "Old" / "a.dll", "new a");
    write_text(stage->tree() / "Old" / "sub" / "b.txt", "b");
    write_text(stage->tree() / "New" / "manifest.json", "{}");
    where = stage->path();
    ASSERT_TRUE(stage->merge().ok());
  }  // the stage folder goes with its object

  EXPECT_EQ(tree_listing(mods()), (Listing{"New/", file("New/manifest.json", "{}"), "Old/", file("Old/a.dll", "new a"),
                                          file("Old/keep.txt", "kept"), "Old/sub/", file("Old/sub/b.txt", "b")}));
  EXPECT_FALSE(fs::exists(where));
}

// A move that fails part way: everything moved before it goes back, a replaced file comes back byte for byte.
TEST_F(InstallStageTest, AFailedMergeLeavesTheModsFolderAsItWas) {
  struct Case {
    const char* name;
    std::string in_the_way;  // a file where the stage has a folder, or a folder where it has a file
    bool folder;
  } cases[] = {
      {"a file where a folder goes", "Zed", false},
      {"a folder where a file goes", "Mid/readme.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(mods());
    write_text(mods() / "Mid" / "a.dll", "old a");
    if (c.folder)
      write_text(mods() / c.in_the_way / "x", "x");
    else
      write_text(mods() / c.in_the_way, "a file");
    const Listing before = tree_listing(mods());
    Result<InstallStage> stage = InstallStage::create(mods());
    ASSERT_TRUE(stage.ok());
    write_text(stage->tree() / "Alpha" / "manifest.json", "{}");  // moved first, whole
    write_text(stage->tree() / "Mid" / "a.dll", "new a");          // replaces a file
    write_text(stage->tree() / "Mid" / "readme.txt", "r");
    write_text(stage->tree() / "Zed" / "manifest.json", "{}");

    EXPECT_FALSE(stage->merge().ok());
    EXPECT_FALSE(install_stage_merging(stage->path()));
    EXPECT_EQ(tree_listing(mods(), path_text(stage->path().filename())), before);
  }
}

TEST_F(InstallStageTest, AStageLeftBehindIsMergedWhenItsMergeHadBegunElseDeleted) {
  write_text(mods() / "Mod" / "a.dll", "old");
  // A merge cut after its first move: the mark is there, New is in place, Mod's file is still staged.
  fs::path cut = mods() / ".asltmm-install-cut001";
  write_text(cut / "merging", "");
  write_text(cut / "tree" / "Mod" / "a.dll", "new");
  write_text(mods() / "New" / "manifest.json", "{}");
  fs::path unfinished = mods() / ".asltmm-install-half01";
  write_text(unfinished / "tree" / "Half" / "manifest.json", "{}");

  EXPECT_TRUE(recover_install_stage(mods(), cut, log));
  EXPECT_FALSE(recover_install_stage(mods(), unfinished, log));

  EXPECT_EQ(tree_listing(mods()), (Listing{"Mod/", file("Mod/a.dll", "new"), "New/", file("New/manifest.json", "{}")}));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[mods] recovery: finished the cut installation \".asltmm-install-cut001\"");
  EXPECT_EQ(lines[1], "[mods] recovery: removed the unfinished installation \".asltmm-install-half01\"");
}

}  // namespace
}  // namespace aslt
