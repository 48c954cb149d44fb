// The save slots: the scan over a whole tree, the two time texts, and the deletion of a backup.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "fakes/call_command.h"
#include "fakes/steam_fixture.h"
#include "fakes/temp_tree.h"
#include "saves/backups.h"
#include "saves/slots.h"
#include "saves/time_text.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::call_command;
using fakes::write_text;

// Sets a file's last-write time (seconds since 1970, negative before).
void set_mtime(const fs::path& path, int64_t seconds) {
  struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  // lutimes stamps the path itself rather than what it points to, so the dangling symlink in the
  // scan test can get its own time; a failure returns from this helper only.
  ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

// Writes a file with the given last-write time.
void write_at(const fs::path& path, const std::string& content, int64_t seconds) {
  write_text(path, content);
  // The stamp comes after the write, because writing would reset the last-write time.
  set_mtime(path, seconds);
}

// Fixture over a fake Steam tree: save roots are looked for under steam_dir, backups live under
// the fake data home, and commands run with a context that carries only the app state.
struct SavesTest : ::testing::Test {
  fakes::SteamFixture steam;
  AppState state;
  CommandContext ctx{&state, nullptr, nullptr, nullptr};
  fs::path steam_dir = steam.data_dir / "steam";
  fs::path backups = steam.temp.data_home() / "ASLTModManager" / "save_backups";

  // Before each test, the game path is pointed at the fake install.
  void SetUp() override { state.game_path = steam.game_path(); }
  // Runs saves_scan with no arguments and returns its reply value; a reply that is not resolved
  // fails the test but its value is still returned.
  ojson scan() {
    Reply r = call_command("saves_scan", json::object(), ctx);
    EXPECT_TRUE(r.resolved);
    return r.value;
  }
};

TEST_F(SavesTest, ScanGivesEverySlotOfTheFirstAllDigitRootWithItsSummaryAndTheBackups) {
  // 555 is the root: 123abc has letters, and 777 is a later all-digit folder whose slot never
  // shows up in the expected reply.
  const fs::path root = steam_dir / "555";
  // Not the root: letters among the digits, and a later all-digit folder.
  write_text(steam_dir / "123abc" / "profile1" / "saves" / "progress.save", "{}");
  write_text(steam_dir / "777" / "profile3" / "saves" / "prefs.save", "{}");

  // Odd values, traced to the expected summary: -1 playtime and 5.0 floors give 0, a three-item
  // card list counts 3, a text in place of the relic list gives 0, and two epochs count 2. SHADE
  // (no wins, no losses) and the record with id 12 are left out; FOO's -3 and 1.5 become 0.
  const json progress = {
      {"total_playtime", -1},
      {"floors_climbed", 5.0},
      {"current_score", 1234},
      {"total_unlocks", 7},
      {"discovered_cards", {1, 2, 3}},
      {"discovered_relics", "not a list"},
      {"epochs", json::array({json::object(), json::object()})},
      {"unique_id", "u-1"},
      {"character_stats",
       {
           {{"id", "CHARACTER.WARDEN"}, {"total_wins", 3}, {"total_losses", 2}, {"max_ascension", 4},
            {"playtime", 100}, {"best_win_streak", 2}},
           {{"id", "CHARACTER.SHADE"}, {"total_wins", 0}, {"total_losses", 0}},
           {{"id", "CHARACTER.FOO"}, {"total_wins", 1}, {"max_ascension", -3}, {"playtime", 1.5}},
           {{"id", "BARE"}, {"total_losses", 1}},
           {{"id", 12}, {"total_wins", 9}},
       }},
  };
  // A leading byte-order mark is accepted. 1709251200 is 2024-03-01T00:00:00Z.
  write_at(root / "profile1" / "saves" / "progress.save", "\xEF\xBB\xBF" + progress.dump(), 1709251200);
  write_at(root / "profile1" / "saves" / "prefs.save", "prefs", 1709251100);
  // The replay's 100 bytes count toward the slot size, but its later time does not count toward
  // lastModified.
  write_at(root / "profile1" / "replays" / "run.replay", std::string(100, 'r'), 1800000000);  // time not counted
  // A saves folder with no files is listed as empty, with size 0 and a null time.
  fs::create_directories(root / "profile2" / "saves");
  // Invalid UTF-8 gives a null summary while hasProgress stays true; 1709251300 shows as 00:01:40.
  write_at(root / "profile3" / "saves" / "progress.save", "{\"total_playtime\": 5, \"x\": \"\xff\"}", 1709251300);
  // A top value that is no object gives the all-zero summary, not null.
  write_at(root / "modded" / "profile2" / "saves" / "progress.save", "[1, 2]", 1709251400);
  // A dangling link still counts. Its time, 1709251000, is older than the file's 1709251400, so
  // lastModified reads 00:03:20.
  fs::create_symlink("/nowhere", root / "modded" / "profile2" / "saves" / "link");
  set_mtime(root / "modded" / "profile2" / "saves" / "link", 1709251000);

  // The impossible date in the name is not used; a backup's time comes from its last-write time.
  write_at(backups / "auto_backup_profile1_2024-02-30T00-00-00.zip", "one", 1709251200);
  // A negative last-write time gives an empty time text.
  write_at(backups / "auto_backup_profile2_2024-02-30T00-00-00.zip", "two!", -100);
  // OLD.ZIP is expected to be missing from the backups list.
  write_text(backups / "OLD.ZIP", "not a backup");

  const std::string slot_base = path_text(root);
  const ojson zero_summary = {{"totalPlaytime", 0}, {"floorsClimbed", 0}, {"currentScore", 0}, {"totalUnlocks", 0},
                              {"discoveredCards", 0}, {"discoveredRelics", 0}, {"epochs", 0},
                              {"characters", ojson::array()}, {"uniqueId", ""}};
  std::string text = R"({
    "slots": [
      {"slot": "profile1", "modded": false, "path": "BASE/profile1", "hasProgress": true, "hasPrefs": true,
       "empty": false, "lastModified": "2024-03-01T00:00:00Z", "size": SIZE1,
       "summary": {"totalPlaytime": 0, "floorsClimbed": 0, "currentScore": 1234, "totalUnlocks": 7,
                   "discoveredCards": 3, "discoveredRelics": 0, "epochs": 2,
                   "characters": [
                     {"id": "CHARACTER.WARDEN", "name": "守望者", "wins": 3, "losses": 2, "maxAscension": 4,
                      "playtime": 100, "bestStreak": 2},
                     {"id": "CHARACTER.FOO", "name": "FOO", "wins": 1, "losses": 0, "maxAscension": 0,
                      "playtime": 0, "bestStreak": 0},
                     {"id": "BARE", "name": "BARE", "wins": 0, "losses": 1, "maxAscension": 0, "playtime": 0,
                      "bestStreak": 0}],
                   "uniqueId": "u-1"}},
      {"slot": "profile2", "modded": false, "path": "BASE/profile2", "hasProgress": false, "hasPrefs": false,
       "empty": true, "lastModified": null, "size": 0, "summary": null},
      {"slot": "profile2", "modded": true, "path": "BASE/modded/profile2", "hasProgress": true, "hasPrefs": false,
       "empty": false, "lastModified": "2024-03-01T00:03:20Z", "size": SIZE2, "summary": ZERO},
      {"slot": "profile3", "modded": false, "path": "BASE/profile3", "hasProgress": true, "hasPrefs": false,
       "empty": false, "lastModified": "2024-03-01T00:01:40Z", "size": SIZE3, "summary": null}
    ],
    "backups": [
      {"name": "auto_backup_profile2_2024-02-30T00-00-00.zip", "path": "BACKUPS/auto_backup_profile2_2024-02-30T00-00-00.zip",
       "size": 4, "time": ""},
      {"name": "auto_backup_profile1_2024-02-30T00-00-00.zip", "path": "BACKUPS/auto_backup_profile1_2024-02-30T00-00-00.zip",
       "size": 3, "time": "2024-03-01T00:00:00Z"}
    ]
  })";
  // Replaces every occurrence of a placeholder key in the expected text.
  auto put = [&](const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  };
  // progress.save, plus the 5 bytes of prefs.save, plus the 100-byte replay.
  const uint64_t size1 = fs::file_size(root / "profile1" / "saves" / "progress.save") + 5 + 100;
  // 6 bytes of "[1, 2]" plus 8 for the link's target text, so 14.
  const uint64_t size2 = 6 + std::string("/nowhere").size();  // a link counts as itself
  const uint64_t size3 = fs::file_size(root / "profile3" / "saves" / "progress.save");
  put("BASE", slot_base);
  put("BACKUPS", path_text(backups));
  put("SIZE1", std::to_string(size1));
  put("SIZE2", std::to_string(size2));
  put("SIZE3", std::to_string(size3));
  put("ZERO", zero_summary.dump());
  // Both sides are compared as pretty dumps, so key order and slot order must match as well as the
  // values.
  EXPECT_EQ(scan().dump(2), ojson::parse(text).dump(2));
}

