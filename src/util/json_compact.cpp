#include "util/json_compact.h"

#include <charconv>
#include <cstring>
#include <cstdint>
#include <vector>

#include "util/utf8.h"

namespace aslt {
namespace {

// The escape of an ASCII byte inside a JSON string; nullptr for a byte written as it is.
const char* escape_of(unsigned char c) {
  static const char* const controls[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  if (c < 0x20) return controls[c];
  if (c == '"') return "\\\"";
  if (c == '\\') return "\\\\";
  return nullptr;
}

uint64_t load8(const unsigned char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// Whether any of the eight bytes is a control character, a quote, a backslash or not ASCII.
bool needs_care(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
  auto has_zero = [&](uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
  if (x & highs) return true;
  if (((x - ones * 0x20) & ~x & highs) != 0) return true;  // a byte below 0x20 (all bytes are below 0x80 here)
  return has_zero(x ^ (ones * '"')) || has_zero(x ^ (ones * '\\'));
}

// Writes the quoted, escaped string; false when the text is not well-formed UTF-8 (part of it may have been
// written), which the caller leaves to the library's own replacement.
bool append_string(const std::string& s, std::string& out) {
  const auto* begin = reinterpret_cast<const unsigned char*>(s.data());
  const auto* p = begin;
  const auto* end = p + s.size();
  out.push_back('"');
  const auto* run = p;  // start of the bytes not yet copied
  while (p < end) {
    // Eight bytes at a time past printable ASCII other than the quote and the backslash.
    while (end - p >= 8 && !needs_care(load8(p))) p += 8;
    if (p == end) break;
    unsigned char c = *p;
    if (c >= 0x80) {
      size_t n = utf8_sequence_length(s, static_cast<size_t>(p - begin));
      if (n == 0) return false;
      p += n;
      continue;
    }
    const char* escape = escape_of(c);
    if (!escape) {
      ++p;
      continue;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
    out.append(escape);
    run = ++p;
  }
  out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
  out.push_back('"');
  return true;
}

template <typename Json>
void append_library_dump(const Json& value, std::string& out) {
  out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

template <typename Json>
void append_text(const std::string& s, std::string& out) {
  size_t at = out.size();
  if (append_string(s, out)) return;
  out.resize(at);
  append_library_dump(Json(s), out);
}

template <typename Integer>
void append_integer(Integer n, std::string& out) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, static_cast<size_t>(end - digits));
}

// Containers are walked with an explicit stack, so a deep value cannot exhaust this thread's stack.
template <typename Json>
void append_value(const Json& root, std::string& out) {
  using Iterator = typename Json::const_iterator;
  struct Frame {
    Iterator next, end;
    bool is_object;
    bool first = true;
  };
  std::vector<Frame> open;
  const Json* value = &root;
  for (;;) {
    if (value) {
      switch (value->type()) {
        case Json::value_t::null: out += "null"; break;
        case Json::value_t::boolean: out += value->template get<bool>() ? "true" : "false"; break;
        case Json::value_t::number_integer:
          append_integer(value->template get<typename Json::number_integer_t>(), out);
          break;
        case Json::value_t::number_unsigned:
          append_integer(value->template get<typename Json::number_unsigned_t>(), out);
          break;
        case Json::value_t::string:
          append_text<Json>(value->template get_ref<const typename Json::string_t&>(), out);
          break;
        case Json::value_t::array:
        case Json::value_t::object: {
          bool is_object = value->is_object();
          out.push_back(is_object ? '{' : '[');
          open.push_back(Frame{value->cbegin(), value->cend(), is_object, true});
          value = nullptr;
          continue;
        }
        default: append_library_dump(*value, out); break;  // floats, binary, discarded
      }
    }
    // The next member of the innermost open container, or its end.
    if (open.empty()) return;
    Frame& f = open.back();
    if (f.next == f.end) {
      out.push_back(f.is_object ? '}' : ']');
      open.pop_back();
      value = nullptr;
      continue;
    }
    if (!f.first) out.push_back(',');
    f.first = false;
    if (f.is_object) {
      append_text<Json>(f.next.key(), out);
      out.push_back(':');
    }
    value = &*f.next;
    ++f.next;
  }
}

}  // namespace

void append_json_compact(const json& value, std::string& out) { append_value(value, out); }
void append_json_compact(const ojson& value, std::string& out) { append_value(value, out); }

}  // namespace aslt
