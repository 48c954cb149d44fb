#include "nexus/nxm_link.h"

#include <charconv>
#include <vector>

#include "lib/deep_link.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {
namespace {

// Keeps empty pieces: "a//b" gives "a", "", "b", and an empty input gives one empty piece, so
// positions in the path stay fixed.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits only, one optional leading "+", within 64 bits.
std::optional<uint64_t> parse_u64(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  // The digit test runs first, so from_chars never sees a sign or blanks; an overflow such as
  // "18446744073709551616" fails with result_out_of_range.
  if (!all_digits(s)) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// An optional sign, then digits, within 64 bits.
std::optional<int64_t> parse_i64(std::string_view s) {
  bool negative = false;
  if (s.starts_with('+') || s.starts_with('-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (!all_digits(s)) return std::nullopt;
  // The sign is put back for from_chars, which takes "-" but not "+". Parsing with the sign lets
  // "-9223372036854775808" succeed, since its magnitude alone does not fit.
  std::string text = (negative ? "-" : "") + std::string(s);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode_utf8(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A "%" needs two characters after it: "%4" at the end stays literal, as does "%zz".
    if (raw[i] == '%' && i + 2 < raw.size()) {
      int hi = hex_value(raw[i + 1]), lo = hex_value(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(raw[i]);
  }
  // Validity is tested on the whole decoded string, so one bad escape such as "%FF" rejects all of
  // it.
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::string decode_query_value(std::string_view raw) {
  return percent_decode_utf8(raw).value_or(std::string(raw));
}

std::optional<NxmLink> parse_nxm_link(std::string_view text) {
  std::string trimmed = trim_unicode(text);
  std::string_view rest(trimmed);
  if (!has_nxm_scheme(rest)) return std::nullopt;
  rest.remove_prefix(6);
  size_t q = rest.find('?');
  std::string_view path = rest.substr(0, q);
  std::vector<std::string_view> pieces = split(path, '/');
  if (pieces.size() < 5 || pieces[1] != "mods" || pieces[3] != "files") return std::nullopt;
  std::optional<uint64_t> mod_id = parse_u64(pieces[2]);
  std::optional<uint64_t> file_id = parse_u64(pieces[4]);
  if (!mod_id || !file_id) return std::nullopt;
  NxmLink link{std::string(pieces[0]), *mod_id, *file_id, std::nullopt, std::nullopt};
  if (q == std::string_view::npos) return link;
  for (std::string_view piece : split(rest.substr(q + 1), '&')) {
    size_t eq = piece.find('=');
    // A query piece without "=" is skipped; a repeated name overwrites the earlier value.
    if (eq == std::string_view::npos) continue;
    std::string_view name = piece.substr(0, eq);
    std::string value = decode_query_value(piece.substr(eq + 1));
    if (name == "key") {
      link.key = std::move(value);
    } else if (name == "expires") {
      // An expires value that is not a number leaves expires empty rather than failing the link.
      link.expires = parse_i64(value);
    }
  }
  return link;
}

bool is_nxm_collection_link(std::string_view text) {
  std::string trimmed = trim_unicode(text);
  std::string_view rest(trimmed);
  if (!has_nxm_scheme(rest)) return false;
  rest.remove_prefix(6);
  // Unlike parse_nxm_link, this cut also stops at "#", and the segment is compared without letter
  // case.
  std::vector<std::string_view> pieces = split(rest.substr(0, rest.find_first_of("?#")), '/');
  return pieces.size() >= 2 && ascii_lower(pieces[1]) == "collections";
}

}  // namespace aslt
