// A mod's manifest file as the scan reads it: the tolerant JSON reader, then the manifest's keys.
#include "fuzz_check.h"
#include "mods/manifest.h"
#include "util/json_file.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<json> value = parse_json_bounded(strip_bom(fuzz_text(data, size)));
  if (!value) return 0;
  if (auto manifest = manifest_from_json(*value)) {
    FUZZ_CHECK((*value)["id"] == manifest->id && (*value)["name"] == manifest->name);
  }
  return 0;
}
