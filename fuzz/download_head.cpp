// The head of a download's reply as a resumed transfer reads it: one "name: value" header a line (names as the
// transport gives them, lower-cased), the status from the first byte.
#include "fuzz_check.h"
#include "nexus/download_head.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TransferHead head;
  head.status = data[0] & 1 ? 206 : 200;
  std::string_view rest = fuzz_text(data + 1, size - 1);
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      if (value.starts_with(' ')) value.remove_prefix(1);
      head.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  (void)exact_length(head);
  (void)resume_validator(head);
  if (std::optional<ContentRange> range = parse_content_range(head)) {
    FUZZ_CHECK(range->first <= range->last);
    if (range->complete) FUZZ_CHECK(range->last < *range->complete);
  }
  return 0;
}
