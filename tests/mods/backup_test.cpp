// The mods backup and its restore: what the archive holds, the two commands with their dialogs, a round trip that
// brings the tree back byte for byte, and the archives a restore refuses without changing anything.
#include "mods/backup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>

#include "fakes/call_command.h"
#include "fakes/fake_platform.h"
#include "fakes/steam_fixture.h"
#include "fakes/temp_tree.h"
#include "fakes/zip_headers.h"
#include "mods/restore.h"
#include "mods/unfinished_files.h"
#include "platform/platform.h"

namespace aslt {
namespace {

using fakes::manifest_text;
using fakes::write_text;
using testing::read_text;
using testing::read_zip_headers;
using testing::TempRoot;
using testing::tree_listing;

// Entry names in the order their headers appear in the archive's bytes.
std::vector<std::string> entry_names(const fs::path& archive) {
  std::vector<std::string> names;
  for (const auto& h : read_zip_headers(read_text(archive))) names.push_back(h.name);
  return names;
}

// Gives each test a fake game folder from SteamFixture and a separate output folder. Its command
// context holds the fixture's game path and a platform whose dialogs answer from dialogs_. call
// sends a command with an empty argument object.
class BackupTest : public ::testing::Test {
 protected:
  // ctx_ and platform_ keep pointers to other members, which live as long as the fixture.
  void SetUp() override {
    state_.game_path = fx_.game_path();
    platform_.dialogs = &dialogs_;
    ctx_.state = &state_;
    ctx_.platform = &platform_;
  }
  Reply call(const std::string& name) { return fakes::call_command(name, json::object(), ctx_); }

