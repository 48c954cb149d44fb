/*
 * Tests the wait for an answer and the removal of steam_appid.txt. FakeClock stands in for real
 * time: poll_for_answer reads elapsed time through now(), and its sleep() only advances the
 * counter and counts the call, so an eleven-second wait finishes at once and every pause can be
 * counted. The file tests write a steam_appid.txt into a temporary folder, call
 * remove_steam_appid_file on that folder, and check only whether the entry is still there
 * afterwards.
 */
#include "mods/steam_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes/temp_tree.h"

namespace aslt {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class FakeClock : public PollClock {
 public:
  milliseconds now() override { return t; }
  void sleep(milliseconds d) override {
    t += d;
    ++sleeps;
  }
  // Starts far from zero, so the checks only pass if the loop measures time from its own start and
  // not from the clock's origin.
  milliseconds t{123456};
  int sleeps = 0;
};

TEST(PollLoop, TakesAnAnswerUpToElevenSecondsAndWaitsNoLonger) {
  struct Case {
    long answer_at_ms;  // since the loop started; negative: never
    bool taken;
    long ended_at_ms;
  };
  // Trace for 10949: the frame at 10900 sees too little time, the loop sleeps 50 ms, the frame at
  // 10950 sends, and the loop ends there. For 11050, the last frame runs at 11000, before the
  // answer, so nothing is taken.
  const Case cases[] = {
      {0, true, 0},
      {10900, true, 10900},
      {10949, true, 10950},
      {11050, false, 11000},
      {-1, false, 11000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer_at_ms);
    FakeClock clock;
    const milliseconds start = clock.t;
    Mailbox<int> mailbox;
    int frames = 0;
    auto run_callbacks = [&] {
      ++frames;
      if (c.answer_at_ms >= 0 && clock.t - start >= milliseconds(c.answer_at_ms)) mailbox.send(42);
    };
    std::optional<int> answer = poll_for_answer<int>(run_callbacks, mailbox, clock);
    EXPECT_EQ(answer.has_value(), c.taken);
    EXPECT_EQ(answer.value_or(42), 42);
    EXPECT_EQ((clock.t - start).count(), c.ended_at_ms);
    // One frame before each 50 ms sleep and one at the end.
    EXPECT_EQ(frames, clock.sleeps + 1);
  }
}

TEST(SteamAppIdFile, OnlyOurOwnIdIsRemoved) {
  struct Case {
    const char* name;
    std::string content;
    bool removed;
  };
  // Only content that trims to exactly our id counts. The last case still trims to our id, yet the
  // file is kept, so its size is checked as well as its text.
  const Case cases[] = {
      {"our id", "2417736", true},
      {"our id with a line end", "2417736\n", true},
      {"our id with blanks", "  2417736 \r\n", true},
      {"another game", "480\n", false},
      {"a longer number", "24177360", false},
      {"empty", "", false},
      {"our id in a large file", "2417736" + std::string(100000, ' '), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempRoot dir;
    testing::write_text(dir / "steam_appid.txt", c.content);
    remove_steam_appid_file(dir.path());
    EXPECT_EQ(fs::exists(dir / "steam_appid.txt"), !c.removed);
  }
}

TEST(SteamAppIdFile, LinksFoldersAndPipesAreLeftAlone) {
  testing::TempRoot dir;
  testing::write_text(dir / "target.txt", "2417736");
  fs::create_directories(dir / "link");
  fs::create_symlink(dir / "target.txt", dir / "link" / "steam_appid.txt");
  fs::create_directories(dir / "folder" / "steam_appid.txt");
  fs::create_directories(dir / "fifo");
  ASSERT_EQ(mkfifo((dir / "fifo" / "steam_appid.txt").c_str(), 0600), 0);
  for (const char* sub : {"link", "folder", "fifo"}) {
    remove_steam_appid_file(dir / sub);  // a FIFO must not block the helper
    // symlink_status looks at the entry itself, so the link counts as present whether or not its
    // target still exists.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir / sub / "steam_appid.txt"))) << sub;
  }
  // The link's target still holds our id unchanged, so the link was not followed.
  EXPECT_EQ(testing::read_text(dir / "target.txt"), "2417736");
}

}  // namespace
}  // namespace aslt
