// Export, import and automatic backups of a save slot: the archive's layout, where imported entries may land, and
// that every failure leaves the slot and everything outside it as it was.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <cstring>
#include <regex>

#include "fakes/call_command.h"
#include "fakes/fake_game_platform.h"
#include "fakes/fake_platform.h"
#include "fakes/steam_fixture.h"
#include "fakes/temp_tree.h"
#include "fakes/zip_headers.h"
#include "platform/platform.h"
#include "saves/slot_archive.h"
#include "saves/slot_import.h"
#include "saves/slots.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::call_command;
using fakes::write_text;
using testing::ArchiveEntry;
using testing::read_text;
using testing::tree_listing;

constexpr uint16_t kDosDate1980 = 0x21;  // 1980-01-01; time 0 is 00:00

// A ZIP whose entries are stored, not compressed, so that a test can find and damage an entry's bytes.
void write_stored_zip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& files) {
  struct archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_set_options(a, "zip:compression=store");
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const auto& [name, content] : files) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    archive_write_header(a, e);
    archive_write_data(a, content.data(), content.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// Flips one byte of the first place where `marker` occurs in the file.
void damage(const fs::path& path, const std::string& marker) {
  std::string bytes = read_text(path);
  size_t at = bytes.find(marker);
  ASSERT_NE(at, std::string::npos);
  // The byte in the middle of the marker is changed, so it stays inside the entry's data whatever
  // the marker's length. XOR with 0x20 swaps the case of an ASCII letter: the length is kept but
  // the bytes no longer match the entry's recorded CRC.
  bytes[at + marker.size() / 2] ^= 0x20;
  write_text(path, bytes);
}

// Fixture with a fake game install and home, dialogs that return preset answers, and a process
// list whose game_running flag the tests set. root is the save root of one account, backups the
// folder the import writes its automatic backups to, and files a second temporary folder outside
// the home.
struct SaveArchiveTest : ::testing::Test {
  fakes::SteamFixture steam;
  AppState state;
  fakes::FakeDialogs dialogs;
  fakes::FakeProcessList processes;
  Platform platform{.dialogs = &dialogs, .processes = &processes};
  CommandContext ctx{&state, &platform, nullptr, nullptr};
  // Normal slots sit directly under this root and modded slots under root/modded.
  fs::path root = steam.data_dir / "steam" / "76561198000000001";
  fs::path backups = steam.temp.data_home() / "ASLTModManager" / "save_backups";
  testing::TempRoot files;  // archives and export targets, outside the home

  // Only the parent of backups is made; imports in the tests below create the backups folder
  // themselves when they write one.
  void SetUp() override {
    state.game_path = steam.game_path();
    fs::create_directories(root);
    fs::create_directories(backups.parent_path());
  }

  // Every save command takes its options under "opts", with the slot label and the modded flag.
  Reply run(const std::string& command, const std::string& slot, bool modded) {
    return call_command(command, {{"opts", {{"slot", slot}, {"modded", modded}}}}, ctx);
  }
  // The reply of a call that resolves, compact.
  std::string reply(const std::string& command, const std::string& slot, bool modded) {
    Reply r = run(command, slot, modded);
    EXPECT_TRUE(r.resolved) << r.value.dump();
    return r.value.dump();
  }
  // The import asks for a file through the open dialog, so the dialog is given the archive as its
  // only answer before the call.
  std::string import_archive(const fs::path& archive, const std::string& slot = "profile1", bool modded = false) {
    dialogs.files_answer = {archive.string()};
    return reply("saves_import", slot, modded);
  }
  // Everything in the home and the outside folder except the slot folder and the backups.
  std::vector<std::string> outside(const fs::path& slot) {
    std::vector<std::string> out;
    const std::string slot_rel = fs::relative(slot, steam.home).string();
    const std::string backups_rel = fs::relative(backups, steam.home).string();
    for (const std::string& line : tree_listing(steam.home))
      if (!line.starts_with(slot_rel + "/") && !line.starts_with(backups_rel + "/")) out.push_back(line);
    for (const std::string& line : tree_listing(files.path())) out.push_back("outside:" + line);
    return out;
  }
  std::vector<fs::path> backup_files() {
    std::vector<fs::path> out;
    for (const DirEntry& e : list_dir_sorted(backups)) out.push_back(e.path);
    return out;
  }
};

// Replies as compact JSON: a finished command is success with a null error, a dismissed dialog is
// no success with a null error, and refused() builds the reply of a refusal with its message.
const std::string kDone = R"({"success":true,"error":null})";
const std::string kDismissed = R"({"success":false,"error":null})";

// The text is pasted in unescaped, so it must contain no quote or backslash.
std::string refused(const std::string& text) { return R"({"success":false,"error":")" + text + R"("})"; }

TEST_F(SaveArchiveTest, ExportThenImportGivesTheSameFilesBehindAMetaEntryWithTheFixedDate) {
  // A time zone far from UTC, set before tzset() so the C library picks it up, shows that the
  // headers' dates do not follow local time.
  fakes::ScopedEnv tz("TZ", std::string("Asia/Shanghai"));
  ::tzset();
  const fs::path slot = root / "modded" / "profile2";
  write_text(slot / "saves" / "progress.save", R"({"current_score": 5})");
  write_text(slot / "saves" / "prefs.save", std::string(70000, 'p'));
  write_text(slot / "replays" / "中文.replay", "replay");
  fs::create_directories(slot / "replays" / "empty");

  dialogs.save_answer = (files / "export.zip").string();
  EXPECT_EQ(reply("saves_export", "profile2", true), kDone);
  // Titles, like the refusal texts below, are compared exactly in the Chinese the commands show.
  EXPECT_EQ(dialogs.titles, std::vector<std::string>{"导出存档"});
  EXPECT_TRUE(std::regex_match(dialogs.last_suggested_name,
                               std::regex(R"(ASLT_Save_profile2_modded_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.zip)")))
      << dialogs.last_suggested_name;
  ASSERT_EQ(dialogs.last_filters.size(), 1u);
  EXPECT_EQ(dialogs.last_filters[0].name, "ZIP Archive");
  EXPECT_EQ(dialogs.last_filters[0].extensions, std::vector<std::string>{"zip"});

  // Both the central directory's and each local header's date and time are checked, so a real time
  // stamp cannot slip in through either copy.
  std::vector<testing::ZipHeader> headers = testing::read_zip_headers(read_text(files / "export.zip"));
  std::vector<std::string> names;
  for (const auto& h : headers) {
    names.push_back(h.name);
    EXPECT_EQ(h.date, kDosDate1980) << h.name;
    EXPECT_EQ(h.time, 0u) << h.name;
    EXPECT_EQ(h.local_date, kDosDate1980) << h.name;
    EXPECT_EQ(h.local_time, 0u) << h.name;
  }
  // Entries come in byte order of their names with folders ending in a slash, _meta.json first,
  // and the empty folder kept in the export.
  EXPECT_EQ(names, (std::vector<std::string>{"_meta.json", "profile2/replays/", "profile2/replays/empty/",
                                             "profile2/replays/中文.replay", "profile2/saves/",
                                             "profile2/saves/prefs.save", "profile2/saves/progress.save"}));
  // The first entry is the meta entry; its time uses hyphens in place of colons, as the suggested
  // file name does.
  std::string meta = testing::read_zip_entries((files / "export.zip").string()).front().second;
  EXPECT_TRUE(std::regex_match(
      meta, std::regex(R"(\{"exportTime":"\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d","modded":true,"slot":"profile2"\})")))
      << meta;

  // Into a normal slot that does not exist yet: no backup, the same files (no _meta.json, no empty folder).
  dialogs.titles.clear();
  // A slot label with modded false imports into root/profile1.
  EXPECT_EQ(import_archive(files / "export.zip", "profile1", false), kDone);
  EXPECT_EQ(dialogs.titles, std::vector<std::string>{"导入存档到 profile1"});
  EXPECT_FALSE(dialogs.last_multiple);
  EXPECT_EQ(dialogs.last_start, StartIn::Downloads);
  EXPECT_TRUE(backup_files().empty());
  std::vector<std::string> expected = tree_listing(slot);
  // The import does not recreate empty folders, so this one is taken out of the expected tree.
  std::erase(expected, "replays/empty/");
  EXPECT_EQ(tree_listing(root / "profile1"), expected);

  // Again, into the slot that now exists: it is backed up first, under its label, without _meta.json.
  write_text(root / "profile1" / "saves" / "extra.save", "kept");
  // extra.save exists only in the slot, so its presence in the backup shows the backup was taken
  // before the import wrote anything.
  EXPECT_EQ(import_archive(files / "export.zip", "profile1", false), kDone);
  ASSERT_EQ(backup_files().size(), 1u);
  EXPECT_TRUE(std::regex_match(backup_files()[0].filename().string(),
                               std::regex(R"(auto_backup_profile1_\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.zip)")));
  std::vector<std::string> backed_up;
  for (const auto& [name, content] : testing::read_zip_entries(backup_files()[0].string())) backed_up.push_back(name);
  EXPECT_EQ(backed_up, (std::vector<std::string>{"profile1/replays/", "profile1/replays/中文.replay",
                                                 "profile1/saves/", "profile1/saves/extra.save",
                                                 "profile1/saves/prefs.save", "profile1/saves/progress.save"}));
  EXPECT_EQ(read_text(root / "profile1" / "saves" / "extra.save"), "kept");  // import merges
}

// Each case starts from a slot holding only saves/old.save, imports one archive and checks three
// things: the slot's tree, that nothing outside the slot and the backups changed, and that one
// backup was written exactly when the import succeeded.
TEST_F(SaveArchiveTest, ImportedEntriesLandInsideTheSlotOnly) {
  testing::TempRoot elsewhere;
  write_text(elsewhere / "secret", "outside");
  using E = ArchiveEntry;
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    std::string reply;
    std::vector<std::string> slot_after;  // tree of profile1, with saves/old.save there before
  };
  const std::string old = testing::listed_file("saves/old.save", "old");
  // old.save and its saves/ folder are in every expected tree; sorting matches the sorted lines
  // tree_listing gives.
  const auto with_old = [&](std::vector<std::string> more) {
    more.push_back(old);
    more.push_back("saves/");
    std::sort(more.begin(), more.end());
    return more;
  };
  // As the cases expect: one top folder above saves/ or replays/ is dropped whatever its name, and
  // _meta.json is ignored. An archive with no save content is refused. Names that climb out or are
  // absolute are skipped while the rest land, with backslashes read as separators. A link entry is
  // skipped, and its target outside stays as it was.
  const Case cases[] = {
      {"an export of profile3",
       {{E::File, "_meta.json", "{}"}, {E::Dir, "profile3/", ""}, {E::File, "profile3/saves/progress.save", "p3"}},
       kDone, with_old({testing::listed_file("saves/progress.save", "p3")})},
      {"saves first, then replays",
       {{E::File, "saves/progress.save", "s"}, {E::File, "replays/r", "r"}},
       kDone, with_old({testing::listed_file("saves/progress.save", "s"), "replays/", testing::listed_file("replays/r", "r")})},
      {"a folder of another name",
       {{E::File, "Backup/saves/prefs.save", "b"}},
       kDone, with_old({testing::listed_file("saves/prefs.save", "b")})},
      {"only _meta.json", {{E::File, "_meta.json", "{}"}}, refused("压缩包中没有存档文件"), with_old({})},
      {"a mod archive",
       {{E::File, "MyMod/manifest.json", "{}"}, {E::File, "MyMod/MyMod.dll", "dll"}},
       refused("压缩包中没有存档文件"), with_old({})},
      {"names that climb out or are absolute",
       {{E::File, "profile1/saves/ok.save", "ok"},
        {E::File, "../evil", "x"},
        {E::File, "profile1/../../evil", "x"},
        {E::File, "/abs", "x"},
        {E::File, "..\\evil2", "x"},
        {E::File, "profile1\\saves\\win.save", "w"}},
       kDone, with_old({testing::listed_file("saves/ok.save", "ok"), testing::listed_file("saves/win.save", "w")})},
      {"a link entry",
       {{E::File, "saves/a.save", "a"}, {E::Symlink, "saves/link", (elsewhere / "secret").string()}},
       kDone, with_old({testing::listed_file("saves/a.save", "a")})},
  };
  const fs::path slot = root / "profile1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Slot and backups are reset each round, so the backup count belongs to this case alone.
    fs::remove_all(slot);
    fs::remove_all(backups);
    write_text(slot / "saves" / "old.save", "old");
    fs::path archive = files / "in.zip";
    testing::write_archive(archive, "zip", c.entries);
    // Taken after the archive is written, so the archive itself is part of what must stay
    // unchanged.
    std::vector<std::string> before = outside(slot);
    EXPECT_EQ(import_archive(archive), c.reply);
    EXPECT_EQ(tree_listing(slot), c.slot_after);
    EXPECT_EQ(outside(slot), before);
    EXPECT_EQ(backup_files().size(), c.reply == kDone ? 1u : 0u);
  }

  // A link on the way to a destination is never written through: the import is refused before its backup, and
  // nothing changes on either side.
  struct LinkCase {
    const char* name;
    std::string slot;
    bool modded;
    std::string link;  // below the root, pointing at `elsewhere`
  };
  // Each case puts a link to elsewhere at one folder on the way to the destination: the saves
  // folder, the slot itself, or the modded folder above a modded slot.
  const LinkCase links[] = {
      {"the slot's saves folder", "profile1", false, "profile1/saves"},
      {"the slot folder itself", "profile1", false, "profile1"},
      {"the folder of the modded slots", "profile2", true, "modded"},
  };
  testing::write_archive(files / "in.zip", "zip", {{E::File, "saves/secret", "overwritten"}});
  for (const LinkCase& c : links) {
    SCOPED_TRACE(c.name);
    // The whole root is rebuilt each round, so only this case's link exists.
    fs::remove_all(root);
    fs::remove_all(backups);
    fs::create_directories((root / c.link).parent_path());
    fs::create_symlink(elsewhere.path(), root / c.link);
    std::vector<std::string> root_before = tree_listing(root);
    std::vector<std::string> before = outside(root);
    // The refusal names the linked folder through path_text.
    EXPECT_EQ(import_archive(files / "in.zip", c.slot, c.modded),
              refused("存档槽位中有符号链接，无法导入: " + path_text(root / c.link)));
    EXPECT_EQ(tree_listing(root), root_before);
    EXPECT_EQ(outside(root), before);
    EXPECT_TRUE(backup_files().empty());
    EXPECT_EQ(read_text(elsewhere / "secret"), "outside");
  }
}