  fakes::SteamFixture fx_;
  TempRoot out_;
  AppState state_;
  fakes::FakeDialogs dialogs_;
  Platform platform_;
  CommandContext ctx_;
};

// Folders appear as entries ending in '/', with '\\' between the parts of a name, depth first in
// name order. The symlink and the fifo leave no entry, while both files of the single-file mod do.
TEST_F(BackupTest, TheArchiveHoldsTheTreeDepthFirstWithBackslashesAndNoLinksOrFifos) {
  write_text(fx_.mods / "ModA" / "manifest.json", manifest_text("a", "A"));
  write_text(fx_.mods / "ModA" / "sub" / "x.txt", "x");
  fx_.file_mod(fx_.mods, "Single", "single", "Single", {".dll"});
  fs::create_symlink(fx_.mods / "ModA", fx_.mods / "LinkToA");
  ::mkfifo((fx_.mods / "pipe").c_str(), 0644);
  ASSERT_TRUE(write_mods_backup(fx_.mods, out_ / "b.zip"));
  EXPECT_EQ(entry_names(out_ / "b.zip"), (std::vector<std::string>{"ModA/", "ModA\\manifest.json", "ModA\\sub/",
                                                                    "ModA\\sub\\x.txt", "Single.dll", "Single.json"}));
}

TEST_F(BackupTest, BackupAsksWhereAndRepliesSuccessWithoutAList) {
  write_text(fx_.mods / "ModA" / "manifest.json", manifest_text("a", "A"));
  dialogs_.save_answer = (fx_.mods / "inside.zip").string();  // the archive may go into the mods folder itself
  Reply r = call("mods_backup");
  ASSERT_TRUE(r.resolved);
  // A backup's reply holds no mod list: both mods and installed stay null.
  EXPECT_EQ(r.value.dump(), R"({"success":true,"error":null,"mods":null,"installed":null})");
  EXPECT_EQ(dialogs_.titles, std::vector<std::string>{"Save MOD Backup"});
  // The suggested name must carry at least 13 digits.
  EXPECT_TRUE(std::regex_match(dialogs_.last_suggested_name, std::regex("aslt_mods_backup_[0-9]{13,}\\.zip")))
      << dialogs_.last_suggested_name;
  ASSERT_EQ(dialogs_.last_filters.size(), 1u);
  EXPECT_EQ(dialogs_.last_filters[0].name, "ZIP Archive");
  EXPECT_EQ(dialogs_.last_filters[0].extensions, std::vector<std::string>{"zip"});
  EXPECT_EQ(entry_names(fx_.mods / "inside.zip"), (std::vector<std::string>{"ModA/", "ModA\\manifest.json"}));

  // Taken again over the first one, the old archive is not part of the new one.
  r = call("mods_backup");
  EXPECT_EQ(r.value["success"], true);
  EXPECT_EQ(entry_names(fx_.mods / "inside.zip"), (std::vector<std::string>{"ModA/", "ModA\\manifest.json"}));
}

// With no answers set, each dialog counts as dismissed: success is false and the error is null.
// Only two titles are recorded, so a missing game path fails by name before any dialog opens.
TEST_F(BackupTest, DismissedDialogsAndAMissingGamePathAreQuietOrNamedFailures) {
  for (const char* command : {"mods_backup", "mods_restore"}) {
    SCOPED_TRACE(command);
    state_.game_path = fx_.game_path();
    EXPECT_EQ(call(command).value.dump(), R"({"success":false,"error":null,"mods":null,"installed":null})");
    state_.game_path.reset();
    EXPECT_EQ(call(command).value.dump(),
              R"({"success":false,"error":"Game path not set","mods":null,"installed":null})");
  }
  EXPECT_EQ(dialogs_.titles, (std::vector<std::string>{"Save MOD Backup", "Select MOD Backup"}));
  // The restore dialog asks for one file, not several.
  EXPECT_FALSE(dialogs_.last_multiple);
}

TEST_F(BackupTest, AMissingModsFolderGivesAnEmptyArchiveThatARestoreRefuses) {
  fs::remove_all(fx_.mods);
  dialogs_.save_answer = (out_ / "empty.zip").string();
  EXPECT_EQ(call("mods_backup").value["success"], true);
  // 22 bytes is a ZIP holding nothing but its end-of-central-directory record.
  EXPECT_EQ(fs::file_size(out_ / "empty.zip"), 22u);
  dialogs_.files_answer = {(out_ / "empty.zip").string()};
  EXPECT_EQ(call("mods_restore").value["error"], "压缩包为空: empty.zip");
  // The refused restore does not create the missing mods folder.
  EXPECT_FALSE(fs::exists(fx_.mods));
}

TEST_F(BackupTest, AFailedBackupLeavesWhatWasAtTheChosenPlace) {
  write_text(fx_.mods / "ModA" / "manifest.json", manifest_text("a", "A"));
  write_text(out_ / "taken.zip" / "keep.txt", "keep");  // a folder under the chosen name cannot be replaced
  dialogs_.save_answer = (out_ / "taken.zip").string();
  Reply r = call("mods_backup");
  EXPECT_EQ(r.value["success"], false);
  // The chosen path is a folder, so the error is the system's text for EISDIR. The listing shows
  // the folder untouched and no file added beside it.
  EXPECT_EQ(r.value["error"], std::strerror(EISDIR));
  EXPECT_EQ(tree_listing(out_.path()), (std::vector<std::string>{"taken.zip/", testing::listed_file("taken.zip/keep.txt", "keep")}));
}

TEST_F(BackupTest, AFolderThatCannotBeListedFailsTheBackupWithItsPath) {
  write_text(out_ / "not-a-folder", "a file where the mods folder should be");
  Status st = write_mods_backup(out_ / "not-a-folder", out_ / "b.zip");
  ASSERT_FALSE(st);
  // The error names the failing path and the system's ENOTDIR text.
  EXPECT_EQ(st.error(), "读取目录失败 " + (out_ / "not-a-folder").string() + ": " + std::strerror(ENOTDIR));
  EXPECT_FALSE(fs::exists(out_ / "b.zip"));
  // The only entry left is the plain file itself.
  EXPECT_EQ(tree_listing(out_.path()).size(), 1u) << "no temporary file stays";
}

// What a player keeps in the mods folder: folder and single-file mods, loose files, a wrapper, non-ASCII names,
// an empty folder, an executable.
void fill_mods(const fakes::SteamFixture& fx) {
  write_text(fx.mods / "ModA" / "manifest.json", manifest_text("a", "A"));
  write_text(fx.mods / "ModA" / "data" / "items.bin", std::string("\0\1\2binary", 9));
  write_text(fx.mods / "Solo.json", manifest_text("solo", "Solo"));
  write_text(fx.mods / "Solo.dll", "dll");
  write_text(fx.mods / "readme.txt", "loose");
  write_text(fx.mods / "Wrapper" / "Inner" / "manifest.json", manifest_text("inner", "Inner"));
  write_text(fx.mods / "Wrapper" / "notes.md", "notes");
  write_text(fx.mods / "Ärger Mod" / "说明.json", manifest_text("aerger", "Ärger"));
  // An empty folder must survive the round trip as its own entry.
  fs::create_directories(fx.mods / "ModA" / "empty");
  write_text(fx.mods / "ModA" / "tool.sh", "#!/bin/sh\n");
  // These three modes (0755, 0600 and 0444) are what file_modes compares after a restore.
  fs::permissions(fx.mods / "ModA" / "tool.sh", fs::perms(0755));
  write_text(fx.mods / "ModA" / "private.cfg", "mine only");
  fs::permissions(fx.mods / "ModA" / "private.cfg", fs::perms(0600));
  write_text(fx.mods / "ModA" / "frozen.txt", "read only");
  fs::permissions(fx.mods / "ModA" / "frozen.txt", fs::perms(0444));
}

// "<path> <mode>" for every regular file below root, in name order.
std::vector<std::string> file_modes(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    char mode[8];
    // Keeps only the nine permission bits and prints them as three octal digits, such as "644".
    // The buffer of 8 leaves room for the NUL.
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(e.status().permissions()) & 0777u);
    out.push_back(e.path().lexically_relative(root).string() + " " + mode);
  }
  // Sorted because the order of a directory iteration is not specified.
  std::sort(out.begin(), out.end());
  return out;
}

