// nxm:// links: the parser's rules, and what dispatching a link logs, sends and starts.
#include "nexus/nxm_link.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"
#include "nexus/nxm_dispatch.h"
#include "nexus/search.h"

namespace aslt {
namespace {

// One expected parse result, compared field by field against the NxmLink that parse_nxm_link
// returns; the two ids are unsigned 64-bit and expires is a signed 64-bit value that may be
// absent.
struct Parsed {
  std::string domain;
  uint64_t mod_id;
  uint64_t file_id;
  std::optional<std::string> key;
  std::optional<int64_t> expires;
};

// Each case pairs a link text with the expected fields, or with nullopt when the parser must
// refuse it; for example "18446744073709551616" is one more than the unsigned 64-bit maximum, so
// that mod id makes the whole link fail rather than wrap.
TEST(NxmLink, Parse) {
  struct Case {
    const char* text;
    std::optional<Parsed> want;
  };
  // Accepted and refused texts share one table, so every rule is checked on both sides: trimming,
  // scheme case, the exact "mods" and "files" pieces, the digit rules and the query decoding.
  const Case cases[] = {
      // Blanks around, a percent-encoded slash in the key, another parameter ignored.
      {"  nxm://ashenlattice/mods/12/files/34?key=a%2Fb&expires=1700000000&user_id=9 \u3000",
       Parsed{"ashenlattice", 12, 34, "a/b", 1700000000}},
      {"nxm://ashenlattice/mods/12/files/34", Parsed{"ashenlattice", 12, 34, std::nullopt, std::nullopt}},
      // Scheme names are case-insensitive.
      {"NXM://ashenlattice/mods/12/files/34", Parsed{"ashenlattice", 12, 34, std::nullopt, std::nullopt}},
      {" Nxm://ashenlattice/mods/12/files/34?key=k", Parsed{"ashenlattice", 12, 34, "k", std::nullopt}},
      {"nxm:/ashenlattice/mods/12/files/34", std::nullopt},
      {"https://ashenlattice/mods/12/files/34", std::nullopt},
      {"nxm://ashenlattice/mods/12/file/34", std::nullopt},
      {"nxm://ashenlattice/Mods/12/files/34", std::nullopt},
      {"nxm://ashenlattice/mods/x12/files/34", std::nullopt},
      {"nxm://ashenlattice/mods/12/files", std::nullopt},
      {"nxm://ashenlattice/mods/12/files/", std::nullopt},
      {"nxm://ashenlattice/mods/1 2/files/34", std::nullopt},
      {"nxm://ashenlattice/mods/-12/files/34", std::nullopt},
      // Unsigned 64 bits: the largest fits, one more overflows; one "+" may lead.
      {"nxm://d/mods/18446744073709551615/files/+7", Parsed{"d", 18446744073709551615ull, 7, {}, {}}},
      {"nxm://d/mods/18446744073709551616/files/7", std::nullopt},
      {"nxm://d/mods/++7/files/7", std::nullopt},
      {"nxm://d/mods/+/files/7", std::nullopt},
      // An empty domain is kept; pieces after the fifth are ignored.
      {"nxm:///mods/1/files/2/extra/more?key=k", Parsed{"", 1, 2, "k", {}}},
      // Later parameters win; "expires" that is no integer leaves none; a key without "=" sets nothing.
      {"nxm://d/mods/1/files/2?key=first&key=second&expires=5&expires=soon",
       Parsed{"d", 1, 2, "second", std::nullopt}},
      {"nxm://d/mods/1/files/2?key&expires=-9223372036854775808", Parsed{"d", 1, 2, std::nullopt, INT64_MIN}},
      {"nxm://d/mods/1/files/2?expires=9223372036854775808", Parsed{"d", 1, 2, {}, std::nullopt}},
      // "+" stays a plus; a decoding that is not UTF-8 keeps the raw value; a stray "%" stays.
      {"nxm://d/mods/1/files/2?key=a+b%20c", Parsed{"d", 1, 2, "a+b c", {}}},
      {"nxm://d/mods/1/files/2?key=%FF%FE", Parsed{"d", 1, 2, "%FF%FE", {}}},
      {"nxm://d/mods/1/files/2?key=100%&key2=x", Parsed{"d", 1, 2, "100%", {}}},
      {"nxm://d/mods/1/files/2?=x&KEY=upper", Parsed{"d", 1, 2, std::nullopt, {}}},
      {"nxm://d/mods/1/files/2?key=%e4%b8%ad", Parsed{"d", 1, 2, "\xe4\xb8\xad", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<NxmLink> got = parse_nxm_link(c.text);
    // An ASSERT inside the loop leaves the whole test on a mismatch, so the field checks below
    // never dereference an empty got or want.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    // Both sides are empty here: a refused text has no fields to compare.
    if (!got) continue;
    EXPECT_EQ(got->domain, c.want->domain);
    EXPECT_EQ(got->mod_id, c.want->mod_id);
    EXPECT_EQ(got->file_id, c.want->file_id);
    EXPECT_EQ(got->key, c.want->key);
    EXPECT_EQ(got->expires, c.want->expires);
  }
}

// A collection link needs "collections" as the first path piece after the domain, in any letter
// case and with or without more pieces; "collections" as the domain, as a later piece, or under
// another scheme does not count.
TEST(NxmLink, CollectionLinks) {
  for (const char* text : {"nxm://skyrimspecialedition/collections/qdurkx/revisions/78",
                           " NXM://ashenlattice/Collections/abc?key=k", "nxm://ashenlattice/collections"})
    EXPECT_TRUE(is_nxm_collection_link(text)) << text;
  for (const char* text : {"nxm://ashenlattice/mods/1/files/2", "nxm://collections/mods/1/files/2",
                           "https://ashenlattice/collections/x", "nxm://ashenlattice/mods/collections"})
    EXPECT_FALSE(is_nxm_collection_link(text)) << text;
}

// Stands in for dispatch_nxm_url's outside effects: log lines are kept instead of printed, game is
// the domain reported as the current game, and started jobs are only recorded with the pending
// request each one received.
struct Dispatched {
  std::string game = "dispatchtest";
  std::vector<std::string> log;
  std::vector<std::pair<NxmLink, std::optional<PendingRequest>>> jobs;
  // The three callables fill NxmSeams in its field order and capture this, so a Dispatched must
  // outlive every dispatch call made with its seams.
  NxmSeams seams() {
    return NxmSeams{[this](const std::string& l) { log.push_back(l); },
                    [this](const CommandContext&) { return game; },
                    [this](CommandContext, NxmLink link, std::optional<PendingRequest> p) {
                      // Keeping the link and its pending request together lets a test check which
                      // update request went to which link.
                      jobs.emplace_back(std::move(link), std::move(p));
                    }};
  }
};

// Two requests for mod 501 are registered, then three links for that mod are dispatched; each link
// takes at most one request, oldest first, so the third starts with none.
TEST(DispatchNxmUrl, AGoodLinkStartsOneJobWithItsPendingRequest) {
  fakes::FakeEvents events;
  CommandContext ctx{nullptr, nullptr, &events, nullptr};
  // Elder is registered before Newer, and the test expects this order of registration to decide
  // which link receives which request.
  register_pending_request({"/mods/Elder", "dispatchtest", 501, std::chrono::system_clock::now()});
  register_pending_request({"/mods/Newer", "dispatchtest", 501, std::chrono::system_clock::now()});
  Dispatched d;

  // The domain is written "DispatchTest" while the game is "dispatchtest", yet the first link
  // still finds the request.
  dispatch_nxm_url(ctx, "nxm://DispatchTest/mods/501/files/9?key=SECRET&expires=1", d.seams());
  dispatch_nxm_url(ctx, "nxm://dispatchtest/mods/501/files/9?key=SECRET&expires=1", d.seams());
  dispatch_nxm_url(ctx, "nxm://dispatchtest/mods/501/files/9", d.seams());

  // Every parsed link starts exactly one job, whether or not a request was left for it.
  ASSERT_EQ(d.jobs.size(), 3u);
  // The oldest request of the mod goes to the first link, whatever the domain's letter case; then the next.
  ASSERT_TRUE(d.jobs[0].second);
  EXPECT_EQ(d.jobs[0].second->instance_key, "/mods/Elder");
  EXPECT_EQ(d.jobs[0].first.key, "SECRET");
  ASSERT_TRUE(d.jobs[1].second);
  EXPECT_EQ(d.jobs[1].second->instance_key, "/mods/Newer");
  EXPECT_FALSE(d.jobs[2].second);
  // The log keeps the domain as written and reports only whether a key exists, never its value.
  EXPECT_EQ(d.log[0], "[nexus] dispatch_nxm_url: domain=DispatchTest mod_id=501 file_id=9 has_key=true");
  // This last line comes from the third dispatch, after both requests were already taken.
  EXPECT_EQ(d.log.back(), "[nexus] dispatch_nxm_url: pending lookup -> NONE");
  EXPECT_NE(std::find(d.log.begin(), d.log.end(),
                      "[nexus] dispatch_nxm_url: domain=dispatchtest mod_id=501 file_id=9 has_key=false"),
            d.log.end());
  // No log line may contain the key value, across all three dispatches.
  for (const std::string& line : d.log) EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
  // A link that parses and matches the game sends no event at all.
  EXPECT_TRUE(events.sent().empty());
}

// Three malformed links start no job, and each writes one log line and one update-error event; the
// quoted text stops before "?" so the key stays out, a newline is shown as "\n", and a long text
// is cut short.
TEST(DispatchNxmUrl, AMalformedLinkIsReportedUpToItsQuery) {
  fakes::FakeEvents events;
  CommandContext ctx{nullptr, nullptr, &events, nullptr};
  Dispatched d;
  dispatch_nxm_url(ctx, " nxm://d/mods/x/files/2?key=SECRET", d.seams());
  dispatch_nxm_url(ctx, "nxm://d/mods/1/file/2\nforged line", d.seams());
  dispatch_nxm_url(ctx, "nxm://" + std::string(1 << 20, 'z'), d.seams());

  EXPECT_TRUE(d.jobs.empty());
  ASSERT_EQ(d.log.size(), 3u);
  EXPECT_EQ(d.log[0], "[nexus] dispatch_nxm_url: failed to parse ' nxm://d/mods/x/files/2'");
  EXPECT_EQ(d.log[1], "[nexus] dispatch_nxm_url: failed to parse 'nxm://d/mods/1/file/2\\nforged line'");
  auto sent = events.sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].event, "nexus://update-error");
  // There are two blanks after the colon: one belongs to the message, and the other is the leading
  // blank of the link, which the quoted text does not trim.
  EXPECT_EQ(sent[0].payload, ojson({{"error", "无法解析 NXM 链接:  nxm://d/mods/x/files/2"}}));
  EXPECT_EQ(sent[1].payload["error"], "无法解析 NXM 链接: nxm://d/mods/1/file/2\\nforged line");
  EXPECT_EQ(sent[2].payload["error"], "无法解析 NXM 链接: nxm://" + std::string(94, 'z') + "…");
}

// Links of another game, and collections, are refused before anything is asked or started: a mod of another game
// would be installed into this game's mods folder.
TEST(DispatchNxmUrl, OnlyModLinksOfThisGameStartAJob) {
  fakes::FakeEvents events;
  CommandContext ctx{nullptr, nullptr, &events, nullptr};
  // This request belongs to othergame, mod 7; the refused othergame link must leave it in place,
  // as the check after the loop confirms.
  register_pending_request({"/mods/Waiting", "othergame", 7, std::chrono::system_clock::now()});
  struct Case {
    const char* link;
    const char* error;  // nothing: a job starts
  };
  // The domain check ignores letter case ("AshenLattice" passes), and an empty domain is refused
  // with an empty name in the message; a collection link for another game gets the collection
  // message, so that check comes before the domain check.
  const Case cases[] = {
      {"nxm://skyrimspecialedition/mods/7/files/9?key=SECRET&expires=1",
       "此链接属于 skyrimspecialedition，不是 ashenlattice"},
      {"nxm://othergame/mods/7/files/9?key=SECRET&expires=1", "此链接属于 othergame，不是 ashenlattice"},
      {"nxm:///mods/7/files/9", "此链接属于 ，不是 ashenlattice"},
      {"nxm://ashenlattice/collections/qdurkx/revisions/3?key=SECRET", "暂不支持 Nexus 合集（Collections）链接"},
      {"nxm://skyrimspecialedition/collections/qdurkx", "暂不支持 Nexus 合集（Collections）链接"},
      {"nxm://AshenLattice/mods/7/files/9?key=SECRET&expires=1", nullptr},
      {"NXM://ashenlattice/mods/7/files/9", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // A fresh Dispatched and a cleared event list for each case keep the counts per link.
    Dispatched d;
    d.game = "ashenlattice";
    events.clear();
    dispatch_nxm_url(ctx, c.link, d.seams());
    auto sent = events.sent();
    if (c.error == nullptr) {
      EXPECT_EQ(d.jobs.size(), 1u);
      EXPECT_TRUE(sent.empty());
      continue;
    }
    EXPECT_TRUE(d.jobs.empty());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event, "nexus://update-error");
    EXPECT_EQ(sent[0].payload, ojson({{"error", c.error}}));
    // A refusal writes exactly one log line, and that line holds no key.
    ASSERT_EQ(d.log.size(), 1u);
    EXPECT_EQ(d.log[0].find("SECRET"), std::string::npos) << d.log[0];
  }
  // The refused link did not take the other game's update request.
  EXPECT_TRUE(take_pending_request("othergame", 7));
}

// A link that carries a terminal command and a line of its own in its domain: the log lines and the error text
// show them as escapes.
TEST(DispatchNxmUrl, ControlCharactersOfALinkAreEscapedInLogsAndErrors) {
  fakes::FakeEvents events;
  CommandContext ctx{nullptr, nullptr, &events, nullptr};
  Dispatched d;
  d.game = "ashenlattice";
  const std::string forged = "ashen\x1b" "]0;owned\x07\x1b" "[2J\n[nexus] handle_nxm completed OK\xc2\x9b" "31m";
  // This first link parses but names another game, so it is refused with the domain message; the
  // second link fails to parse at "mods/x", so it gets the parse message.
  dispatch_nxm_url(ctx, "nxm://" + forged + "/mods/1/files/2?key=SECRET", d.seams());
  dispatch_nxm_url(ctx, "nxm://" + forged + "/mods/x/files/2", d.seams());
  EXPECT_TRUE(d.jobs.empty());
  const std::string shown = "ashen\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\n[nexus] handle_nxm completed OK\\u{9b}31m";
  auto sent = events.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload["error"], "此链接属于 " + shown + "，不是 ashenlattice");
  EXPECT_EQ(sent[1].payload["error"], "无法解析 NXM 链接: nxm://" + shown + "/mods/x/files/2");
  ASSERT_EQ(d.log.size(), 2u);
  for (const std::string& line : d.log) {
    EXPECT_NE(line.find(shown), std::string::npos) << line;
    // No raw ESC, BEL or newline byte, and no C1 byte pair, may survive into a log line.
    EXPECT_EQ(line.find_first_of("\x1b\x07\n"), std::string::npos) << line;
    EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
  }

  // Standard error gets one line, whatever a line to be logged holds.
  ::testing::internal::CaptureStderr();
  // log_to_stderr applies the same escaping and ends the line with a single newline, so a forged
  // newline cannot start a second line.
  log_to_stderr("[nexus] x " + forged);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[nexus] x " + shown + "\n");
}

}  // namespace
}  // namespace aslt
