// The game's logs: the reading rule for long logs, the listing, the Logs page's two commands and the version search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "fakes/call_command.h"
#include "fakes/game_logs.h"
#include "fakes/temp_tree.h"
#include "game/log_files.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::call_command;
using fakes::write_log;

// Expected outputs always follow this banner with a line feed; it appears only when a cut tail
// still holds a line feed, as the cases below show.
const std::string kBanner = "[... 日志过长，仅显示末尾部分 ...]";

std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ReadLogFile, WholeUpToTheLimitElseTheTailAfterABanner) {
  testing::TempRoot root;
  // 524288 bytes of 64-byte lines.
  const std::string line64 = std::string(63, 'x') + "\n";
  // 8192 lines of 64 bytes give 524288 bytes, the largest log that comes back whole.
  const std::string exact = repeat(line64, 8192);
  const std::string one_more = "a" + exact;  // the tail is `exact`, whose first line is cut
  // 174762 characters of 3 bytes each make 524286 bytes, the part of the cut log that is whole
  // characters.
  const std::string han_tail = repeat("中", 174762);  // 524286 bytes
  struct Case {
    const char* name;
    std::string content;
    std::string expected;
  };
  // In a cut log the tail is its last 524288 bytes; when the tail holds a line feed, everything up
  // to and including the first one is dropped and the banner takes its place. For "524289 bytes"
  // the tail is exactly `exact`, yet its first 64-byte line is still dropped, because the reader
  // cannot tell it began on a line boundary. For the invalid byte in a long log, 6 + 524282 + 2 =
  // 524290 bytes leave a tail starting at "cut\n", which is dropped.
  const Case cases[] = {
      {"exactly 524288 bytes", exact, exact},
      {"524289 bytes", one_more, kBanner + "\n" + exact.substr(64)},
      {"no line feed in the tail", "line\n" + std::string(600000, 'a'), std::string(524288, 'a')},
      // 524288 = 3 * 174762 + 2: the tail starts with the last two bytes of a character.
      {"a character cut in two, no line feed", repeat("中", 200000), "\uFFFD\uFFFD" + han_tail},
      {"a character cut in two before a line feed", repeat("中", 200000) + "\nend\n",
       kBanner + "\nend\n"},
      {"an invalid byte in a small log", "ok \xff line\r\n", "ok \uFFFD line\r\n"},
      {"an invalid byte in a long log", "xxcut\n" + std::string(524282, 'b') + "\xfe\n",
       kBanner + "\n" + std::string(524282, 'b') + "\uFFFD\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = root / "log.txt";
    testing::write_text(file, c.content);
    std::string got = read_log_file(file);
    // The sizes are compared first so that a mismatch reports two lengths, and the content check
    // prints only 80 bytes instead of half a megabyte. A tail that starts with cut characters
    // comes back longer than the limit: each stray byte becomes a 3-byte U+FFFD.
    EXPECT_EQ(got.size(), c.expected.size());
    EXPECT_TRUE(got == c.expected) << got.substr(0, 80);
  }
}

TEST(ReadLogFile, OnlyRegularFilesAreRead) {
  testing::TempRoot root;
  // Opening a FIFO for reading blocks until a writer appears, so the two-second bound below fails
  // if read_log_file opens it rather than checking the file's kind first.
  ASSERT_EQ(::mkfifo((root / "fifo.log").c_str(), 0600), 0);
  fs::create_directories(root / "folder.log");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_log_file(root / "fifo.log"), "");  // returns at once, no writer needed
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(read_log_file(root / "folder.log"), "");
  EXPECT_EQ(read_log_file(root / "missing.log"), "");
}

using LogCommands = fakes::GameLogsTest;

// The fixture creates no logs folder here, so each command answers with its empty shape instead of
// failing.
TEST_F(LogCommands, NoLogsFolderGivesEmptyValues) {
  EXPECT_EQ(dump_compact(call("logs_get_latest")), R"({"files":[],"content":""})");
  EXPECT_EQ(call("logs_read", {{"fileName", "godot.log"}}), "");
  EXPECT_EQ(dump_compact(call("game_get_version")), R"({"version":null,"engine":null})");
}

