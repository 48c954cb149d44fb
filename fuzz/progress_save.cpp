// The game's progress.save: the summary the Saves page shows of a slot.
#include "fuzz_check.h"
#include "saves/progress.h"
#include "util/json_file.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  (void)character_name(text);
  std::optional<json> value = parse_json_bounded(strip_bom(text));
  if (!value) return 0;
  (void)progress_summary(*value);
  return 0;
}
