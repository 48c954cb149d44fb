// Reading a progress.save that anyone may have written: the summary's rules on odd values, and the bounds on the
// work one file can cost.
#include "saves/progress.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "fakes/temp_tree.h"
#include "saves/records.h"
#include "util/json.h"

namespace aslt {
namespace {

// A character record with wins, its id numbered.
std::string record(size_t i) { return R"({"id":"CHARACTER.M)" + std::to_string(i) + R"(","total_wins":1})"; }

std::string records(size_t count) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) out += (i ? "," : "") + record(i);
  return out + "]";
}

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The summary as the page gets it, "null" for none.
std::string summary_text(std::string_view text, const ProgressLimits& limits = {}) {
  std::optional<ProgressSummary> s = summarize_progress(text, limits);
  return s ? dump_compact(to_json(*s)) : "null";
}

std::string with_score(uint64_t score, const std::string& characters = "[]") {
  ProgressSummary s;
  s.current_score = score;
  ojson out = to_json(s);
  if (characters != "[]") out["characters"] = ojson::parse(characters);
  return dump_compact(out);
}

TEST(ProgressSummary, OddValuesAndRepeatedKeys) {
  const std::string zero = with_score(0);
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const std::string foo = R"([{"id":"CHARACTER.FOO","name":"FOO","wins":2,"losses":0,"maxAscension":0,"playtime":0,"bestStreak":0}])";
  const Case cases[] = {
      {"a later member of the same key counts", R"({"current_score":1,"current_score":2})", with_score(2)},
      {"a later member that is no number gives 0", R"({"current_score":1,"current_score":"x"})", zero},
      {"a later list replaces an earlier one",
       R"({"character_stats":[{"id":"CHARACTER.A","total_wins":1}],"character_stats":[{"id":"CHARACTER.FOO","total_wins":2}]})",
       with_score(0, foo)},
      {"within a record the last id counts",
       R"({"character_stats":[{"id":7,"id":"CHARACTER.FOO","total_wins":5,"total_wins":2}]})", with_score(0, foo)},
      {"an id replaced by a number is none", R"({"character_stats":[{"id":"CHARACTER.FOO","id":7,"total_wins":2}]})",
       zero},
      {"a number member holding a list gives 0", R"({"current_score":[1,2],"character_stats":[{"id":"X","total_wins":{"a":1}}]})",
       zero},
      {"members of nested objects are not the top's", R"({"x":{"current_score":9},"current_score":3})", with_score(3)},
      {"a top value that is no object", "[1,2]", zero},
      {"one byte-order mark is dropped", "\xEF\xBB\xBF{\"current_score\":4}", with_score(4)},
      {"a second one is not", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "null"},
      {"invalid UTF-8 inside a text", "{\"unique_id\":\"\xff\"}", "null"},
      {"text after the value", R"({"current_score":4} x)", "null"},
      {"a comment", "{/* c */\"current_score\":4}", "null"},
      {"empty", "", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(summary_text(c.text), c.expected);
  }
}

TEST(ProgressSummary, TheWorkOfOneFileIsBounded) {
  // Records past the cap are parsed, not kept: the first ones stay.
  std::optional<ProgressSummary> many =
      summarize_progress(R"({"character_stats":)" + records(20000) + R"(,"current_score":8})");
  ASSERT_TRUE(many);
  ASSERT_EQ(many->characters.size(), kMaxCharacterRecords);
  EXPECT_EQ(many->characters.front().id, "CHARACTER.M0");
  EXPECT_EQ(many->characters.back().id, "CHARACTER.M" + std::to_string(kMaxCharacterRecords - 1));
  EXPECT_EQ(many->current_score, 8u);

  // Nesting: the whole document counts, the top object included.
  EXPECT_NE(summary_text(nested(kMaxProgressDepth)), "null");
  EXPECT_EQ(summary_text(nested(kMaxProgressDepth + 1)), "null");
  EXPECT_EQ(summary_text(R"({"x":)" + nested(kMaxProgressDepth) + "}"), "null");
  EXPECT_EQ(summary_text(nested(1000000)), "null");

  // A read that outlasts its budget gives no summary; the same text within it gives one.
  const std::string large = R"({"character_stats":)" + records(100000) + "}";
  ProgressLimits no_time;
  no_time.time_budget = std::chrono::steady_clock::duration::zero();
  EXPECT_EQ(summary_text(large, no_time), "null");
  EXPECT_NE(summary_text(large), "null");
}

TEST(ProgressSummary, TheFileIsReadUpToItsLimit) {
  testing::TempRoot root;
  const std::filesystem::path file = root / "progress.save";
  testing::write_text(file, "{\"current_score\":6}");
  ASSERT_TRUE(read_progress_summary(file));
  EXPECT_EQ(read_progress_summary(file)->current_score, 6u);
  EXPECT_FALSE(read_progress_summary(root / "missing.save"));
  EXPECT_FALSE(read_progress_summary(root.path()));  // a folder
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(read_progress_summary(root / "fifo"));  // never waits for a writer
}

}  // namespace
}  // namespace aslt
