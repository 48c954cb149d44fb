// The crash analysis: which log is read, and what each rule finds in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/call_command.h"
#include "fakes/game_logs.h"
#include "game/crash.h"
#include "util/utf8.h"

namespace aslt {
namespace {

using fakes::call_command;
using fakes::write_log;

// The fixture builds on GameLogsTest, which supplies the logs folder and call; analyze runs the
// crash command and returns its JSON reply.
class CrashCommand : public fakes::GameLogsTest {
 protected:
  ojson analyze() { return call("game_analyze_crash"); }
};

// This is the reply when no log is chosen: logFile is null, every count is zero and every list is
// empty.
const char* kEmptyReport =
    R"({"issues":[],"logFile":null,"errorCount":0,"warnCount":0,"involvedMods":[],"loadedMods":[],"notices":[]})";

TEST_F(CrashCommand, ACrlfLogThroughEveryRule) {
  // The log exercises every rule at once: load lines, manifest complaints for loaded and unloaded
  // mods, paths with both kinds of slash, repeated errors from one mod, warnings and reason
  // patterns.
  const std::vector<std::string> lines = {
      "Godot Engine v4.3.stable.official",
      "[INFO] Finished mod initialization for 'Foo Mod' (foo.id)",
      "[INFO] Finished mod initialization for 'Bar' (bar.id) in 12 ms",
      "[INFO] Finished mod initialization for 'Broken' (broken.id",
      "[ERROR] Mod manifest is missing the 'id' field: C:/Game/mods/bar.id/config.json ",
      "[ERROR] Mod manifest is missing the 'id' field: C:/Game/mods/Lost/mod.json",
      "[ERROR] Mod manifest is missing the 'id' field: C:\\Game\\mods\\Lost\\mod.json",
      "[ERROR] Failed to load C:/Game/mods/Foo/Foo.dll",
      "[ERROR] Failed to load C:\\Game\\mods\\Foo\\Foo.pck",
      "[ERROR] Script error at mods/Foo/main.gd:12",
      "[ERROR]  [ERROR] mods/Quux/q.dll threw   ",
      "[ERROR] mods/Quux/q.gd: call failed 2",
      "[ERROR] mods/Quux/q.gd: call failed 3",
      "[ERROR] mods/Quux/q.gd: call failed 4",
      "[ERROR] mods/Quux/q.gd: call failed 5",
      "[ERROR] Script error in mods\\Baz.pck.dll",
      "[WARN] Low memory",
      "[WARN] Shader cache rebuilt",
      "[ERROR] Mod manifest unreadable in mods/Odd/x.json",
      "[ERROR] Texture is missing the mipmaps: mods/Tex/a.png",
      "[ERROR] Something without a path",
      "System.OutOfMemoryException: out of memory",
      "fatal: unhandled EXCEPTION in main loop",
  };
  std::string log;
  // CRLF line ends check that the carriage return is kept out of names and samples; Baz's sample,
  // for example, ends in ".dll" with nothing after it.
  for (const std::string& l : lines) log += l + "\r\n";
  // The rotated log gets the larger time value, 2000 against 1000, so it is the log read, as
  // logFile shows.
  write_log(logs / "godot2024-05-01_10.00.00.log", log, 2000);
  write_log(logs / "godot.log", "[ERROR] an older run\n", 1000);

  // The expected counts are 15 [ERROR] and 2 [WARN] lines. 'Broken' lacks its closing parenthesis
  // and is not loaded. The bar.id complaint becomes a notice because bar.id is loaded. Involved
  // mods are ordered by error count: Quux has its q.dll line plus four q.gd lines, and its sample
  // loses the doubled tag and trailing blanks.
  EXPECT_EQ(dump_pretty(analyze()), R"({
  "issues": [
    {
      "reason": "内存不足",
      "detail": "游戏耗尽内存。尝试关闭后台程序，或减少加载的 MOD 数量。",
      "mods": []
    },
    {
      "reason": "MOD 清单格式错误",
      "detail": "以下 MOD 的 manifest 文件缺少 id 字段: Lost, Lost",
      "mods": [
        "Lost",
        "Lost"
      ]
    },
    {
      "reason": "致命错误",
      "detail": "游戏发生未处理的异常导致崩溃。",
      "mods": []
    }
  ],
  "logFile": "godot2024-05-01_10.00.00.log",
  "errorCount": 15,
  "warnCount": 2,
  "involvedMods": [
    {
      "name": "Quux",
      "errorCount": 5,
      "sample": "mods/Quux/q.dll threw"
    },
    {
      "name": "Foo",
      "errorCount": 3,
      "sample": "Failed to load C:/Game/mods/Foo/Foo.dll"
    },
    {
      "name": "Baz",
      "errorCount": 1,
      "sample": "Script error in mods\\Baz.pck.dll"
    },
    {
      "name": "Lost",
      "errorCount": 1,
      "sample": "manifest 格式不正确，MOD 未加载"
    }
  ],
  "loadedMods": [
    "Foo Mod",
    "Bar"
  ],
  "notices": [
    "bar.id/config.json: config.json 不是 MOD 清单，是配置文件（MOD 已正常加载）"
  ]
})");
}

TEST_F(CrashCommand, WhichLogIsRead) {
  // Before anything is written the logs folder does not exist, which gives the empty report.
  EXPECT_EQ(dump_compact(analyze()), kEmptyReport);  // no logs folder
  // Neither notes.txt nor godot_backup.log counts as a game log, although both carry the largest
  // times so far.
  write_log(logs / "notes.txt", "[ERROR] x\n", 5000);
  write_log(logs / "godot_backup.log", "[ERROR] x\n", 5000);
  EXPECT_EQ(dump_compact(analyze()), kEmptyReport);  // no game log

  // The run that just ended writes godot.log; it is read when it is the newest.
  write_log(logs / "godot.log", "[ERROR] this run\n", 3000);
  // The rotated log is older, 2000 against 3000, so godot.log wins, and its one [ERROR] line gives
  // errorCount 1.
  write_log(logs / "godot2024-01-01_00.00.00.log", "[WARN] the run before\n", 2000);
  ojson r = analyze();
  EXPECT_EQ(r["logFile"], "godot.log");
  EXPECT_EQ(r["errorCount"], 1);

  // An unreadable log is named and gives nothing else.
  ASSERT_EQ(::mkfifo((logs / "godot2024-09-09_00.00.00.log").c_str(), 0600), 0);
  // The fifo is chosen and named, yet all counts stay zero. Opening a fifo with no writer would
  // wait forever, so the test finishes only because the analysis does not read it.
  EXPECT_EQ(dump_compact(analyze()),
            R"({"issues":[],"logFile":"godot2024-09-09_00.00.00.log","errorCount":0,"warnCount":0,)"
            R"("involvedMods":[],"loadedMods":[],"notices":[]})");
}

TEST(CrashLogChoice, NewestOfTheCurrentAndTheRotatedLogs) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, uint64_t>> logs;  // in listing order
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"the current log newer", {{"godot.log", 5}, {"godot2024-a.log", 4}}, "godot.log"},
      {"a rotated log newer", {{"godot.log", 4}, {"godot2024-a.log", 5}}, "godot2024-a.log"},
      {"equal times: the rotated log", {{"godot.log", 5}, {"godot2024-a.log", 5}}, "godot2024-a.log"},
      {"equal rotated: listing order", {{"godot2024-a.log", 3}, {"godot2024-b.log", 3}}, "godot2024-a.log"},
      {"unknown times last", {{"godot2024-a.log", 0}, {"godot2024-b.log", 7}}, "godot2024-b.log"},
      {"only the current log", {{"godot.log", 0}}, "godot.log"},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<LogFileEntry> entries;
    // Each case gives a name and a time in listing order, and the name also serves as the path.
    for (const auto& [name, time] : c.logs) entries.push_back({name, time, name});
    // Together the cases fix the rules: the newest time wins, a rotated log wins a tie with
    // godot.log, among rotated logs a tie goes to the first listed, 0 sorts after any known time,
    // and no entries give nullopt.
    std::optional<LogFileEntry> chosen = choose_crash_log(entries);
    EXPECT_EQ(chosen ? std::optional<std::string>(chosen->name) : std::nullopt, c.chosen);
  }
}

