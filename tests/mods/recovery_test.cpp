// What a start does with the leftovers of a run that was cut, and that the scan and the mods backup never count or
// carry the program's temporary files.
#include "mods/recovery.h"

#include <gtest/gtest.h>

#include "fakes/temp_tree.h"
#include "mods/backup.h"
#include "mods/restore.h"

namespace aslt {
namespace {

using testing::TempRoot;
using testing::tree_listing;
using testing::write_text;
using Listing = std::vector<std::string>;
constexpr auto file = testing::listed_file;

const std::string kManifest = R"({"id":"pack","name":"Pack"})";

class RecoveryTest : public ::testing::Test {
 protected:
  fs::path game() const { return root_ / "game"; }
  fs::path mods() const { return game() / "mods"; }
  fs::path disabled() const { return game() / "mods_disabled"; }
  ScanFolders folders() const { return ScanFolders{mods(), disabled(), mods() / "_disabled", {}, {}}; }
  TempRoot root_;
};

TEST_F(RecoveryTest, EveryKindOfLeftoverIsFinishedOrRemoved) {
  write_text(mods() / "Mod" / "manifest.json", kManifest);
  write_text(mods() / "Mod" / "a.dll", "a");
  write_text(disabled() / "Off" / "manifest.json", kManifest);
  const Listing before = tree_listing(game());
  // An installation cut before its merge, the copy of a move across file systems, a lifting cut after the wrapper
  // went aside (its name is free: it comes back) and one cut after the mod took the name (the rest goes).
  write_text(mods() / ".asltmm-install-a1b2c3" / "tree" / "Big" / "blob.bin", std::string(4096, 'b'));
  // An installation into a disabled mod, cut before its merge.
  write_text(disabled() / ".asltmm-install-d4e5f6" / "tree" / "Off" / "new.dll", "new");
  write_text(mods() / ".asltmm-move-x1y2z3" / "item" / "half.txt", "half");
  write_text(disabled() / ".asltmm-move-q1w2e3" / "item", "half");
  write_text(disabled() / ".asltmm-unwrap-u1v2w3" / "Wrap" / "Inner" / "manifest.json", kManifest);
  write_text(mods() / ".asltmm-unwrap-r1s2t3" / "Mod" / "readme.txt", "rest of the wrapper");
  // A restore cut while it staged its files beside their places.
  write_text(mods() / kRestoreMark, "");
  write_text(mods() / "Mod" / ".asltmm-restore-0-4242", std::string(2048, 'r'));
  write_text(mods() / "Mod" / "sub" / ".asltmm-restore-7-4242", "r");
  fs::create_directories(mods() / "Mod" / "sub");

  std::vector<std::string> lines;
  recover_mods_folders(folders(), [&](const std::string& l) { lines.push_back(l); });

  Listing expected = before;
  for (const std::string& e : {std::string("mods/Mod/sub/"), std::string("mods_disabled/Wrap/"),
                               std::string("mods_disabled/Wrap/Inner/"),
                               file("mods_disabled/Wrap/Inner/manifest.json", kManifest)})
    expected.push_back(e);  // the restore's folder stays (only its staged files go); the wrapper is back
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tree_listing(game()), expected);
  const std::vector<std::string> said = {
      "[mods] recovery: removed the unfinished installation \".asltmm-install-a1b2c3\"",
      "[mods] recovery: removed the unfinished installation \".asltmm-install-d4e5f6\"",
      "[mods] recovery: the cut lifting of \"Wrap\" was undone",
      "[mods] recovery: removed 2 files of a cut restore",
  };
  for (const std::string& line : said)
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << " in " << ::testing::PrintToString(lines);
}

TEST_F(RecoveryTest, TheScanAndTheBackupLeaveTheProgramsTemporaryFilesOut) {
  write_text(mods() / "Mod" / "manifest.json", kManifest);
  write_text(mods() / "Mod" / "a.dll", "aaaa");
  const uint64_t size = scan_mods_in(folders()).at(0).size;
  const Listing files = scan_mods_in(folders()).at(0).files;
  // What a restore, an update and an installation under way have beside and inside the mods.
  write_text(mods() / "Mod" / ".asltmm-restore-0-99", std::string(100000, 'r'));
  write_text(mods() / ".asltmm-backup" / "backup-1" / "Old" / "manifest.json", kManifest);
  write_text(mods() / ".asltmm-install-abc123" / "tree" / "New" / "manifest.json", kManifest);

  std::vector<ModInfo> scanned = scan_mods_in(folders());
  ASSERT_EQ(scanned.size(), 1u);
  EXPECT_EQ(scanned[0].size, size);
  EXPECT_EQ(scanned[0].files, files);

  const fs::path zip = root_ / "backup.zip";
  ASSERT_TRUE(write_mods_backup(mods(), zip).ok());
  const fs::path back = root_ / "restored";
  ASSERT_TRUE(restore_mods_backup(zip, back).ok());
  EXPECT_EQ(tree_listing(back), (Listing{"Mod/", file("Mod/a.dll", "aaaa"), file("Mod/manifest.json", kManifest)}));
}

}  // namespace
}  // namespace aslt