TEST_F(LogCommands, LatestListsTheFiftyNewestLogsAndTheNewestText) {
  // Rotated log i is written at base - i * 1000, so log 0 is the newest rotated one even though
  // its name sorts first.
  const int64_t base = 1700000000000;
  for (int i = 0; i < 60; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "godot2024-01-01_00.00.%02d.log", i);
    // Names and times run in opposite directions, so the order shown is the times' order.
    write_log(logs / name, "run " + std::to_string(i) + "\n", base - i * 1000);
  }
  write_log(logs / "godot.log", "current run\n", base + 5000);
  write_log(logs / "b-equal.log", "b\n", base + 1000);
  write_log(logs / "a-equal.log", "a\n", base + 1000);
  write_log(logs / "before-1970.log", "old\n", -5000);
  write_log(logs / "notes.txt", "not a log\n", base + 9000);
  write_log(logs / "godot.LOG", "not a log either\n", base + 9000);

  ojson r = call("logs_get_latest");
  // godot.log is newest at base + 5000; the two equal times at base + 1000 tie and are ordered by
  // name, a before b. Rotated logs 0 to 46 follow, 3 + 47 = 50 entries, and the listing stops
  // there. notes.txt and godot.LOG are left out despite being newer: only names ending in
  // lowercase ".log" are listed.
  std::vector<std::string> expected = {"godot.log", "a-equal.log", "b-equal.log"};
  for (int i = 0; i < 47; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "godot2024-01-01_00.00.%02d.log", i);
    expected.push_back(name);
  }
  EXPECT_EQ(r["files"].get<std::vector<std::string>>(), expected);
  EXPECT_EQ(r["content"], "current run\n");

  // Below the fifty newest, the file from before 1970 counts as time 0 and comes last.
  for (const DirEntry& e : list_dir_sorted(logs))
    if (e.name.rfind("godot2", 0) == 0 || e.name == "godot.log") fs::remove(e.path);
  // Once the others are removed, the two equal-time logs keep their name order, and the negative
  // time sorts after them.
  EXPECT_EQ(dump_compact(call("logs_get_latest")["files"]), R"(["a-equal.log","b-equal.log","before-1970.log"])");
}

TEST_F(LogCommands, ReadTakesOnlyAPlainNameInTheLogsFolder) {
  write_log(logs / "godot.log", "the log\n", 1000);
  // Files that the refused names would reach if they were joined as given.
  testing::write_text(steam.data_dir / "config.json", "outside");
  testing::write_text(logs / "a", "a");
  testing::write_text(logs / "a\\b", "backslash");
  testing::write_text(logs / "C:x", "drive");
  for (const std::string& name : {std::string(".."), std::string("../config.json"), std::string("a\\b"),
                                  std::string("C:x"), std::string("a\0b", 3), std::string(""), std::string("."),
                                  (steam.data_dir / "config.json").string(), std::string("/etc/passwd")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call("logs_read", {{"fileName", name}}), "");
  }
  EXPECT_EQ(call("logs_read", {{"fileName", "godot.log"}}), "the log\n");
  // A missing plain name also gives "", so an empty reply does not tell a refused name from an
  // absent file.
  EXPECT_EQ(call("logs_read", {{"fileName", "missing.log"}}), "");
}