// The whole tree is deleted, then restored from the backup. Listing and modes must match what was
// there before. The reply's scan finds only the mods with manifests at their own level, so
// Wrapper's Inner is not among the ids.
TEST_F(BackupTest, BackupThenRestoreBringsTheTreeBackByteForByte) {
  fill_mods(fx_);
  std::vector<std::string> before = tree_listing(fx_.mods);
  std::vector<std::string> modes_before = file_modes(fx_.mods);
  dialogs_.save_answer = (out_ / "full.zip").string();
  ASSERT_EQ(call("mods_backup").value["success"], true);

  fs::remove_all(fx_.mods);
  dialogs_.files_answer = {(out_ / "full.zip").string()};
  Reply r = call("mods_restore");
  ASSERT_EQ(r.value["success"], true) << r.value.dump();
  EXPECT_EQ(tree_listing(fx_.mods), before);
  EXPECT_EQ(file_modes(fx_.mods), modes_before) << "every file's mode comes back (0600 stays 0600)";
  EXPECT_EQ(dialogs_.titles.back(), "Select MOD Backup");
  std::vector<std::string> ids;
  for (const auto& m : r.value["mods"]) ids.push_back(m["id"].get<std::string>());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "aerger", "solo"})) << "the reply carries the fresh scan";
}

// The restore puts the backed-up text back into readme.txt but keeps its new 0600 mode. NewMod is
// not in the backup and stays.
TEST_F(BackupTest, ARestoreOverwritesWhatTheBackupHoldsAndLeavesEverythingElse) {
  fill_mods(fx_);
  ASSERT_TRUE(write_mods_backup(fx_.mods, out_ / "full.zip"));
  std::vector<std::string> before = tree_listing(fx_.mods);
  write_text(fx_.mods / "readme.txt", "changed since");
  fs::permissions(fx_.mods / "readme.txt", fs::perms(0600));
  write_text(fx_.mods / "NewMod" / "manifest.json", manifest_text("new", "New"));
  ASSERT_TRUE(restore_mods_backup(out_ / "full.zip", fx_.mods));
  std::vector<std::string> after = tree_listing(fx_.mods);
  std::vector<std::string> expected = before;
  expected.push_back("NewMod/");
  expected.push_back(testing::listed_file("NewMod/manifest.json", manifest_text("new", "New")));
  // NewMod's entries were appended at the end, so both lists are sorted before the comparison.
  std::sort(expected.begin(), expected.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, expected);
  EXPECT_EQ(fs::status(fx_.mods / "readme.txt").permissions(), fs::perms(0600)) << "a replaced file keeps its mode";
}

