/*
 * Formats seconds since 1970 as the UTC file-name stamp, and turns a clock before 1970 into 0.
 */
#include "saves/time_text.h"

#include <chrono>

namespace aslt {

std::string timestamp_string_at(uint64_t s) { return utc_text(static_cast<int64_t>(s), "%Y-%m-%dT%H-%M-%S"); }

std::string timestamp_string() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  int64_t s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return timestamp_string_at(s < 0 ? 0 : static_cast<uint64_t>(s));
}

}  // namespace aslt
