// Refusals for too many requests: when to ask again, and the guard that keeps the update checks apart.
#include "nexus/rate_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "nexus/update_check_guard.h"

namespace aslt {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Parses an ISO date-time for the test tables. A text that does not parse fails the current test,
// naming the text, and then yields the default time point instead of throwing from value(), so the
// test can go on and report more failures.
SysSeconds at(const char* iso) {
  std::optional<SysSeconds> t = parse_iso_date_time(iso);
  EXPECT_TRUE(t) << iso;
  return t.value_or(SysSeconds{});
}

// Order checked here: a readable Retry-After (seconds or an HTTP date) wins. Otherwise the reset
// of a quota whose remaining count is "0" is used, taking the earliest when both are spent. With
// no counts at all, the earliest reset still to come is used. Failing all of these, now +
// kDefaultRetryWait applies. Results are held between now and now + kLongestRetryWait. A past
// Retry-After gives now, while a past reset falls back to the default wait.
TEST(RetryTime, RetryAfterThenTheSpentQuotasResetThenAMinute) {
  const SysSeconds now = at("2024-05-01T12:00:00Z");
  const struct {
    std::vector<HttpHeader> headers;
    SysSeconds expected;
    const char* why;
  } cases[] = {
      {{{"retry-after", "120"}}, now + seconds(120), "seconds"},
      {{{"retry-after", "Wed, 01 May 2024 12:30:00 GMT"}}, now + minutes(30), "an HTTP date"},
      {{{"retry-after", "Wed, 01 May 2024 11:00:00 GMT"}}, now, "a date gone by"},
      {{{"retry-after", "999999999999"}}, now + kLongestRetryWait, "longer than a day"},
      {{{"retry-after", "120"}, {"x-rl-hourly-remaining", "0"}, {"x-rl-hourly-reset", "2024-05-01T13:00:00+00:00"}},
       now + seconds(120), "Retry-After first"},
      {{{"retry-after", "soon"}, {"x-rl-hourly-remaining", "0"}, {"x-rl-hourly-reset", "2024-05-01T13:00:00+00:00"}},
       now + hours(1), "an unreadable Retry-After"},
      {{{"x-rl-hourly-remaining", "5"},
        {"x-rl-hourly-reset", "2024-05-01T13:00:00+00:00"},
        {"x-rl-daily-remaining", "0"},
        {"x-rl-daily-reset", "2024-05-02T00:00:00.000+00:00"}},
       now + hours(12), "the spent daily quota, not the hourly one left"},
      {{{"x-rl-hourly-remaining", "0"},
        {"x-rl-hourly-reset", "2024-05-01T14:30:00+02:00"},
        {"x-rl-daily-remaining", "0"},
        {"x-rl-daily-reset", "2024-05-02T00:00:00Z"}},
       now + minutes(30), "the earlier of two spent quotas, with its offset"},
      {{{"x-rl-hourly-reset", "2024-05-01T13:00:00+00:00"}, {"x-rl-daily-reset", "2024-05-02T00:00:00+00:00"}},
       now + hours(1), "no count: the earliest reset to come"},
      {{{"x-rl-hourly-remaining", "0"}, {"x-rl-hourly-reset", "2024-05-01T11:00:00+00:00"}},
       now + kDefaultRetryWait, "a reset gone by"},
      {{{"x-rl-daily-remaining", "0"}, {"x-rl-daily-reset", "2024-05-09T00:00:00+00:00"}}, now + kLongestRetryWait,
       "a reset a week away"},
      {{}, now + kDefaultRetryWait, "nothing named"},
  };
  // Each case's why text is printed when it fails, so a failure names the rule that broke.
  for (const auto& c : cases) EXPECT_EQ(retry_time(c.headers, now), c.expected) << c.why;
}

// Worked offset: 23:30 at -01:30 is 01:00Z on the next day. The rejected HTTP dates lack a known
// month, a real calendar day, the GMT suffix, a two-digit day, or the expected layout. The
// rejected ISO texts lack an offset, the T separator, a valid month or hour, or digits after the
// dot. Others have an offset without a colon or one of 24 hours.
TEST(RetryTime, DateTextsOfTheService) {
  EXPECT_EQ(parse_http_date("Sun, 06 Nov 1994 08:49:37 GMT"), at("1994-11-06T08:49:37Z"));
  EXPECT_EQ(parse_iso_date_time("2024-05-01T23:30:00-01:30"), at("2024-05-02T01:00:00Z"));
  for (const char* bad : {"Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 30 Feb 2024 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37",
                          "Sun, 6 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", ""})
    EXPECT_EQ(parse_http_date(bad), std::nullopt) << bad;
  for (const char* bad : {"2024-05-01T13:00:00", "2024-05-01 13:00:00Z", "2024-13-01T13:00:00Z", "2024-05-01T24:00:00Z",
                          "2024-05-01T13:00:00.Z", "2024-05-01T13:00:00+0000", "2024-05-01T13:00:00+24:00", "+1"})
    EXPECT_EQ(parse_iso_date_time(bad), std::nullopt) << bad;
  // The refusal text carries the retry time in the same Z-suffixed ISO form that
  // parse_iso_date_time reads.
  EXPECT_EQ(rate_limited_text(at("2024-05-01T13:00:00Z")), "Nexus API 请求次数已达上限，请在 2024-05-01T13:00:00Z 之后再试");
}

// The guard keeps the latest deadline it has been told. Each refuse_after call still answers with
// the wait named by its own reply, so the second call reports one minute while the stored deadline
// stays at ten.
TEST(UpdateCheckGuard, RefusesUntilTheLatestTimeNamed) {
  UpdateCheckGuard guard;
  const SysSeconds now = at("2024-05-01T12:00:00Z");
  EXPECT_EQ(guard.refusal(now), std::nullopt);
  EXPECT_EQ(guard.refuse_after({{"retry-after", "600"}}, now), rate_limited_text(now + minutes(10)));
  // A shorter wait named later does not shorten it.
  EXPECT_EQ(guard.refuse_after({{"retry-after", "60"}}, now), rate_limited_text(now + minutes(1)));
  EXPECT_EQ(guard.refusal(now + minutes(9)), rate_limited_text(now + minutes(10)));
  // The deadline is exclusive: at exactly now + 10 minutes the guard stops refusing.
  EXPECT_EQ(guard.refusal(now + minutes(10)), std::nullopt);
  EXPECT_EQ(guard.refusal(now + hours(1)), std::nullopt);
}

TEST(UpdateCheckGuard, CallsWhileACheckRunsGetItsAnswer) {
  UpdateCheckGuard guard;
  std::atomic<int> runs{0};
  std::atomic<bool> release{false};
  // n is the ordinal of this run, so every reply's value shows which run produced it. The spin
  // keeps the first run in progress until the joiners are in place.
  auto check = [&] {
    int n = ++runs;
    while (!release) std::this_thread::yield();
    return Reply::ok(n);
  };
  Reply first;
  std::thread running([&] { first = guard.run_or_join(check); });
  while (runs == 0) std::this_thread::yield();
  std::vector<Reply> joined(3);
  std::vector<std::thread> callers;
  // Each thread writes only its own element. joined is never resized afterwards, so the captured
  // references stay valid.
  for (Reply& r : joined) callers.emplace_back([&] { r = guard.run_or_join(check); });
  // Bounded: a guard that lets the calls run their own checks never counts them as joined.
  for (auto deadline = std::chrono::steady_clock::now() + seconds(5);
       guard.joined() < joined.size() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::yield();
  // Release happens only after all three callers count as joined, or the five-second bound
  // expires; either way the assertions below decide.
  release = true;
  running.join();
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(first.value, 1);
  for (const Reply& r : joined) EXPECT_EQ(r.value, 1);
  // Once the run finishes, the joined count goes back to zero, and the next call starts afresh.
  EXPECT_EQ(guard.joined(), 0u);
  // The next call after the run is a run of its own.
  EXPECT_EQ(guard.run_or_join(check).value, 2);
}

}  // namespace
}  // namespace aslt
