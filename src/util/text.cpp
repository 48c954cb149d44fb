/*
 * Text helpers: pattern filling, ASCII lower-casing, and finding the first character of a key
 * outside visible ASCII.
 */
#include "util/text.h"

#include "util/utf8.h"

namespace aslt {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  size_t pos = 0;
  while (pos < pattern.size()) {
    size_t at = pattern.find("{}", pos);
    // Surplus arguments are dropped; once they run out, the rest of the pattern, including any
    // later {}, is copied as is. Example: fill("{}-{}", {"a"}) gives "a-{}".
    if (at == std::string_view::npos || arg == args.end()) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, at - pos));
    out.append(*arg++);
    pos = at + 2;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::optional<KeyCharFault> find_key_char_fault(std::string_view key) {
  size_t position = 0;
  for (char32_t c : utf8_chars(key)) {
    // Positions count characters, not bytes.
    ++position;
    if (c < 0x20 || c >= 0x7F) return KeyCharFault{position, c, false};
    // The only white space within visible ASCII.
    if (c == ' ') return KeyCharFault{position, c, true};
  }
  return std::nullopt;
}

}  // namespace aslt