// Collects the reasons in report order, since the cases compare whole lists.
std::vector<std::string> reasons(const CrashReport& r) {
  std::vector<std::string> out;
  for (const CrashIssue& i : r.issues) out.push_back(i.reason);
  return out;
}

TEST(CrashRules, PatternsMatchAnywhereInAnyCaseOncePerReason) {
  struct Case {
    const char* name;
    std::string log;
    std::vector<std::string> reasons;
  };
  // Matching ignores case, including Unicode lower-casing, so the Kelvin sign U+212A matches k. A
  // match may sit inside a longer word, patterns never span two lines, and each reason appears
  // once however many of its rows match.
  const Case cases[] = {
      {"state divergence, two spellings", "x State divergence\nStateDivergence\n", {"联机状态不同步"}},
      {"lower case", "fatal: something\n", {"致命错误"}},
      {"upper case", "RENDERING DEVICE LOST\n", {"显卡驱动崩溃"}},
      {"three rows of one reason", "FATAL\nUnhandled exception\nApplication crashed\n", {"致命错误"}},
      {"table order, not log order", "rendering device lost\nConnection timed out\nNullReferenceException\n",
       {"空引用异常", "网络连接超时", "显卡驱动崩溃"}},
      {"inside a word", "System.StackOverflowExceptionXYZ\n", {"堆栈溢出"}},
      {"Unicode lower-casing (Kelvin sign)", "Stac\u212AOverflowException\n", {"堆栈溢出"}},
      {"a pattern split over two lines", "Unhandled\r\nexception\n", {}},
      {"the manifest pattern without a complaint", "is missing the 'id' field\n", {}},
      {"nothing", "all good\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reasons(analyze_log_text(c.log)), c.reasons);
  }
  // Of one reason, the first matching row gives the detail.
  CrashReport memory = analyze_log_text("out of memory\nOutOfMemoryException\n");
  ASSERT_EQ(memory.issues.size(), 1u);
  // The expectation ties the detail to crash_patterns()[2], the row the test takes as the one
  // matched by "out of memory".
  EXPECT_EQ(memory.issues[0].detail, crash_patterns()[2].detail);
}

TEST(CrashRules, ModNameFromTheFileSuffixes) {
  // The table fits this rule: trailing .json is cut, then .dll, then .pck, case-sensitively.
  // Foo.json.dll keeps .json because .json was checked before .dll was removed, Foo.dll.pck keeps
  // .dll, and Foo.DLL keeps its upper-case suffix.
  const std::pair<std::string, std::string> cases[] = {
      {"Foo.dll", "Foo"},         {"Foo.pck", "Foo"},           {"Foo.json", "Foo"},
      {"Foo.json.json", "Foo"},   {"Foo.dll.json", "Foo"},      {"Foo.pck.dll", "Foo"},
      {"Foo.dll.pck", "Foo.dll"}, {"Foo.json.dll", "Foo.json"}, {"Foo.DLL", "Foo.DLL"},
      {"Foo.pck.pck", "Foo"},     {"Foo", "Foo"},               {"Foo.dll.dll.pck.pck", "Foo.dll.dll"},
  };
  for (const auto& [piece, name] : cases) {
    SCOPED_TRACE(piece);
    CrashReport r = analyze_log_text("[ERROR] load failed: mods/" + piece + "\n");
    ASSERT_EQ(r.involved_mods.size(), 1u);
    EXPECT_EQ(r.involved_mods[0].name, name);
  }
}

TEST(CrashRules, ManifestComplaintsOfLoadedModsAreNotices) {
  struct Case {
    const char* name;
    std::string log;
    std::vector<std::string> notices;
    std::vector<std::string> missing;  // the manifest issue's mods; empty: no such issue
  };
  const std::string loaded = "Finished mod initialization for 'Alpha Mod' (alpha)\n";
  const std::string complaint = "[ERROR] Mod manifest is missing the 'id' field: mods/";
  const std::string notice = "alpha/settings.json: settings.json 不是 MOD 清单，是配置文件（MOD 已正常加载）";
  // A complaint whose folder under mods/ is a loaded mod id becomes a notice, wherever the load
  // line sits in the log. A folder that matches only a display name still counts as missing. A
  // path with no file after the folder gives neither a notice nor an issue.
  const Case cases[] = {
      {"the folder is a loaded id", loaded + complaint + "alpha/settings.json\n", {notice}, {}},
      {"the complaint before the load line", complaint + "alpha/settings.json\n" + loaded, {notice}, {}},
      {"the folder is a loaded name, not an id", loaded + complaint + "Alpha Mod/mod.json\n", {}, {"Alpha Mod"}},
      {"one loaded, one not", loaded + complaint + "alpha/settings.json\n" + complaint + "beta/mod.json\n",
       {notice}, {"beta"}},
      {"too few pieces", complaint + "alpha\n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrashReport r = analyze_log_text(c.log);
    EXPECT_EQ(r.notices, c.notices);
    std::vector<std::string> missing;
    for (const CrashIssue& i : r.issues)
      if (i.reason == kManifestReason) missing = i.mods;
    EXPECT_EQ(missing, c.missing);
  }
}

TEST(CrashRules, SamplesAreCutToTheirFirst120Characters) {
  std::string han;
  for (int i = 0; i < 200; ++i) han += "错";
  CrashReport r = analyze_log_text("[ERROR] mods/Cjk/" + han + "\n");
  ASSERT_EQ(r.involved_mods.size(), 1u);
  EXPECT_EQ(r.involved_mods[0].name, "Cjk");
  std::string expected = "mods/Cjk/";
  // The sample is cut at 120 characters, not bytes: "mods/Cjk/" takes 9 of them, leaving 111 of
  // the three-byte 错.
  for (int i = 0; i < 111; ++i) expected += "错";
  EXPECT_EQ(r.involved_mods[0].sample, expected);
  EXPECT_EQ(utf8_chars(r.involved_mods[0].sample).size(), 120u);
}

}  // namespace
}  // namespace aslt
