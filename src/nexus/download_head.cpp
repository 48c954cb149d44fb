/*
 * Reads the parts of a reply head that the download needs: header lookup by exact name, a plain
 * decimal length, the Content-Range of a partial reply, and the validator to send back on resume.
 * Each parser returns nothing on malformed input instead of a partial value.
 */
#include "nexus/download_head.h"

#include <charconv>

namespace aslt {

std::optional<uint64_t> parse_length(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  // from_chars into an unsigned type rejects signs and values over 64 bits, and end must reach the
  // last character, so "12 " fails.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

const std::string* head_header(const TransferHead& head, std::string_view name) {
  for (const HttpHeader& h : head.headers)
    if (h.name == name) return &h.value;
  return nullptr;
}

std::optional<uint64_t> exact_length(const TransferHead& head) {
  // When Transfer-Encoding is present, Content-Length is ignored and the length is treated as
  // unknown.
  if (head_header(head, "transfer-encoding")) return std::nullopt;
  const std::string* v = head_header(head, "content-length");
  return v ? parse_length(*v) : std::nullopt;
}

std::optional<ContentRange> parse_content_range(const TransferHead& head) {
  const std::string* v = head_header(head, "content-range");
  if (!v) return std::nullopt;
  std::string_view s(*v);
  if (!s.starts_with("bytes ")) return std::nullopt;
  s.remove_prefix(6);
  size_t dash = s.find('-'), slash = s.find('/');
  // e.g. "bytes 100-199/1000" gives first 100, last 199 and complete 1000.
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  std::optional<uint64_t> first = parse_length(s.substr(0, dash));
  std::optional<uint64_t> last = parse_length(s.substr(dash + 1, slash - dash - 1));
  if (!first || !last || *last < *first) return std::nullopt;
  std::string_view complete = s.substr(slash + 1);
  ContentRange r{*first, *last, std::nullopt};
  // "*" leaves complete empty, which on_head treats as a total it must learn elsewhere.
  if (complete != "*") {
    r.complete = parse_length(complete);
    // A range that ends at or past the whole length names bytes the file does not have.
    if (!r.complete || *last >= *r.complete) return std::nullopt;
  }
  return r;
}

std::optional<std::string> resume_validator(const TransferHead& head) {
  // Only an ETag starting with a quote is used, so a weak one (W/"...") is passed over in favour
  // of Last-Modified.
  if (const std::string* etag = head_header(head, "etag"); etag && etag->starts_with('"')) return *etag;
  if (const std::string* date = head_header(head, "last-modified"); date && !date->empty()) return *date;
  return std::nullopt;
}

}  // namespace aslt
