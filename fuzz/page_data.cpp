// The page's data files (profiles, saved translations): what is read is what is written back.
#include "fuzz_check.h"
#include "pagedata/page_data.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ojson value = page_data_from_bytes(fuzz_text(data, size));
  // The page saves what it loaded; the file written then reads back as the same value.
  json saved = json(value);
  FUZZ_CHECK(page_data_from_bytes(dump_pretty(saved)) == ojson(saved));
  return 0;
}
