#pragma once
// A quick reader for the plain JSON most files hold (manifests, settings): it gives the very value the library's
// parser gives, or gives up, leaving the text to the library, whenever the text holds anything it does not
// handle itself: any fault, a fraction or exponent, an integer beyond 64 bits, a key repeated in its object, or
// containers nested more than kPlainJsonDepth deep. A scan reads thousands of manifests; the library's parser
// spends most of a scan's own time on them.
#include <optional>
#include <string_view>

#include "util/json.h"

namespace aslt {

inline constexpr size_t kPlainJsonDepth = 64;

std::optional<json> read_plain_json(std::string_view text);

}  // namespace aslt
