#include "mods/extraction_wire.h"

#include <cstdint>
#include <cstring>

namespace aslt {
namespace {

// 'E' and the error's text, or 'T' and the files, then the folders: each list a count, then each path as its
// length and its bytes; then the four counts of skipped entries (lengths and counts as 8 bytes in this machine's
// order: both ends are this program).
void put_size(std::string& out, uint64_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }

void put_list(std::string& out, const PathList& list) {
  put_size(out, list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    put_size(out, list[i].size());
    out.append(list[i]);
  }
}

bool take_size(std::string_view& in, uint64_t& n) {
  if (in.size() < sizeof n) return false;
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  return true;
}

bool take_list(std::string_view& in, PathList& list) {
  uint64_t count = 0;
  if (!take_size(in, count)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t length = 0;
    if (!take_size(in, length) || length > in.size()) return false;
    list.push_back(in.substr(0, length));
    in.remove_prefix(length);
  }
  return true;
}

}  // namespace

std::string encode_extraction(const Result<ExtractedTree>& outcome) {
  if (!outcome) return "E" + outcome.error();
  std::string out = "T";
  put_list(out, outcome->files);
  put_list(out, outcome->folders);
  const SkippedEntries& s = outcome->skipped;
  for (size_t n : {s.links, s.hard_links, s.special, s.unsafe_names}) put_size(out, n);
  return out;
}

std::optional<Result<ExtractedTree>> decode_extraction(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  char kind = bytes.front();
  bytes.remove_prefix(1);
  if (kind == 'E') return Result<ExtractedTree>(make_error(std::string(bytes)));
  if (kind != 'T') return std::nullopt;
  ExtractedTree tree;
  if (!take_list(bytes, tree.files) || !take_list(bytes, tree.folders)) return std::nullopt;
  SkippedEntries& s = tree.skipped;
  for (size_t* n : {&s.links, &s.hard_links, &s.special, &s.unsafe_names}) {
    uint64_t count = 0;
    if (!take_size(bytes, count)) return std::nullopt;
    *n = count;
  }
  if (!bytes.empty()) return std::nullopt;
  return Result<ExtractedTree>(std::move(tree));
}

}  // namespace aslt
