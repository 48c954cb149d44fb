#include "saves/time_text.h"

#include <chrono>
#include <cstdio>

namespace aslt {

std::string timestamp_string_at(uint64_t s) {
  std::time_t t = static_cast<std::time_t>(s);
  std::tm tm{};
  if (::gmtime_r(&t, &tm) == nullptr) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string timestamp_string() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  int64_t s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return timestamp_string_at(s < 0 ? 0 : static_cast<uint64_t>(s));
}

}  // namespace aslt
