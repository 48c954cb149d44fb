#pragma once
// A refusal for too many requests (status 429): when the service may be asked again, and the text that says so.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/http.h"

namespace aslt {

using SysSeconds = std::chrono::sys_seconds;

inline constexpr long kRateLimitedStatus = 429;
// The wait when a refusal names no time, and the longest wait a refusal is taken at (the daily quota's window).
inline constexpr std::chrono::seconds kDefaultRetryWait{60};
inline constexpr std::chrono::seconds kLongestRetryWait{24 * 3600};

// "Sun, 06 Nov 1994 08:49:37 GMT" (the HTTP date of Retry-After).
std::optional<SysSeconds> parse_http_date(std::string_view text);
// "2024-05-01T13:00:00+00:00", with optional fractions of a second and "Z" for UTC (the quota reset headers).
std::optional<SysSeconds> parse_iso_date_time(std::string_view text);

// When to ask again after a refusal with these headers: "Retry-After" (seconds, or an HTTP date), else the reset
// time of a spent quota ("x-rl-hourly-reset" / "x-rl-daily-reset" where the remaining count is 0), else the earliest
// reset to come, else a minute. Never before `now`, never more than a day after it; whole seconds, rounded up.
SysSeconds retry_time(const std::vector<HttpHeader>& headers, SysSeconds now);

// "Nexus API 请求次数已达上限，请在 <UTC date-time> 之后再试".
std::string rate_limited_text(SysSeconds retry_at);

// The current time in whole seconds, rounded up.
SysSeconds now_seconds();

}  // namespace aslt
