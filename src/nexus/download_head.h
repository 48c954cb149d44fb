#pragma once
// What the download reads from a reply's head: the body's length, the range a resumed transfer got, and what a
// later range request may name as If-Range.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nexus/download_transport.h"

namespace aslt {

// A length or offset: decimal digits that fit 64 bits.
std::optional<uint64_t> parse_length(std::string_view s);

// The first header of this (lower-case) name.
const std::string* head_header(const TransferHead& head, std::string_view name);

// The body's exact length: Content-Length, unless the body is sent in chunks.
std::optional<uint64_t> exact_length(const TransferHead& head);

struct ContentRange {
  uint64_t first = 0;
  uint64_t last = 0;
  std::optional<uint64_t> complete;  // "*": unknown
};

// "bytes <first>-<last>/<complete or *>" with first <= last, and last below a known complete length.
std::optional<ContentRange> parse_content_range(const TransferHead& head);

// What If-Range may carry: a strong ETag, else Last-Modified.
std::optional<std::string> resume_validator(const TransferHead& head);

}  // namespace aslt
