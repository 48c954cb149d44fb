// The shared JSON readers, the quick one beside the library's, and the writers' output read back: what is written
// parses to the same value.
#include "fuzz_check.h"
#include "util/json.h"
#include "util/json_file.h"
#include "util/json_reader.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  (void)parse_json(text);
  (void)parse_ojson(text);
  (void)parse_json_bounded(text);
  // The quick reader gives the library's own value, or leaves the text to it.
  if (std::optional<json> plain = read_plain_json(text)) {
    json library = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(!library.is_discarded());
    FUZZ_CHECK(*plain == library);
    FUZZ_CHECK(dump_compact(*plain) == dump_compact(library));
  }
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
