#pragma once
// Unicode case mapping of UTF-8 text (root locale, full mappings: one character may become several).
#include <string>
#include <string_view>

namespace aslt {

// The text lower-cased; invalid UTF-8 comes back as U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace aslt