// An archive with more than one slot folder is refused before the backup, so neither the slot nor
// the backups change. The cases cover the whole save root, a slot nested in another slot, and one
// slot at the top beside another under a folder.
TEST_F(SaveArchiveTest, AnArchiveOfSeveralSlotsIsRefusedBeforeAnythingIsWritten) {
  using E = ArchiveEntry;
  const fs::path slot = root / "profile1";
  write_text(slot / "saves" / "progress.save", "mine");
  const std::vector<std::string> slot_before = tree_listing(slot);
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
  };
  const Case cases[] = {
      {"a zip of the saves root",
       {{E::File, "profile1/saves/progress.save", "1"}, {E::File, "profile2/saves/progress.save", "2"},
        {E::File, "modded/profile1/saves/progress.save", "m1"}}},
      {"a slot and a slot inside it",
       {{E::File, "profile1/saves/progress.save", "1"}, {E::File, "profile1/profile2/saves/progress.save", "2"}}},
      {"two slots without a common folder", {{E::File, "saves/progress.save", "1"}, {E::File, "old/saves/p.save", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_archive(files / "all.zip", "zip", c.entries);
    EXPECT_EQ(import_archive(files / "all.zip"), refused("压缩包中有多个存档槽位，一次只能导入一个槽位"));
    EXPECT_EQ(tree_listing(slot), slot_before);
    EXPECT_TRUE(backup_files().empty());
  }
}

TEST_F(SaveArchiveTest, AnArchiveLargerThanTheFreeSpaceIsRefused) {
  using E = ArchiveEntry;
  // Long runs of one character compress well, so the archive stays far smaller than its unpacked
  // content.
  testing::write_archive(files / "big.zip", "zip",
                         {{E::File, "profile1/saves/progress.save", std::string(1000000, '0')},
                          {E::File, "profile1/replays/r", std::string(500000, '1')}, {E::File, "_meta.json", "{}"}});
  Result<SaveArchiveInfo> info = read_save_archive_info(files / "big.zip");
  ASSERT_TRUE(info) << info.error();
  // Only save content is counted: 1,000,000 + 500,000 = 1,500,000 bytes.
  EXPECT_EQ(info->unpacked_bytes, 1500000u);  // the meta entry is not unpacked
  EXPECT_LT(fs::file_size(files / "big.zip"), 20000u);
  const std::vector<std::string> slot{"profile1"};
  // Free space one byte short of the unpacked size is refused, exactly enough passes, and unknown
  // free space (nullopt) refuses nothing.
  EXPECT_EQ(refuse_import(*info, root, slot, 1499999), std::string("压缩包解压后超过存档文件夹所在磁盘的剩余空间"));
  EXPECT_EQ(refuse_import(*info, root, slot, 1500000), std::nullopt);
  EXPECT_EQ(refuse_import(*info, root, slot, std::nullopt), std::nullopt);
  ASSERT_TRUE(free_bytes_at(root));
  EXPECT_GT(*free_bytes_at(root), 0u);
}

// Each part checks that a failure found while unpacking leaves the slot's tree as it was.
TEST_F(SaveArchiveTest, AFailedImportLeavesTheSlotAsItWas) {
  const fs::path slot = root / "profile1";
  write_text(slot / "saves" / "progress.save", "original progress");
  write_text(slot / "saves" / "prefs.save", "original prefs");
  const std::vector<std::string> slot_before = tree_listing(slot);

  // A damaged second entry: found before anything is placed.
  write_stored_zip(files / "damaged.zip", {{"saves/prefs.save", "new prefs"},
                                           {"saves/progress.save", "SECOND-ENTRY-CONTENT-SECOND-ENTRY-CONTENT"},
                                           {"saves/third.save", "third"}});
  damage(files / "damaged.zip", "SECOND-ENTRY-CONTENT-SECOND-ENTRY-CONTENT");
  std::vector<std::string> before = outside(slot);
  dialogs.files_answer = {(files / "damaged.zip").string()};
  Reply r = run("saves_import", "profile1", false);
  EXPECT_FALSE(r.resolved);
  // The rejection carries an error text with "CRC" in it, from the damaged byte.
  EXPECT_NE(r.value.get<std::string>().find("CRC"), std::string::npos) << r.value;
  EXPECT_EQ(tree_listing(slot), slot_before);
  EXPECT_EQ(outside(slot), before);
  EXPECT_EQ(backup_files().size(), 1u);  // the backup stays

  // A folder where a file goes: found before anything is placed.
  fs::remove(slot / "saves" / "progress.save");
  write_text(slot / "saves" / "progress.save" / "inside", "a folder now");
  const std::vector<std::string> slot_before2 = tree_listing(slot);
  write_stored_zip(files / "blocked.zip", {{"saves/prefs.save", "new prefs"},
                                           {"saves/new.save", "new"},
                                           {"saves/progress.save", "cannot replace a folder"}});
  dialogs.files_answer = {(files / "blocked.zip").string()};
  r = run("saves_import", "profile1", false);
  EXPECT_FALSE(r.resolved);
  // The rejection carries the system's error text for writing over a folder.
  EXPECT_EQ(r.value, "Is a directory");
  EXPECT_EQ(tree_listing(slot), slot_before2);

  // Into a slot that did not exist: it is gone again, and so is the modded folder made for it.
  dialogs.files_answer = {(files / "damaged.zip").string()};
  // profile3 with modded true needs root/modded, which did not exist before this import.
  EXPECT_FALSE(run("saves_import", "profile3", true).resolved);
  EXPECT_FALSE(fs::exists(root / "modded"));
}

TEST_F(SaveArchiveTest, BackupsOfOneSecondGetNumberedNames) {
  const fs::path slot = root / "profile1";
  write_text(slot / "saves" / "progress.save", "p");
  fs::create_directories(backups);
  // The stamp is passed in, so three backups in one second share a base name: the first gets the
  // plain name, later ones -2 and -3, and no earlier file is overwritten.
  auto first = write_slot_backup(backups, slot, "profile1", "2024-02-30T00-00-00");
  ASSERT_TRUE(first) << first.error();
  // The first backup's bytes are read before the slot changes, so a later backup written over it
  // would show.
  std::string first_bytes = read_text(*first);
  write_text(slot / "saves" / "progress.save", "changed");
  auto second = write_slot_backup(backups, slot, "profile1", "2024-02-30T00-00-00");
  ASSERT_TRUE(second) << second.error();
  auto third = write_slot_backup(backups, slot, "profile1", "2024-02-30T00-00-00");
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(first->filename(), "auto_backup_profile1_2024-02-30T00-00-00.zip");
  EXPECT_EQ(second->filename(), "auto_backup_profile1_2024-02-30T00-00-00-2.zip");
  EXPECT_EQ(third->filename(), "auto_backup_profile1_2024-02-30T00-00-00-3.zip");
  EXPECT_EQ(read_text(*first), first_bytes);
  // The last entry of the second backup is progress.save, which holds the changed text.
  EXPECT_EQ(testing::read_zip_entries(second->string()).back().second, "changed");
}

TEST_F(SaveArchiveTest, AFailingExportKeepsTheFileItWasToReplace) {
  const fs::path slot = root / "profile1";
  std::string noise;
  // The top byte of each step of this recurrence gives 400,000 bytes that compress poorly, so the
  // export surely passes the 64 KiB limit.
  for (uint32_t x = 1; noise.size() < 400000; x = x * 1103515245 + 12345) noise.push_back(static_cast<char>(x >> 24));
  write_text(slot / "saves" / "progress.save", noise);
  write_text(files / "old.zip", "the old archive");
  dialogs.save_answer = (files / "old.zip").string();
  // The file size limit makes every write beyond 64 KiB fail (as a full disk would), even for root.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 65536;
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; with it ignored
  // the write fails with EFBIG, whose system text is "File too large".
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Reply r = run("saves_export", "profile1", false);
  // The backup before an import fails the same way, and nothing is unpacked.
  testing::write_archive(files / "in.zip", "zip", {{ArchiveEntry::File, "saves/progress.save", "new"}});
  dialogs.files_answer = {(files / "in.zip").string()};
  Reply imported = run("saves_import", "profile1", false);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  // The system's text of the failed write (a full disk gives "No space left on device" the same way).
  EXPECT_FALSE(r.resolved);
  EXPECT_EQ(r.value, "File too large");
  EXPECT_FALSE(imported.resolved);
  EXPECT_EQ(imported.value, "File too large");
  // Neither the export nor the failed backup touched the slot.
  EXPECT_EQ(read_text(slot / "saves" / "progress.save"), noise);
  EXPECT_TRUE(backup_files().empty());
  EXPECT_EQ(read_text(files / "old.zip"), "the old archive");
  // The outside folder holds only the two archives: no temporary or partial export is left beside
  // old.zip.
  EXPECT_EQ(tree_listing(files.path()), (std::vector<std::string>{testing::listed_file("in.zip", read_text(files / "in.zip")),
                                                                  testing::listed_file("old.zip", "the old archive")}));
}

// The dialogs have answers ready, so any dialog opened before a refusal would show in
// dialogs.titles.
TEST_F(SaveArchiveTest, RefusalsComeBeforeAnyDialogOrWrite) {
  write_text(root / "profile1" / "saves" / "progress.save", "p");
  testing::write_archive(files / "in.zip", "zip", {{ArchiveEntry::File, "saves/progress.save", "new"}});
  dialogs.files_answer = {(files / "in.zip").string()};
  dialogs.save_answer = (files / "out.zip").string();
  const std::vector<std::string> before = tree_listing(steam.home);

  // With the game reported running, both commands refuse.
  processes.game_running = true;
  EXPECT_EQ(reply("saves_export", "profile1", false), refused("游戏已在运行"));
  EXPECT_EQ(reply("saves_import", "profile1", false), refused("游戏已在运行"));
  processes.game_running = false;
  // Each bad label is echoed in the refusal: paths, an empty label and profile4 are refused, while
  // the tests use profile1 to profile3.
  for (const char* bad : {"../x", "profile4", "", "profile1/../profile2"}) {
    EXPECT_EQ(reply("saves_export", bad, false), refused(std::string("无效的存档槽位: ") + bad));
    EXPECT_EQ(reply("saves_import", bad, true), refused(std::string("无效的存档槽位: ") + bad));
  }
  const std::string huge(1 << 20, 's');
  // A long label is cut in the message to its first 100 characters followed by an ellipsis.
  EXPECT_EQ(reply("saves_export", huge, false), refused("无效的存档槽位: " + huge.substr(0, 100) + "…"));
  // profile2 has no folder here, so its export is refused as empty.
  EXPECT_EQ(reply("saves_export", "profile2", false), refused("该存档槽位为空"));
  EXPECT_TRUE(dialogs.titles.empty());

  // With no file chosen and no save path, both commands report a dismissal, not an error, and the
  // home is unchanged.
  dialogs.files_answer.clear();
  dialogs.save_answer.reset();
  EXPECT_EQ(reply("saves_export", "profile1", false), kDismissed);
  EXPECT_EQ(reply("saves_import", "profile1", false), kDismissed);
  EXPECT_EQ(tree_listing(steam.home), before);

  // A missing or mistyped field rejects the call.
  EXPECT_FALSE(call_command("saves_import", {{"opts", {{"slot", "profile1"}}}}, ctx).resolved);
  EXPECT_FALSE(call_command("saves_export", {{"opts", {{"slot", 1}, {"modded", false}}}}, ctx).resolved);

  // Without the save data folder both commands are refused.
  fs::remove_all(steam.data_dir / "steam");
  EXPECT_EQ(reply("saves_export", "profile1", false), refused("未找到游戏存档目录"));
  EXPECT_EQ(reply("saves_import", "profile1", false), refused("未找到游戏存档目录"));
}

}  // namespace
}  // namespace aslt

