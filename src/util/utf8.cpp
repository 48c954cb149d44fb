/*
 * Decodes UTF-8 through decode_one, which consumes either a valid sequence whole or a single
 * invalid byte as U+FFFD, and encodes with append_utf8. Trimming, word splitting and escaping work
 * on the decoded characters and re-encode them, so invalid bytes come out as U+FFFD; utf8_prefix
 * alone works on raw bytes.
 */
#include "util/utf8.h"

namespace aslt {
namespace {

// Decodes one character at `i`; `len` gets the bytes used (1 for an invalid sequence). Returns U+FFFD when invalid.
char32_t decode_one(std::string_view s, size_t i, size_t& len, bool& valid) {
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  unsigned char c = u[i];
  valid = true;
  len = 1;
  if (c < 0x80) return c;
  size_t need = 0;
  char32_t cp = 0;
  // A lead byte of 80–BF, C0, C1 or F5–FF is rejected at once: C0 and C1 only start overlong
  // forms, and F5 and above exceed U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) { need = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { need = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { need = 4; cp = c & 0x07; }
  else { valid = false; return 0xFFFD; }
  // A sequence cut off by the end of the text is invalid, and only its lead byte is consumed.
  if (i + need > s.size()) { valid = false; return 0xFFFD; }
  for (size_t k = 1; k < need; ++k) {
    if ((u[i + k] & 0xC0) != 0x80) { valid = false; return 0xFFFD; }
    cp = (cp << 6) | (u[i + k] & 0x3F);
  }
  // Rejects overlong three- and four-byte forms, surrogates and values past U+10FFFF. Example: E0
  // 80 80 builds cp 0, below 0x800, so it fails.
  if ((need == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (need == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    valid = false;
    return 0xFFFD;
  }
  len = need;
  return cp;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0, len = 0;
  bool valid = true;
  // An empty text is valid; the scan stops at the first invalid sequence.
  while (i < bytes.size()) {
    decode_one(bytes, i, len, valid);
    if (!valid) return false;
    i += len;
  }
  return true;
}

size_t utf8_sequence_length(std::string_view text, size_t at) {
  size_t len = 0;
  bool valid = true;
  // at must lie below text.size(): decode_one reads that byte unchecked.
  decode_one(text, at, len, valid);
  return valid ? len : 0;
}

std::vector<char32_t> utf8_chars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  size_t i = 0, len = 0;
  bool valid = true;
  while (i < text.size()) {
    out.push_back(decode_one(text, i, len, valid));
    i += len;
  }
  return out;
}

// Example: U+00E9 is below 0x800, giving C3 A9 (0xC0|0xE9>>6 and 0x80|0xE9&0x3F).
void append_utf8(std::string& out, char32_t c) {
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
}

std::string utf8_text(const std::vector<char32_t>& chars) {
  std::string out;
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

std::string take_chars(std::string_view text, size_t count) {
  size_t i = 0, len = 0, taken = 0;
  bool valid = true;
  // Bytes are copied unchanged, invalid ones included, and each invalid byte counts as one
  // character.
  while (i < text.size() && taken < count) {
    decode_one(text, i, len, valid);
    i += len;
    ++taken;
  }
  return std::string(text.substr(0, i));
}

std::string excerpt(std::string_view text, size_t max_chars) {
  std::string head = take_chars(text, max_chars);
  // head is a byte prefix of text, so a shorter size means something was cut.
  if (head.size() < text.size()) head += "…";
  return head;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string trim_unicode(std::string_view text) {
  std::vector<char32_t> chars = utf8_chars(text);
  size_t b = 0, e = chars.size();
  while (b < e && is_unicode_space(chars[b])) ++b;
  while (e > b && is_unicode_space(chars[e - 1])) --e;
  return utf8_text(std::vector<char32_t>(chars.begin() + static_cast<std::ptrdiff_t>(b),
                                         chars.begin() + static_cast<std::ptrdiff_t>(e)));
}

std::vector<std::string> split_unicode_words(std::string_view text) {
  std::vector<std::string> words;
  std::vector<char32_t> word;
  for (char32_t c : utf8_chars(text)) {
    if (!is_unicode_space(c)) {
      word.push_back(c);
    } else if (!word.empty()) {
      words.push_back(utf8_text(word));
      word.clear();
    }
  }
  // The last word has no space after it, so it is flushed here.
  if (!word.empty()) words.push_back(utf8_text(word));
  return words;
}

std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : utf8_chars(text)) {
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u{";
      if (c >= 0x10) out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
      out.push_back('}');
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  // Back off over continuation bytes to the lead byte of the character that the cut would split (at most three:
  // a longer run is no character).
  while (end > 0 && max_bytes - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // Example: "aé" (61 C3 A9) with max_bytes 2: text[2] is a continuation byte, so end backs off to
  // 1, giving "a".
  return text.substr(0, end);
}

}  // namespace aslt
