// A reply of the GraphQL name search: its nodes as the search takes them, then the hits as the page gets them.
#include <set>

#include "fuzz_check.h"
#include "nexus/search.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<JsonDocument> doc = parse_json_document(fuzz_text(data, size));
  if (!doc) return 0;
  const json* nodes = search_reply_nodes(doc->value);
  if (nodes == nullptr) return 0;
  std::vector<SearchHit> hits;
  std::set<uint64_t> seen;
  take_search_nodes(*nodes, "ashenlattice", hits, seen);
  // A second reply with the same nodes adds nothing: every mod was seen.
  size_t count = hits.size();
  take_search_nodes(*nodes, "ashenlattice", hits, seen);
  FUZZ_CHECK(hits.size() == count);
  FUZZ_CHECK(seen.size() == count);
  (void)dump_compact(write_search_hits(hits));
  return 0;
}
