// The game's progress.save: the summary the Saves page shows of a slot.
#include "fuzz_check.h"
#include "saves/progress.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  (void)character_name(text);
  (void)summarize_progress(text);
  return 0;
}
