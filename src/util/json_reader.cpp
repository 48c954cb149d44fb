/*
 * A recursive-descent reader builds a json value straight from text: document allows white space
 * around one value, and value picks object, array, string, literal or number by the first byte.
 * Each method returns false at the first byte it does not accept, so read_plain_json gives nothing
 * and the caller can fall back to the library. The only state is at_, the read position, which
 * every method moves past what it consumed. Depth is counted per container and capped at
 * kPlainJsonDepth, so the recursion stays shallow.
 */
#include "util/json_reader.h"

#include <cstdint>

#include "util/utf8.h"

namespace aslt {
namespace {

class PlainReader {
 public:
  explicit PlainReader(std::string_view text) : text_(text) {}

  // Anything but white space after the value fails the whole document; for example "1 2" stops at
  // the 2.
  bool document(json& out) {
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return at_ == text_.size();
  }

 private:
  bool more() const { return at_ < text_.size(); }
  // Callers check more() first; peek itself does not check at_ against the end.
  unsigned char peek() const { return static_cast<unsigned char>(text_[at_]); }

  // Only the four JSON white space bytes are skipped; a form feed or vertical tab is a fault.
  void skip_space() {
    while (more() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')) ++at_;
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off "tru" compares unequal and fails.
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // depth counts the containers that enclose the value; the outermost container is depth 1.
  bool value(json& out, size_t depth) {
    if (!more()) return false;
    switch (peek()) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      // The value is set before its spelling is checked; a mismatch fails the whole read, so the
      // value is thrown away.
      case 't': out = true; return literal("true");
      case 'f': out = false; return literal("false");
      case 'n': out = nullptr; return literal("null");
      default: return number(out);
    }
  }

  bool object(json& out, size_t depth) {
    // With the outermost container at depth 1, up to 64 nested levels pass and a 65th "[" fails.
    if (depth > kPlainJsonDepth) return false;
    ++at_;
    out = json::object();
    auto& members = out.get_ref<json::object_t&>();
    skip_space();
    if (more() && peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_space();
      std::string key;
      if (!more() || peek() != '"' || !string(key)) return false;
      skip_space();
      if (!more() || peek() != ':') return false;
      ++at_;
      skip_space();
      // emplace refuses a key that is already present, which is how a repeated key is found:
      // {"a":1,"a":2} fails at the second "a".
      auto [slot, fresh] = members.emplace(std::move(key), json());
      if (!fresh) return false;  // the library reports the repeated key
      // The value is parsed in place in its map slot, at the depth of this object's members.
      if (!value(slot->second, depth)) return false;
      skip_space();
      if (!more()) return false;
      // at_ moves past the separator before it is tested; after a "," the loop expects a key, so
      // {"a":1,} fails.
      unsigned char c = text_[at_++];
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  bool array(json& out, size_t depth) {
    if (depth > kPlainJsonDepth) return false;
    ++at_;
    out = json::array();
    auto& items = out.get_ref<json::array_t&>();
    skip_space();
    if (more() && peek() == ']') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_space();
      // An empty slot is appended first and filled in place, so a nested value is never copied.
      items.emplace_back();
      if (!value(items.back(), depth)) return false;
      skip_space();
      if (!more()) return false;
      unsigned char c = text_[at_++];
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  // -?(0|[1-9][0-9]*) only: a fraction or an exponent is left to the library's own conversion, and so is an
  // integer that does not fit (the library makes it a floating-point number).
  bool number(json& out) {
    // A lone "-" fails at the digit check that follows.
    bool negative = more() && peek() == '-';
    if (negative) ++at_;
    if (!more() || peek() < '0' || peek() > '9') return false;
    size_t first = at_;
    uint64_t n = 0;
    while (more() && peek() >= '0' && peek() <= '9') {
      unsigned digit = peek() - '0';
      // Fails when n*10+digit would pass UINT64_MAX: with n = 1844674407370955161 the digit 5
      // still fits and 6 does not.
      if (n > (UINT64_MAX - digit) / 10) return false;
      n = n * 10 + digit;
      ++at_;
    }
    // "0" passes and "01" fails.
    if (text_[first] == '0' && at_ - first > 1) return false;  // a leading zero
    // Gives up before a fraction or exponent so the library converts the number itself.
    if (more() && (peek() == '.' || peek() == 'e' || peek() == 'E')) return false;
    if (!negative) {
      // A non-negative number is stored as unsigned, as the library's parser stores it.
      out = static_cast<json::number_unsigned_t>(n);
      return true;
    }
    // The magnitude may be one past INT64_MAX, because -9223372036854775808 is INT64_MIN; negating
    // that as int64_t would overflow, so it is its own case.
    if (n > static_cast<uint64_t>(INT64_MAX) + 1) return false;
    out = n == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(n);
    return true;
  }

  bool hex4(uint32_t& code) {
    // at_ never passes the end, so this subtraction cannot wrap.
    if (text_.size() - at_ < 4) return false;
    code = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = text_[at_++];
      uint32_t v;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      else return false;
      // Digits build the value from the most significant end: "00e9" gives 0xE9.
      code = code << 4 | v;
    }
    return true;
  }

  bool escape(std::string& out) {
    if (!more()) return false;
    unsigned char c = text_[at_++];
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    uint32_t code;
    if (!hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate first
    if (code >= 0xD800 && code <= 0xDBFF) {
      uint32_t low;
      if (text_.substr(at_, 2) != "\\u") return false;
      at_ += 2;
      if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, static_cast<char32_t>(code));
    return true;
  }

  // The opening quote is at the current byte.
  bool string(std::string& out) {
    ++at_;
    for (;;) {
      size_t run = at_;
      while (more() && peek() >= 0x20 && peek() < 0x80 && peek() != '"' && peek() != '\\') ++at_;
      out.append(text_, run, at_ - run);
      if (!more()) return false;
      unsigned char c = peek();
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        ++at_;
        if (!escape(out)) return false;
        continue;
      }
      // JSON allows control bytes below 0x20 only as escapes.
      if (c < 0x20) return false;  // a control character
      // A byte at or above 0x80 must start one whole UTF-8 sequence; a length of 0 fails the
      // string.
      size_t n = utf8_sequence_length(text_, at_);
      if (n == 0) return false;
      out.append(text_, at_, n);
      at_ += n;
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// A fresh reader for each call; the value is returned only when the whole text was accepted.
std::optional<json> read_plain_json(std::string_view text) {
  json value;
  if (!PlainReader(text).document(value)) return std::nullopt;
  return value;
}

}  // namespace aslt