namespace aslt {
namespace {

// An import killed while it puts its files in place: the next scan undoes it (or, when the kill came after it was
// complete, keeps it), and no temporary file is left. A link and a name that is not UTF-8 come back exactly.
TEST_F(SaveArchiveTest, AnImportKilledMidwayIsUndoneOrFinishedByTheNextScan) {
  using E = ArchiveEntry;
  testing::TempRoot elsewhere;
  const fs::path slot = root / "profile1";
  write_text(slot / "saves" / "keep.save", "kept");
  // A name that is not valid UTF-8 and a link in place of progress.save, which the archive
  // replaces, must both come back exactly when the import is undone.
  write_text(slot / "saves" / "\xff\xfe.save", "bytes");
  fs::create_symlink(elsewhere / "target", slot / "saves" / "progress.save");
  const std::vector<std::string> slot_before = tree_listing(slot);
  std::vector<ArchiveEntry> entries{{E::File, "profile1/saves/progress.save", "new progress"}};
  // 3000 more entries make the placing phase long enough for the kill to land inside it.
  for (int i = 0; i < 3000; ++i) entries.push_back({E::File, "profile1/saves/f" + std::to_string(i) + ".save", "n"});
  testing::write_archive(files / "many.zip", "zip", entries);
  dialogs.files_answer = {(files / "many.zip").string()};

  // The kill may land before or after the import completes, so each round accepts either outcome
  // and counts it.
  int undone = 0, finished = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The import runs in a forked child so the parent can end it with SIGKILL, which leaves it no
    // chance to clean up.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      call_command("saves_import", {{"opts", {{"slot", "profile1"}, {"modded", false}}}}, ctx);
      ::_exit(0);
    }
    // Killed as soon as the journal shows that it puts files in place.
    const fs::path journal = root / ".asltmm-import-journal";
    // Spins until the journal appears or the child exits on its own; the spin bound ends the wait
    // even when neither happens.
    for (int spin = 0; spin < 2000000 && !fs::exists(journal); ++spin) {
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) break;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // The scan is the step that recovers: it must remove the journal and every temporary entry of
    // the import.
    Reply scanned = call_command("saves_scan", json::object(), ctx);
    ASSERT_TRUE(scanned.resolved);
    // symlink_status also catches a dangling link by the journal's name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
    std::vector<std::string> after = tree_listing(slot);
    for (const std::string& line : after) EXPECT_EQ(line.find(".asltmm-import-"), std::string::npos) << line;
    // progress.save is a link only if the import was undone, since a completed import puts a file
    // there.
    if (fs::is_symlink(slot / "saves" / "progress.save")) {
      ++undone;
      EXPECT_EQ(after, slot_before);
      EXPECT_EQ(fs::read_symlink(slot / "saves" / "progress.save"), elsewhere / "target");
    } else {
      ++finished;
      EXPECT_EQ(read_text(slot / "saves" / "progress.save"), "new progress");
      EXPECT_EQ(read_text(slot / "saves" / "f2999.save"), "n");
      EXPECT_EQ(read_text(slot / "saves" / "\xff\xfe.save"), "bytes");
      EXPECT_EQ(read_text(slot / "saves" / "keep.save"), "kept");
      // back to the slot as it was, for the next round
      fs::remove_all(slot);
      write_text(slot / "saves" / "keep.save", "kept");
      write_text(slot / "saves" / "\xff\xfe.save", "bytes");
      fs::create_symlink(elsewhere / "target", slot / "saves" / "progress.save");
    }
  }
  // The counts are recorded, not asserted, since the split between outcomes depends on timing.
  RecordProperty("undone", undone);
  RecordProperty("finished", finished);
}

