#pragma once
// Text helpers: message patterns, ASCII letter case, and the character rule of API keys.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace aslt {

// Replaces each "{}" of the pattern, in order, by the next argument; extra "{}" stay as they are.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// ASCII letters lower-cased; every other byte as it is.
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);

// An API key holds visible ASCII characters only: the first character that breaks the rule, with its 1-based
// position. `blank` tells a space apart from a character outside visible ASCII.
struct KeyCharFault {
  size_t position = 0;
  char32_t character = 0;
  bool blank = false;
};
std::optional<KeyCharFault> find_key_char_fault(std::string_view key);

}  // namespace aslt
