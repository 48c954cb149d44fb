// The shared JSON readers, and the writers' output read back: what is written parses to the same value.
#include "fuzz_check.h"
#include "util/json.h"
#include "util/json_file.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  (void)parse_json(text);
  (void)parse_ojson(text);
  (void)parse_json_bounded(text);
  Result<JsonDocument> doc = parse_json_document(strip_bom(text));
  if (!doc) return 0;
  for (const std::string& pointer : doc->duplicate_keys) FUZZ_CHECK(!pointer.empty() && pointer.front() == '/');
  for (const std::string& written : {dump_pretty(doc->value), dump_compact(doc->value)}) {
    Result<JsonDocument> again = parse_json_document(written);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again->value == doc->value);
    FUZZ_CHECK(again->duplicate_keys.empty());
  }
  return 0;
}