// What a kill left in a slot or in save_backups: never counted by a scan or carried by an export or a backup,
// and removed by the next scan and before the next backup.
TEST_F(SaveArchiveTest, LeftoversOfAKilledImportAreNeitherCountedNorCarriedAndAreRemoved) {
  const fs::path slot = root / "profile1";
  write_text(slot / "saves" / "progress.save", "{}");
  const std::vector<std::string> clean = tree_listing(slot);
  // Leftovers named as an interrupted import and an unfinished backup would leave them; the
  // replays folder is made only to hold one of them.
  auto leave_leftovers = [&] {
    write_text(slot / "saves" / ".asltmm-import-4242-0", std::string(5000, 'x'));
    write_text(slot / "replays" / ".asltmm-import-4242-1", std::string(7000, 'y'));
    write_text(backups / ".auto_backup_profile1_2026-12-17T04-23-29.zip.tmp-abcdefghij", "half a backup");
  };

  // An export while they are there does not carry them.
  leave_leftovers();
  dialogs.save_answer = (files / "out.zip").string();
  EXPECT_EQ(reply("saves_export", "profile1", false), kDone);
  std::vector<std::string> exported;
  for (const auto& [name, content] : testing::read_zip_entries((files / "out.zip").string())) exported.push_back(name);
  EXPECT_EQ(exported, (std::vector<std::string>{"_meta.json", "profile1/replays/", "profile1/saves/",
                                                "profile1/saves/progress.save"}));

  // The scan counts the slot without them, and removes them.
  ojson scanned = call_command("saves_scan", json::object(), ctx).value;
  // A size of 2 is the "{}" of progress.save alone, so the 5000 and 7000 leftover bytes were not
  // counted.
  EXPECT_EQ(scanned["slots"][0]["size"], 2u);
  // replays/ held only a leftover and is left empty by the scan; fs::remove deletes only an empty
  // folder, so it is taken away before the tree is compared.
  fs::remove(slot / "replays");
  EXPECT_EQ(tree_listing(slot), clean);
  // The partial backup is not listed as a backup.
  EXPECT_EQ(scanned["backups"], ojson::array());

  // The backup before an import neither carries them nor leaves the partial backup beside it.
  leave_leftovers();
  testing::write_archive(files / "in.zip", "zip", {{ArchiveEntry::File, "saves/prefs.save", "p"}});
  EXPECT_EQ(import_archive(files / "in.zip"), kDone);
  ASSERT_EQ(backup_files().size(), 1u);
  std::vector<std::string> backed_up;
  for (const auto& [name, content] : testing::read_zip_entries(backup_files()[0].string())) backed_up.push_back(name);
  // replays/ exists again through the leftover and is carried as an empty folder, without the
  // leftover file.
  EXPECT_EQ(backed_up, (std::vector<std::string>{"profile1/replays/", "profile1/saves/", "profile1/saves/progress.save"}));
  EXPECT_FALSE(fs::exists(slot / "saves" / ".asltmm-import-4242-0"));
  EXPECT_FALSE(fs::exists(slot / "replays" / ".asltmm-import-4242-1"));
}

