#pragma once
// Workshop item ids as they travel between the page, the helper process and Steam: decimal text.
#include <cstdint>
#include <optional>
#include <string_view>

namespace aslt {

// The id written as decimal digits only (no sign, no spaces), at most 18446744073709551615; nothing otherwise.
std::optional<uint64_t> parse_workshop_id(std::string_view text);

}  // namespace aslt
