// An update's swap of versions, stopped by SIGKILL at each of its steps in a copy of this process, and the next
// start's recovery: every mod is then byte for byte its old or its new version, and nothing of the program's is
// left beside the mods.
#include "mods/update_swap.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fakes/temp_tree.h"
#include "mods/manifest.h"
#include "mods/recovery.h"
#include "util/tree_copy.h"

namespace aslt {
namespace {

using testing::run_tool;
using testing::TempRoot;
using testing::tree_listing;
using testing::write_text;
using Listing = std::vector<std::string>;
using Files = std::vector<std::pair<std::string, std::string>>;

// Builds manifest text whose id and name are both the given id; the parts are joined without
// escaping, so the ids and versions used here hold no quotes or backslashes.
std::string manifest(const std::string& id, const std::string& version) {
  return R"({"id":")" + id + R"(","name":")" + id + R"(","version":")" + version + R"("})";
}

// The move step handed to every swap, in this process and in the forked one, so the whole run and
// the killed run move files the same way.
const MoveFn kMove = [](const fs::path& from, const fs::path& to) { return move_path_with_fallback(from, to); };

class UpdateSwapTest : public ::testing::Test {
 protected:
  fs::path game() const { return root_ / "game"; }
  fs::path mods() const { return game() / "mods"; }
  // Recovery in these tests is pointed at the mods folder, the game's mods_disabled, the _disabled
  // folder inside mods and two empty members.
  ScanFolders folders() const { return ScanFolders{mods(), game() / "mods_disabled", mods() / "_disabled", {}, {}}; }

  // The game as every case starts: the folder mod Foo (bound), the single-file mod Solo (bound) and a bystander.
  void lay_out_game() {
    // Clears the previous run first, since each case lays out the game twice and leftover
    // journals, backups or new files would enter the next listing.
    fs::remove_all(game());
    write_text(mods() / "Foo" / "manifest.json", manifest("Foo", "1.0"));
    write_text(mods() / "Foo" / "data.txt", "old data");
    // Foo and Solo carry their link files, inside the folder and beside the files, so the listings
    // also compare what is left of them.
    write_text(mods() / "Foo" / ".asltmm.nexus", R"({"domain":"ashenlattice","modId":47})");
    write_text(mods() / "Solo.json", manifest("Solo", "1.0"));
    write_text(mods() / "Solo.pck", "old pck");
    write_text(mods() / "Solo.dll", "old dll");
    write_text(mods() / "Solo.nexus.meta", R"({"domain":"ashenlattice","modId":48})");
    write_text(mods() / "Other" / "manifest.json", manifest("Other", "1.0"));
    fs::create_directories(game() / "mods_disabled");
  }

  // Stages the files under zip-<name> and zips from inside that folder so entries are relative; if
  // the staging folder already exists, the earlier archive is returned and the new file list is
  // ignored.
  fs::path zip_of(const std::string& name, const Files& files) {
    fs::path stage = root_ / ("zip-" + name);
    if (fs::exists(stage)) return root_ / name;
    for (const auto& [rel, content] : files) write_text(stage / rel, content);
    EXPECT_EQ(run_tool({"zip", "-q", "-r", (root_ / name).string(), "."}, stage), 0);
    return root_ / name;
  }

  // When the manifest cannot be read, the test is marked failed but a default ModInfo is returned
  // so the caller still runs.
  ModInfo copy_named(const std::string& entry) {
    std::optional<ModInfo> mod = read_mod_manifest(mods() / entry, entry, true);
    EXPECT_TRUE(mod) << entry;
    return mod.value_or(ModInfo{});
  }

  Result<std::vector<std::string>> swap(const std::string& entry, const fs::path& archive) {
    return swap_in_update(copy_named(entry), archive, mods(), 1700000000123, kMove, [](const std::string&) {});
  }