TEST_F(LogCommands, NamesThatAreNotUtf8AreTwoEntriesAndEachReadsItsOwnFile) {
  write_log(logs / "godot\xff.log", "first\n", 3000);
  write_log(logs / "godot\xfe.log", "second\n", 2000);
  write_log(logs / "b\xff\\c.log", "backslash\n", 1000);
  write_log(logs / "godotA.log", "plain A\n", 500);
  ojson latest = call("logs_get_latest");
  // A byte that is not UTF-8 is listed as the text backslash, x and two lowercase hex digits, and
  // a real backslash is doubled. The JSON escaping doubles each backslash again. The order is by
  // the write times 3000, 2000, 1000 and 500.
  EXPECT_EQ(dump_compact(latest["files"]), R"(["godot\\xff.log","godot\\xfe.log","b\\xff\\\\c.log","godotA.log"])");
  EXPECT_EQ(latest["content"], "first\n");
  // Reading maps the escaped text back to the original bytes, so the two names that differ only in
  // their invalid byte reach different files.
  EXPECT_EQ(call("logs_read", {{"fileName", "godot\\xff.log"}}), "first\n");
  EXPECT_EQ(call("logs_read", {{"fileName", "godot\\xfe.log"}}), "second\n");
  EXPECT_EQ(call("logs_read", {{"fileName", "godotA.log"}}), "plain A\n");
  // A name that holds a backslash is not read, whether written as itself or through the escapes; texts that no
  // listed name gives read nothing.
  for (const char* text : {"b\\xff\\\\c.log", "godot\\x41.log", "godot\\xFF.log", "godot\\xf.log", "godot\\x", "godot\\q.log"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(call("logs_read", {{"fileName", text}}), "");
  }
}

TEST_F(LogCommands, VersionComesFromTheNewestLogThatHasOne) {
  struct Log {
    std::string name;
    std::string content;
    int64_t time;
  };
  struct Case {
    const char* name;
    std::vector<Log> logs;
    std::string expected;
  };
  // Each filler is 20001 bytes; the cases below use it to push a line out of the searched top part
  // or away from the searched tail.
  const std::string filler = std::string(20000, '.') + "\n";  // more than one end's share of a log
  // Logs are tried from the newest time down, and the reply comes from the first log that has a
  // non-blank version line. The engine is taken only from that same log, and in any log a later
  // line of either kind replaces an earlier one. Trailing CR, spaces and tabs are trimmed. In the
  // cut-line case the dots and their line feed take 16371 bytes, so the 23-byte version line runs
  // from byte 16371 to 16394, and a top part ending in that span leaves only part of the line: no
  // version at all, not a partial one.
  const Case cases[] = {
      {"the current run's log names its version at the top of a long run",
       {{"godot2024-01.log", "Release Version: 0.97.0\n", 1000},
        {"godot.log", "Engine Version: 4.3\nRelease Version: 0.98.2\n" + filler + filler, 3000}},
       R"({"version":"0.98.2","engine":"4.3"})"},
      {"the newest log without a version is passed over",
       {{"godot.log", "starting\n", 9000},
        {"godot2024-02.log", "Engine Version: 4.3\n", 3000},
        {"godot2024-01.log", "Release Version: 0.9.1\r\nEngine Version: 4.2\r\n", 2000}},
       R"({"version":"0.9.1","engine":"4.2"})"},
      {"an engine line without a version line does not reach the reply",
       {{"godot2024-02.log", "Engine Version: 4.3\n", 3000}, {"godot2024-01.log", "Release Version: 0.9\n", 2000}},
       R"({"version":"0.9","engine":null})"},
      {"an older godot.log comes after a newer rotated log",
       {{"godot2024-01.log", "Release Version: 1.0\n", 3000}, {"godot.log", "x Release Version: 1.1 \n", 1000}},
       R"({"version":"1.0","engine":null})"},
      {"blanks around, and a later line replaces an earlier one",
       {{"godot2024-01.log", "Release Version: 1.0\nEngine Version:  4.1\t\nRelease Version:   1.2.3  \n", 1}},
       R"({"version":"1.2.3","engine":"4.1"})"},
      {"blanks alone after the marker are no version",
       {{"godot2024-02.log", "Release Version:   \r\nEngine Version: 4.3\n", 3000},
        {"godot2024-01.log", "Release Version: 0.8\n", 2000}},
       R"({"version":"0.8","engine":null})"},
      {"the line at the end of a long log replaces the one at its top",
       {{"godot2024-02.log", "Release Version: 2.0\n" + filler + filler + "Release Version: 2.1\n", 3000}},
       R"({"version":"2.1","engine":null})"},
      {"the middle of a long log is not searched",
       {{"godot2024-02.log", filler + "Release Version: 2.0\n" + filler, 3000},
        {"godot2024-01.log", "Release Version: 0.7\n", 2000}},
       R"({"version":"0.7","engine":null})"},
      {"a line cut by the end of the top part gives no version",
       {{"godot2024-02.log", std::string(16370, '.') + "\nRelease Version: 3.0.1\n" + filler + filler, 3000},
        {"godot2024-01.log", "Release Version: 0.7\n", 2000}},
       R"({"version":"0.7","engine":null})"},
      {"no version anywhere", {{"godot2024-01.log", "Engine Version: 4.2\n", 1}, {"godot.log", "", 2}},
       R"({"version":null,"engine":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty logs folder, so no log from an earlier case can supply a
    // version.
    fs::remove_all(logs);
    fs::create_directories(logs);
    for (const Log& l : c.logs) write_log(logs / l.name, l.content, l.time);
    EXPECT_EQ(dump_compact(call("game_get_version")), c.expected);
  }
}

}  // namespace
}  // namespace aslt