TEST_F(BackupTest, NamesThatDifferOnlyInBytesThatAreNotUtf8FailTheBackupInsteadOfMerging) {
  // As text both names read "a\uFFFD": one entry of the archive would have held one of the two files.
  for (const char* where : {"files", "folders"}) {
    SCOPED_TRACE(where);
    fs::remove_all(fx_.mods);
    bool files = std::string(where) == "files";
    // 0xFF and 0xFE are single bytes that are not valid UTF-8, so the two names decode to the same
    // text.
    write_text(fx_.mods / "ModA" / (files ? "a\xFF.txt" : "a\xFF/x.txt"), "first");
    write_text(fx_.mods / "ModA" / (files ? "a\xFE.txt" : "a\xFE/x.txt"), "second");
    dialogs_.save_answer = (out_ / "twins.zip").string();
    Reply r = call("mods_backup");
    EXPECT_EQ(r.value["success"], false);
    // rfind with position 0 returns 0 only when the error starts with the expected message.
    EXPECT_EQ(r.value["error"].get<std::string>().rfind("有两个名称只在不是 UTF-8 的字节上不同，压缩包里无法区分: ", 0), 0u)
        << r.value.dump();
    EXPECT_FALSE(fs::exists(out_ / "twins.zip"));
  }
}

// A ZIP made by the zip tool whose last entry is stored and damaged after its header, so its checksum fails.
fs::path damaged_zip(const fs::path& dir) {
  write_text(dir / "src" / "Good" / "manifest.json", manifest_text("good", "Good"));
  write_text(dir / "src" / "Good" / "zz.txt", "the last entry, stored as is");
  // -0 stores the entries uncompressed, so the last entry's text can be found in the archive's
  // bytes.
  EXPECT_EQ(testing::run_tool({"zip", "-q", "-0", "-r", (dir / "damaged.zip").string(), "Good"}, dir / "src"), 0);
  std::string bytes = read_text(dir / "damaged.zip");
  size_t at = bytes.find("the last entry");
  // Changing one byte of stored data leaves the headers valid but makes that entry's CRC-32 fail.
  bytes[at] = 'T';
  write_text(dir / "damaged.zip", bytes);
  return dir / "damaged.zip";
}

// A ZIP made by the zip tool with its entries encrypted (traditional PKWARE encryption).
fs::path encrypted_zip(const fs::path& dir) {
  write_text(dir / "enc" / "Good" / "manifest.json", manifest_text("good", "Good"));
  // -P encrypts every entry with the given password.
  std::vector<std::string> argv{"zip", "-q", "-r", "-P", "Secret", (dir / "encrypted.zip").string(), "Good"};
  EXPECT_EQ(testing::run_tool(argv, dir / "enc"), 0);
  return dir / "encrypted.zip";
}