  // The swap in a copy of this process that the stop point ends; true when it ended there.
  bool swap_killed_at(const std::string& point, const std::string& entry, const fs::path& archive) {
    // The mod is read in the parent before the fork, so the child only runs the swap.
    ModInfo copy = copy_named(entry);
    // The child sets the stop point and swaps; if it returns instead of being killed, it leaves
    // with _exit, so it never goes back into the test body or runs the fixture's cleanup on the
    // shared tree.
    pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("ASLTMM_TEST_STOP_AT", point.c_str(), 1);
      Result<std::vector<std::string>> done =
          swap_in_update(copy, archive, mods(), 1700000000123, kMove, [](const std::string&) {});
      ::_exit(done ? 0 : 3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only death by SIGKILL counts: exit codes 0 and 3 both mean the stop point was never reached.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  TempRoot root_;
};

// One row per kill: the stop point, the entry of the mod, the archive, and which listing recovery
// must end in.
struct StopCase {
  const char* point;
  const char* copy;     // the entry of the copy being updated
  bool good_archive;    // else the download holds no mod
  bool expect_new;
};

TEST_F(UpdateSwapTest, AKillAtAnyStepLeavesEachModItsOldOrItsNewVersion) {
  const fs::path good = zip_of("good.zip", {{"Foo/manifest.json", manifest("Foo", "2.0")},
                                            {"Foo/data.txt", "new data"},
                                            {"FooAddon/manifest.json", manifest("FooAddon", "2.0")},
                                            {"Solo/Solo.json", manifest("Solo", "2.0")},
                                            {"Solo/Solo.pck", "new pck"}});
  // No manifest anywhere, so every swap with this archive fails.
  const fs::path loose = zip_of("loose.zip", {{"readme.txt", "no manifest"}, {"textures/a.png", "png"}});
  // For Foo with the good archive, kills up to update-staged end in the old version and kills from
  // install-merge-marked on end in the new one; with the loose archive every row ends old.
  const StopCase cases[] = {
      {"update-journal-written", "Foo", true, false},
      {"update-old-moved", "Foo", true, false},
      {"update-staged", "Foo", true, false},
      {"install-merge-marked", "Foo", true, true},
      {"install-merge-partial", "Foo", true, true},
      {"install-merged", "Foo", true, true},
      {"update-backup-done", "Foo", true, true},
      {"update-old-partial", "Solo.json", true, false},
      {"update-staged", "Solo.json", true, false},
      {"install-merge-partial", "Solo.json", true, true},
      {"update-backup-done", "Solo.json", true, true},
      {"update-staged", "Foo", false, false},
      {"update-restoring", "Foo", false, false},
      {"update-restoring", "Solo.json", false, false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(std::string(c.point) + " " + c.copy + (c.good_archive ? "" : " (no mod)"));
    const fs::path& archive = c.good_archive ? good : loose;
    lay_out_game();
    // A reference run on a fresh layout gives both listings: old_version before it and new_version
    // after it, the latter used only when expect_new is set.
    const Listing old_version = tree_listing(game());
    Result<std::vector<std::string>> whole = swap(c.copy, archive);
    // The whole swap succeeds exactly when the archive is the good one.
    ASSERT_EQ(whole.ok(), c.good_archive) << (whole.ok() ? "" : whole.error());
    const Listing new_version = tree_listing(game());

    lay_out_game();
    ASSERT_TRUE(swap_killed_at(c.point, c.copy, archive)) << "the step was not reached";
    std::vector<std::string> lines;
    recover_mods_folders(folders(), [&](const std::string& l) { lines.push_back(l); });
    // The recovered tree must equal one whole listing, not a mixture of the two.
    EXPECT_EQ(tree_listing(game()), c.expect_new ? new_version : old_version);
    EXPECT_FALSE(lines.empty()) << "the recovery says what it did";
  }
}

TEST_F(UpdateSwapTest, ADownloadWithoutAModIsAFailureThatKeepsTheOldVersion) {
  const fs::path loose = zip_of("loose.zip", {{"readme.txt", "no manifest"}, {"textures/a.png", "png"}});
  // A Foo folder with files but no manifest, so a folder named like the mod is not enough.
  const fs::path empty_tree = zip_of("tree.zip", {{"Foo/textures/a.png", "png"}, {"Foo/docs/readme.txt", "r"}});
  for (const fs::path& archive : {loose, empty_tree}) {
    for (const char* copy : {"Foo", "Solo.json"}) {
      SCOPED_TRACE(path_text(archive.filename()) + " " + copy);
      lay_out_game();
      const Listing before = tree_listing(game());
      Result<std::vector<std::string>> done = swap(copy, archive);
      ASSERT_FALSE(done.ok());
      // The error is a fixed prefix followed by kNoModInUpdateText, for both archives and both
      // kinds of mod.
      EXPECT_EQ(done.error(), std::string("解压失败，已回滚: ") + kNoModInUpdateText);
      EXPECT_EQ(tree_listing(game()), before);
    }
  }
}

// A start after a run of an older version: its backups have no journal and may hold the only copy of a mod.
TEST_F(UpdateSwapTest, BackupsWithoutAJournalGoBackWhereTheirNameIsFree) {
  lay_out_game();
  Listing expected = tree_listing(game());
  write_text(mods() / ".asltmm-backup" / "backup-1" / "Lost" / "manifest.json", manifest("Lost", "1.0"));
  write_text(mods() / ".asltmm-backup" / "backup-2" / "Foo" / "manifest.json", manifest("Foo", "0.9"));
  write_text(mods() / ".asltmm-backup" / "backup-3.json", "{ not a journal");
  expected.push_back("mods/Lost/");
  expected.push_back(testing::listed_file("mods/Lost/manifest.json", manifest("Lost", "1.0")));
  // Sorted so its order matches tree_listing's; only Lost is added, so Foo's older copy in
  // backup-2 must not replace the existing Foo, and none of the backup entries appears in the
  // final listing.
  std::sort(expected.begin(), expected.end());

  recover_mods_folders(folders(), [](const std::string&) {});
  EXPECT_EQ(tree_listing(game()), expected);
}

}  // namespace
}  // namespace aslt
