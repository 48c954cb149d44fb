#include "util/text.h"

namespace aslt {

char32_t next_char(std::string_view s, size_t& pos) {
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  unsigned char c = u[pos];
  if (c < 0x80) {
    ++pos;
    return c;
  }
  size_t len = 0;
  char32_t cp = 0;
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  bool valid = len > 0 && pos + len <= s.size();
  for (size_t k = 1; valid && k < len; ++k) {
    if ((u[pos + k] & 0xC0) != 0x80) valid = false;
    else cp = (cp << 6) | (u[pos + k] & 0x3F);
  }
  if (valid && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
    valid = false;
  if (!valid) {
    ++pos;
    return 0xFFFD;
  }
  pos += len;
  return cp;
}

std::string utf8_char(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t next = start;
    if (!is_unicode_space(next_char(text, next))) break;
    start = next;
  }
  // Walk forward once more, remembering where the last non-space character ended.
  size_t end = start, pos = start;
  while (pos < text.size()) {
    char32_t c = next_char(text, pos);
    if (!is_unicode_space(c)) end = pos;
  }
  return text.substr(start, end - start);
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  size_t pos = 0;
  while (pos < pattern.size()) {
    size_t at = pattern.find("{}", pos);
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

}  // namespace aslt