TEST_F(SavesTest, ScanOfARootWithOnlyTheModdedProfile2) {
  write_text(steam_dir / "42" / "modded" / "profile2" / "saves" / "prefs.save", "p");
  ojson r = scan();
  ASSERT_EQ(r["slots"].size(), 1u);
  EXPECT_EQ(r["slots"][0]["slot"], "profile2");
  EXPECT_EQ(r["slots"][0]["modded"], true);
  EXPECT_EQ(r["slots"][0]["hasPrefs"], true);
  // A scan creates the backups folder even when it holds no backups.
  EXPECT_TRUE(fs::is_directory(backups));  // made when its path is taken
}

TEST_F(SavesTest, AProgressSaveLargerThanIsReadGivesNoSummary) {
  const fs::path progress = steam_dir / "42" / "profile1" / "saves" / "progress.save";
  const std::string json_text = "{\"current_score\": 5}";
  // 64 << 20 is 67108864 bytes. A file of exactly that size is read; one byte more is not
  // summarized, but it is still reported with its size.
  const size_t limit = size_t{64} << 20;
  for (size_t size : {limit, limit + 1}) {
    SCOPED_TRACE(size);
    // Trailing spaces pad the text to the wanted size and keep it valid JSON.
    write_text(progress, json_text + std::string(size - json_text.size(), ' '));  // valid JSON of that size
    ojson slot = scan()["slots"][0];
    EXPECT_EQ(slot["hasProgress"], true);
    EXPECT_EQ(slot["size"], size);
    if (size == limit)
      EXPECT_EQ(slot["summary"]["currentScore"], 5);
    else
      EXPECT_TRUE(slot["summary"].is_null());
  }
}

