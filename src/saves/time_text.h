#pragma once
// The two time texts of the saves area: the date-time text the page reads, and the time stamp in file names.
#include <cstdint>
#include <string>

#include "util/time_text.h"

namespace aslt {

// The file-name stamp of `seconds` since 1970: the UTC calendar date and time of that moment, "YYYY-MM-DDTHH-MM-SS"
// (hyphens where a file name cannot hold colons). It is never parsed back.
std::string timestamp_string_at(uint64_t seconds);

// The stamp of the current time (0 for a clock before 1970).
std::string timestamp_string();

}  // namespace aslt
