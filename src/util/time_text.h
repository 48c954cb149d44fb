#pragma once
// Date-time texts as the page reads them.
#include <cstdint>
#include <string>

namespace aslt {

// The UTC calendar date and time of `seconds` since 1970-01-01 in a strftime format ("" when the time has no
// calendar date).
std::string utc_text(int64_t seconds, const char* strftime_format);

// "YYYY-MM-DDTHH:MM:SSZ" in UTC, for seconds since 1970-01-01 (earlier times are not passed here).
std::string utc_date_time_text(int64_t seconds);

}  // namespace aslt
