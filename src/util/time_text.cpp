/*
 * Formats Unix seconds as UTC text through gmtime_r and strftime.
 */
#include "util/time_text.h"

#include <ctime>

namespace aslt {

std::string utc_text(int64_t seconds, const char* strftime_format) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return "";
  char text[64];
  // An output over 63 bytes makes strftime return 0, giving an empty text.
  size_t n = std::strftime(text, sizeof text, strftime_format, &tm);
  return std::string(text, n);
}

std::string utc_date_time_text(int64_t seconds) { return utc_text(seconds, "%Y-%m-%dT%H:%M:%SZ"); }

}  // namespace aslt