TEST_F(BackupTest, ARefusedRestoreChangesNothing) {
  fill_mods(fx_);
  fs::path outside = out_ / "outside";
  fs::create_directories(outside);
  // Linked leads out of the mods folder. A restore that wrote through it would leave a file in
  // outside.
  fs::create_symlink(outside, fx_.mods / "Linked");
  write_text(out_ / "not-a-zip.zip", "just text");
  // The end-of-central-directory signature followed by 18 zero bytes: a 22-byte archive with no
  // entries.
  write_text(out_ / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  using Entry = testing::ArchiveEntry;
  const Entry good{Entry::File, "Good/manifest.json", manifest_text("good", "Good")};
  struct Case {
    std::string label;
    std::vector<Entry> entries;  // empty: the archive is given as a file
    fs::path file;
    std::string error;  // the start of the error
  } cases[] = {
      {"climbs out", {good, {Entry::File, "../evil.txt", "x"}}, {}, "备份包含不安全的条目: ../evil.txt"},
      {"absolute", {good, {Entry::File, "/abs.txt", "x"}}, {}, "备份包含不安全的条目: /abs.txt"},
      {"backslashes climbing out", {good, {Entry::File, "a\\..\\..\\x", "x"}}, {}, "备份包含不安全的条目: a/../../x"},
      {"drive", {good, {Entry::File, "C:/x", "x"}}, {}, "备份包含不安全的条目: C:/x"},
      {"link entry", {good, {Entry::Symlink, "Good/link", "/etc/passwd"}}, {}, "备份包含不安全的条目: Good/link"},
      {"file and folder of one name", {good, {Entry::File, "Good", "x"}}, {}, "备份包含不安全的条目: Good"},
      {"through a link in the mods folder", {good, {Entry::File, "Linked/x.txt", "x"}}, {}, "Linked: "},
      {"folder where a file goes", {good, {Entry::File, "ModA/data", "x"}}, {}, "ModA/data: "},
      {"damaged last entry", {}, damaged_zip(out_.path()), "无法读取压缩包: ZIP bad CRC"},
      {"encrypted", {}, encrypted_zip(out_.path()), "解压 ZIP 失败: "},
      {"empty", {}, out_ / "empty.zip", "压缩包为空: empty.zip"},
      {"not a ZIP", {}, out_ / "not-a-zip.zip", "无法读取压缩包: "},
  };
  std::vector<std::string> before = tree_listing(fx_.mods);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path archive = c.file;
    if (archive.empty()) {
      archive = out_ / (c.label + ".zip");
      // Rows without a ready-made file get an archive written from their entry list, named after
      // the label.
      testing::write_archive(archive, "zip", c.entries);
    }
    Status st = restore_mods_backup(archive, fx_.mods);
    ASSERT_FALSE(st);
    // Only the start of the error is compared, since some errors go on with system text.
    EXPECT_EQ(st.error().substr(0, c.error.size()), c.error) << st.error();
    // Each refused restore must leave the tree exactly as it was and write nothing through the
    // link.
    EXPECT_EQ(tree_listing(fx_.mods), before);
    EXPECT_TRUE(fs::is_empty(outside));
  }
}

// A backup cut before its archive took its name leaves a hidden partial archive beside the player's file: the list
// of unfinished files names it, and the next start deletes it. One that ended leaves neither.
TEST_F(BackupTest, ACutBackupLeavesNothingAfterTheNextStart) {
  write_text(fx_.mods / "ModA" / "manifest.json", manifest_text("a", "A"));
  write_text(fx_.mods / "ModA" / "big.bin", std::string(1 << 20, 'b'));
  const fs::path list = out_ / "data" / "unfinished-files.json";
  const fs::path chosen = out_ / "picked" / "mine.zip";
  fs::create_directories(chosen.parent_path());

  // The child gets ASLTMM_TEST_STOP_AT, and the test requires it to die by SIGKILL at that stop
  // point. Exit code 3 marks a backup that returned failure instead.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("ASLTMM_TEST_STOP_AT", "mods-backup-written", 1);
    ::_exit(write_mods_backup(fx_.mods, chosen, list) ? 0 : 3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // One entry is left: the partial archive, while the chosen name itself is not there.
  ASSERT_EQ(tree_listing(chosen.parent_path()).size(), 1u) << "the partial archive is there, hidden";

  std::vector<std::string> lines;
  // The cleanup deletes the partial archive and the list, and reports one line for the removed
  // file.
  remove_unfinished_files(list, [&](const std::string& l) { lines.push_back(l); });
  EXPECT_TRUE(tree_listing(chosen.parent_path()).empty());
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(lines.size(), 1u);

  // A backup that finishes leaves only the chosen archive and removes the list.
  ASSERT_TRUE(write_mods_backup(fx_.mods, chosen, list));
  EXPECT_EQ(tree_listing(chosen.parent_path()).size(), 1u);
  EXPECT_FALSE(fs::exists(list));
}

}  // namespace
}  // namespace aslt