// abc is not all-digit, so no root is found, and the existing backup is not listed either.
TEST_F(SavesTest, WithoutASavesRootNothingIsListedNotEvenBackups) {
  write_text(backups / "auto_backup_profile1_x.zip", "z");
  write_text(steam_dir / "abc" / "profile1" / "saves" / "prefs.save", "p");
  EXPECT_EQ(scan().dump(), R"({"slots":[],"backups":[]})");
}

// The cases cover the epoch, a leap day at noon (1709208000), a year change, and 2100-03-01, which
// shows that 2100 has no Feb 29. The stamp uses '-' between time parts and has no Z.
TEST(TimeTexts, StampAndDateTime) {
  struct Case {
    uint64_t seconds;
    const char* stamp;
    const char* date_time;
  };
  // The stamp is the calendar's date and time of the moment, as the date-time text is.
  for (const Case& c : {Case{0, "1970-01-01T00-00-00", "1970-01-01T00:00:00Z"},
                        Case{1709251200, "2024-03-01T00-00-00", "2024-03-01T00:00:00Z"},
                        Case{1709208000, "2024-02-29T12-00-00", "2024-02-29T12:00:00Z"},
                        Case{1735689600, "2025-01-01T00-00-00", "2025-01-01T00:00:00Z"},
                        Case{1709312645, "2024-03-01T17-04-05", "2024-03-01T17:04:05Z"},
                        Case{1797481409, "2026-12-17T04-23-29", "2026-12-17T04:23:29Z"},
                        Case{4107542400, "2100-03-01T00-00-00", "2100-03-01T00:00:00Z"}}) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(timestamp_string_at(c.seconds), c.stamp);
    EXPECT_EQ(utc_date_time_text(static_cast<int64_t>(c.seconds)), c.date_time);
  }
  EXPECT_EQ(slot_label("profile2", true), "profile2_modded");
  // A third argument of 1 adds nothing to the name; 3 adds "-3" before .zip.
  EXPECT_EQ(backup_file_name("profile1", "S", 1), "auto_backup_profile1_S.zip");
  EXPECT_EQ(backup_file_name("profile1", "S", 3), "auto_backup_profile1_S-3.zip");
}

TEST_F(SavesTest, DeleteBackupRemovesOneEntryOfTheBackupsFolderOnly) {
  testing::TempRoot outside;
  write_text(outside / "target.zip", "keep me");
  fs::path config = backups.parent_path() / "config.json";
  write_text(config, "{}");
  write_text(backups / "auto_backup_profile1_a.zip", "backup");
  // A link inside the backups folder points outside it; deleting the link must leave its target
  // intact.
  fs::create_symlink(outside / "target.zip", backups / "link.zip");
  fs::create_directories(backups / "folder.zip" / "inner");
  const std::string refused = R"({"success":false,"error":"只能删除自动备份文件夹中的备份"})";
  struct Case {
    std::string path;
    std::string reply;  // "" for success
  };
  const std::string b = backups.string();
  // Deleting an already removed backup still succeeds. The refused cases are: a path that climbs
  // out with .., the folder itself with or without a trailing slash, a nested entry, an outside
  // file, a bare relative name, and a path with an embedded NUL (length 7 keeps the NUL). A folder
  // directly inside is accepted, then fails with the system's error text.
  const Case cases[] = {
      {b + "/auto_backup_profile1_a.zip", ""},
      {b + "/auto_backup_profile1_a.zip", ""},  // gone meanwhile: still done
      {b + "/link.zip", ""},
      {b + "/../config.json", refused},
      {b, refused},
      {b + "/", refused},
      {b + "/folder.zip/inner", refused},
      {outside.path().string() + "/target.zip", refused},
      {std::string("auto_backup_profile1_a.zip"), refused},
      {b + std::string("/x\0.zip", 7), refused},
      {b + "/folder.zip", R"({"success":false,"error":"Is a directory"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Reply r = call_command("saves_delete_backup", {{"backupPath", c.path}}, ctx);
    ASSERT_TRUE(r.resolved);
    // A successful delete replies with a null error.
    EXPECT_EQ(r.value.dump(), c.reply.empty() ? R"({"success":true,"error":null})" : c.reply);
  }
  // Only the folder that could not be removed is left.
  EXPECT_EQ(testing::tree_listing(backups),
            (std::vector<std::string>{"folder.zip/", "folder.zip/inner/"}));
  EXPECT_EQ(testing::read_text(outside / "target.zip"), "keep me");
  EXPECT_EQ(testing::read_text(config), "{}");
}

}  // namespace
}  // namespace aslt
