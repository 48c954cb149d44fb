#pragma once
// Text helpers on UTF-8: walking scalar values and trimming Unicode white space.
#include <cstddef>
#include <string>
#include <initializer_list>
#include <string_view>

namespace aslt {

// Decodes the scalar value that starts at `pos` and moves `pos` past it. An ill-formed sequence yields U+FFFD and
// moves past its first byte only.
char32_t next_char(std::string_view text, size_t& pos);

// The UTF-8 form of one scalar value.
std::string utf8_char(char32_t c);

// The White_Space property of Unicode (tabs, line breaks, spaces, NEL, no-break and ideographic spaces, ...).
bool is_unicode_space(char32_t c);

// The text without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);

// Replaces each "{}" of the pattern, in order, by the next argument; extra "{}" stay as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace aslt
