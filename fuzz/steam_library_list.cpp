// Steam's libraryfolders.vdf: the lines of the list and the library path in each.
#include "config/steam.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto lines = aslt::library_list_text_lines(fuzz_text(data, size));
  if (!lines) return 0;
  for (const std::string& line : *lines) {
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    if (auto path = aslt::library_path_in_line(line)) {
      FUZZ_CHECK(!path->empty() && path->front() == '/');
      FUZZ_CHECK(path->find('\0') == std::string::npos);
    }
  }
  return 0;
}