// Sets the uncompressed size of every entry in its local header (where given) and in the central directory.
void declare_size(const fs::path& path, uint32_t size) {
  std::string bytes = read_text(path);
  // Searching on from 4 bytes past each signature visits every header once. In the ZIP format the
  // uncompressed size sits at offset 22 of a local file header and at offset 24 of a central
  // directory header. A field of 0 is left as it is, so a header that gives its size elsewhere
  // keeps that zero.
  auto patch = [&](const std::string& signature, size_t field) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
      uint32_t old = 0;
      std::memcpy(&old, bytes.data() + at + field, 4);
      if (old != 0) std::memcpy(bytes.data() + at + field, &size, 4);
    }
  };
  patch(std::string("PK\x03\x04", 4), 22);
  patch(std::string("PK\x01\x02", 4), 24);
  write_text(path, bytes);
}

TEST_F(SaveArchiveTest, AnEntryThatGivesMoreThanItDeclaresIsRefused) {
  const fs::path slot = root / "profile1";
  write_text(slot / "saves" / "progress.save", "mine");
  const std::vector<std::string> slot_before = tree_listing(slot);
  write_stored_zip(files / "lies.zip", {{"saves/progress.save", std::string(100000, 'x')}});
  // 10 bytes declared while the entry holds 100,000: the archive's info takes the declared size,
  // so the excess must be caught while unpacking.
  declare_size(files / "lies.zip", 10);
  Result<SaveArchiveInfo> info = read_save_archive_info(files / "lies.zip");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->unpacked_bytes, 10u);
  dialogs.files_answer = {(files / "lies.zip").string()};
  Reply r = run("saves_import", "profile1", false);
  EXPECT_FALSE(r.resolved);
  // The refusal names the entry whose size did not match.
  EXPECT_EQ(r.value, "压缩包条目的大小与记录不符: saves/progress.save");
  EXPECT_EQ(tree_listing(slot), slot_before);
}

