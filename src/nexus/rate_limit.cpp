/*
 * Works out when the service may be asked again after a refusal for too many requests, and puts
 * that time into text for the player. retry_time gets the named time from named_retry_time, which
 * reads Retry-After as seconds or as an HTTP date, and otherwise reads the quota reset headers
 * through parse_iso_date_time. It then keeps that time between now and one day later. The date
 * parsers check characters at fixed positions and build the moment through digits and moment, so a
 * malformed field gives nothing rather than a wrong time.
 */
#include "nexus/rate_limit.h"

#include <algorithm>
#include <array>

#include "nexus/reply_readers.h"
#include "util/text.h"
#include "util/time_text.h"

namespace aslt {

using namespace std::chrono;

namespace {

// Reads `count` decimal digits at `at`; nothing when a character there is no digit.
std::optional<int> digits(std::string_view text, size_t at, size_t count) {
  // A field that would run past the end is refused before any character is read, so a short text
  // is never indexed out of range.
  if (at + count > text.size()) return std::nullopt;
  int n = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// The moment of a calendar date and a time of day, or nothing when a field is out of its range.
std::optional<SysSeconds> moment(int y, int mo, int d, int h, int mi, int s) {
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // Seconds up to 60 are accepted, which allows a leap second. date.ok() refuses days such as 31
  // April, or 29 February outside a leap year.
  if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return sys_days(date) + hours(h) + minutes(mi) + seconds(s);
}

std::optional<int64_t> decimal_seconds(std::string_view text) {
  // At most 18 digits are read, so the total stays below 10^18 and cannot overflow int64_t. An
  // empty or signed value counts as no number.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::optional<SysSeconds> header_time(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const HttpHeader& h : headers)
    if (h.name == name) return parse_iso_date_time(h.value);
  return std::nullopt;
}

const std::string* header_value(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const HttpHeader& h : headers)
    if (h.name == name) return &h.value;
  return nullptr;
}

// The time the service names, before it is held within bounds.
std::optional<SysSeconds> named_retry_time(const std::vector<HttpHeader>& headers, SysSeconds now) {
  if (const std::string* after = header_value(headers, "retry-after")) {
    // A Retry-After value that is neither a number of seconds nor a date falls through to the
    // quota headers, not straight to the default.
    if (std::optional<int64_t> wait = decimal_seconds(*after)) return now + seconds(*wait);
    if (std::optional<SysSeconds> at = parse_http_date(*after)) return at;
  }
  std::optional<SysSeconds> spent, coming;
  for (const char* window : {"hourly", "daily"}) {
    const std::string prefix = std::string("x-rl-") + window;
    std::optional<SysSeconds> reset = header_time(headers, prefix + "-reset");
    // A reset at or before now is already over and is ignored for both spent and coming.
    if (!reset || *reset <= now) continue;
    std::optional<int64_t> left = parse_rate_limit_value(header_value(headers, prefix + "-remaining"));
    // Example: an hourly reset in 20 minutes with 0 left and a daily reset in 5 hours with 40 left
    // give the hourly reset. If only the daily count were 0, the daily reset would win, even
    // though the hourly reset comes sooner.
    if (left && *left <= 0) spent = spent ? std::min(*spent, *reset) : *reset;
    coming = coming ? std::min(*coming, *reset) : *reset;
  }
  return spent ? spent : coming;
}

}  // namespace

std::optional<SysSeconds> parse_http_date(std::string_view t) {
  // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT", 29 characters.
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Each separator is checked at its fixed place. In "Sun, 06 Nov 1994 08:49:37 GMT" the day
  // starts at 5, the month at 8 and the year at 12. The weekday letters are not checked.
  if (t.size() != 29 || t.substr(3, 2) != ", " || t[7] != ' ' || t[11] != ' ' || t[16] != ' ' || t[19] != ':' ||
      t[22] != ':' || t.substr(25) != " GMT")
    return std::nullopt;
  auto m = std::find(kMonths.begin(), kMonths.end(), t.substr(8, 3));
  std::optional<int> d = digits(t, 5, 2), y = digits(t, 12, 4), h = digits(t, 17, 2), mi = digits(t, 20, 2),
                     s = digits(t, 23, 2);
  if (m == kMonths.end() || !d || !y || !h || !mi || !s) return std::nullopt;
  // The month is its index plus one: "Nov" is found at index 10, giving 11.
  return moment(*y, static_cast<int>(m - kMonths.begin()) + 1, *d, *h, *mi, *s);
}

std::optional<SysSeconds> parse_iso_date_time(std::string_view t) {
  // At least twenty characters are needed: nineteen for the date and time, plus one for the zone
  // or a fraction. This guarantees t[19] can be read.
  if (t.size() < 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  std::optional<int> y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2), h = digits(t, 11, 2),
                     mi = digits(t, 14, 2), s = digits(t, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  std::optional<SysSeconds> at = moment(*y, *mo, *d, *h, *mi, *s);
  if (!at) return std::nullopt;
  size_t i = 19;
  // A fraction must have at least one digit. It is skipped, so the moment keeps whole seconds.
  if (t[i] == '.') {
    ++i;
    size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == start) return std::nullopt;
  }
  std::string_view zone = t.substr(i);
  if (zone == "Z") return at;
  std::optional<int> zh = digits(zone, 1, 2), zm = digits(zone, 4, 2);
  // Only "Z" or a six-character "+hh:mm" or "-hh:mm" is accepted. An empty zone after a fraction
  // fails here.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' || !zh || !zm || *zh > 23 || *zm > 59)
    return std::nullopt;
  seconds offset = hours(*zh) + minutes(*zm);
  // The offset is removed from local time: 13:00:00+02:00 is 11:00:00 UTC, and 13:00:00-05:00 is
  // 18:00:00 UTC.
  return zone[0] == '+' ? *at - offset : *at + offset;
}

SysSeconds retry_time(const std::vector<HttpHeader>& headers, SysSeconds now) {
  SysSeconds at = named_retry_time(headers, now).value_or(now + kDefaultRetryWait);
  // Example: a Retry-After of 100000 seconds is cut back to now plus 86400, and a date that has
  // already passed gives now.
  return std::clamp(at, now, now + kLongestRetryWait);
}

std::string rate_limited_text(SysSeconds retry_at) {
  // The moment is passed in as whole seconds since the epoch.
  return fill("Nexus API 请求次数已达上限，请在 {} 之后再试",
              {utc_date_time_text(retry_at.time_since_epoch().count())});
}

// ceil turns 12:00:00.2 into 12:00:01, so the result is never earlier than the real time.
SysSeconds now_seconds() { return ceil<seconds>(system_clock::now()); }

}  // namespace aslt
