// The parent side of the Steam helper: fetch_workshop_details and the unsubscribe step, through the real executable
// with the fake Steam library, and through stand-in programs for what the real helper never does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/fake_steam.h"
#include "fakes/temp_home.h"
#include "fakes/temp_tree.h"
#include "mods/workshop_details.h"
#include "mods/workshop_unsubscribe.h"
#include "util/files.h"

namespace aslt {
namespace {

using fakes::built_helper;
using fakes::FakeSteam;
using fakes::ScopedEnv;


// A shell script standing in for the helper.
SteamHelperProgram stand_in(const testing::TempRoot& dir, const std::string& body) {
  fs::path script = dir / "stand-in";
  testing::write_text(script, "#!/bin/sh\n" + body + "\n");
  chmod(script.c_str(), 0755);
  return {script};
}

// Maps success to "(done)" so successes and failures compare as one string.
std::string error_of(const Status& status) { return status.ok() ? "(done)" : status.error(); }

// Its description holds a newline, quotes and Chinese text, so the cases check that such text
// comes through the helper's reply unchanged.
const WorkshopDetails kFakeItem{"https://images.example/fake-preview.png", "Fake Item", "Line one\n\"Two\" 汉字"};

// Equal when both are absent, or when both are present with equal preview_url, title and
// description.
bool same(const std::optional<WorkshopDetails>& a, const std::optional<WorkshopDetails>& b) {
  return a.has_value() == b.has_value() &&
         (!a || (a->preview_url == b->preview_url && a->title == b->title && a->description == b->description));
}

TEST(FetchWorkshopDetails, ThroughTheHelperWithTheFakeLibrary) {
  WorkshopDetails no_preview = kFakeItem;
  no_preview.preview_url = std::nullopt;
  struct Case {
    const char* scenario;
    const char* id;
    std::optional<WorkshopDetails> details;
  };
  // A non-numeric id and a failing init, call or creation all give no details; the call_failed row
  // shows that a zero exit alone is not enough.
  const Case cases[] = {
      {"", "123", kFakeItem},
      {"no_preview", "123", no_preview},
      {"noise", "123", kFakeItem},  // the library's own lines come first
      {"", "abc", std::nullopt},
      {"init_fail", "123", std::nullopt},
      {"call_failed", "123", std::nullopt},  // exit code 0 without a JSON line
      {"create_fail", "123", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.id);
    FakeSteam steam(c.scenario);
    EXPECT_TRUE(same(fetch_workshop_details(c.id, built_helper()), c.details));
  }
}

TEST(FetchWorkshopDetails, ReplyShape) {
  EXPECT_EQ(dump_compact(workshop_details_json(kFakeItem)),
            "{\"preview_url\":\"https://images.example/fake-preview.png\",\"title\":\"Fake Item\","
            "\"description\":\"Line one\\n\\\"Two\\\" 汉字\"}");
  EXPECT_EQ(dump_compact(workshop_details_json(WorkshopDetails{})),
            "{\"preview_url\":null,\"title\":null,\"description\":null}");
  EXPECT_EQ(dump_compact(workshop_details_json(std::nullopt)), "null");
}

TEST(FetchWorkshopDetails, FirstLineThatParsesWins) {
  struct Case {
    const char* output;
    std::optional<WorkshopDetails> details;
  };
  // In the first output the log line and the broken line fail, the indented line ending in a
  // carriage return is taken, and the later B line is ignored; in the second, a line with fields
  // of the wrong type still wins, with those fields absent.
  const Case cases[] = {
      {"log line\n{broken\n  {\"title\":\"A\",\"description\":\"d\",\"preview_url\":null}\r\n{\"title\":\"B\"}\n",
       WorkshopDetails{std::nullopt, "A", "d"}},
      {"{\"title\":5,\"description\":[\"x\"],\"preview_url\":\"p\"}", WorkshopDetails{"p", std::nullopt, std::nullopt}},
      {"[\"not an object\"]\n\"text\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(details_from_helper_output(c.output), c.details)) << c.output;
}

TEST(FetchWorkshopDetails, StandInsAndTheTimeLimit) {
  testing::TempRoot dir;
  // A missing program and an empty program both give no details.
  EXPECT_FALSE(fetch_workshop_details("123", SteamHelperProgram{dir / "missing"}));
  EXPECT_FALSE(fetch_workshop_details("123", SteamHelperProgram{}));
  // The id text travels as given, after the switch.
  auto echo = fetch_workshop_details("0123", stand_in(dir, R"(printf '{"title":"%s|%s"}\n' "$1" "$2")"));
  // The script echoes its first two arguments: the helper's switch, then 0123 with its leading
  // zero kept.
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->title, "--steam-query-ugc|0123");
  // A failing exit discards even a well-formed reply line.
  EXPECT_FALSE(fetch_workshop_details("123", stand_in(dir, R"(echo '{"title":"T"}'; exit 1)")));

  // A start-up hanging inside the library: the child is ended after the limit.
  FakeSteam steam("hang_init");
  auto begun = std::chrono::steady_clock::now();
  // built_helper(1000) sets the limit; the whole call must come back well within ten seconds.
  EXPECT_FALSE(fetch_workshop_details("123", built_helper(1000)));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
}

TEST(UnsubscribeWorkshopItem, ThroughTheHelperWithTheFakeLibrary) {
  struct Case {
    const char* scenario;
    std::optional<std::string> id;
    std::string outcome;
    bool library_used;
  };
  // The last four ids are refused without starting the helper, so the library is never used;
  // 18446744073709551616 is one past the largest 64-bit value.
  const Case cases[] = {
      {"", "123", "(done)", true},
      {"init_fail", "123", "Steam not running or init failed", true},
      // The library's own lines on standard error come before the helper's reason.
      {"noise,call_failed", "123", "Steam API error: generic failure (result 2)", true},
      {"io_failure", "123", "Steam API error: I/O failure (result 35)", true},
      // Checked before any process starts.
      {"", "abc", "无效的创意工坊 ID", false},
      {"", std::nullopt, "无效的创意工坊 ID", false},
      {"", "18446744073709551616", "无效的创意工坊 ID", false},
      {"", "", "无效的创意工坊 ID", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.id.value_or("(none)"));
    FakeSteam steam(c.scenario);
    EXPECT_EQ(error_of(unsubscribe_workshop_item(c.id, built_helper())), c.outcome);
    EXPECT_EQ(steam.library_used(), c.library_used);
  }
}

TEST(UnsubscribeWorkshopItem, HangingStartUpEndsAtTheLimit) {
  FakeSteam steam("hang_init");
  auto begun = std::chrono::steady_clock::now();
  // A hanging init ends in the timeout message rather than a library error.
  EXPECT_EQ(error_of(unsubscribe_workshop_item("123", built_helper(1000))), "Timeout waiting for Steam callback");
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
}

TEST(UnsubscribeWorkshopItem, StandIns) {
  struct Case {
    const char* name;
    std::string script;
    std::string outcome;
  };
  // Without an UNSUB_ERROR line, a failing run reports its exit code, or None when killed,
  // followed by its standard error; the last marker wins, trimmed, and counts only at a line
  // start. Exit 0 needs an UNSUB_OK line on standard output, otherwise the trimmed output is
  // reported; UNSUB_OK with a failing exit is still a failure.
  const Case cases[] = {
      {"other text", "echo oops >&2; exit 3", "退订进程失败 (exit code: Some(3)): oops"},
      {"killed", "echo partial >&2; kill -9 $$", "退订进程失败 (exit code: None): partial"},
      {"last reason wins", "printf 'noise\\nUNSUB_ERROR:first\\nmore noise\\nUNSUB_ERROR:  second  \\n' >&2; exit 1",
       "second"},
      {"reason not at a line start", "echo 'lib: UNSUB_ERROR:x' >&2; exit 1",
       "退订进程失败 (exit code: Some(1)): lib: UNSUB_ERROR:x"},
      {"exit 0 without UNSUB_OK", "echo '  done  '", "退订进程异常: done"},
      {"exit 0 with UNSUB_OK among other lines", "echo started; echo UNSUB_OK", "(done)"},
      {"UNSUB_OK but a failing exit", "echo UNSUB_OK; exit 2", "退订进程失败 (exit code: Some(2)): "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps each script apart.
    testing::TempRoot dir;
    EXPECT_EQ(error_of(unsubscribe_workshop_item("123", stand_in(dir, c.script))), c.outcome);
  }
  testing::TempRoot dir;
  // A program that cannot start reports the system's reason.
  EXPECT_EQ(error_of(unsubscribe_workshop_item("123", SteamHelperProgram{dir / "missing"})),
            "无法启动退订进程: No such file or directory");
}

}  // namespace
}  // namespace aslt