TEST_F(SaveArchiveTest, BackupsListNewestFirstAlsoWithinOneSecond) {
  fs::create_directories(backups);
  // Names as two stamps give them: several backups in one second are numbered from 2.
  for (const char* name : {"auto_backup_profile1_2026-12-17T04-23-29.zip", "auto_backup_profile1_2026-12-17T04-23-29-2.zip",
                           "auto_backup_profile1_2026-12-17T04-23-29-9.zip", "auto_backup_profile1_2026-12-17T04-23-29-10.zip",
                           "auto_backup_profile1_2026-12-17T04-23-30.zip", "auto_backup_profile2_2026-02-30T00-00-00.zip",
                           "other-2.zip", "other.zip"})
    write_text(backups / name, "z");
  std::vector<std::string> names;
  for (const BackupEntry& b : list_backups(backups)) names.push_back(b.name);
  // As expected here, names are ordered descending, which puts other names first and profile2
  // ahead of a later profile1 stamp. Within one stamp the numbers compare as numbers, so -10 comes
  // before -9, and the plain name of a stamp comes last.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "other.zip", "other-2.zip", "auto_backup_profile2_2026-02-30T00-00-00.zip",
                       "auto_backup_profile1_2026-12-17T04-23-30.zip", "auto_backup_profile1_2026-12-17T04-23-29-10.zip",
                       "auto_backup_profile1_2026-12-17T04-23-29-9.zip", "auto_backup_profile1_2026-12-17T04-23-29-2.zip",
                       "auto_backup_profile1_2026-12-17T04-23-29.zip"}));
}

}  // namespace
}  // namespace aslt
