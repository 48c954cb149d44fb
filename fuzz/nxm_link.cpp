// An nxm:// link from the browser, as the first start or a hand-over passes it on.
#include "fuzz_check.h"
#include "nexus/nxm_link.h"
#include "util/text.h"
#include "util/utf8.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  std::string decoded = decode_query_value(text);
  FUZZ_CHECK(decoded == text || is_valid_utf8(decoded));
  const bool collection = is_nxm_collection_link(text);
  std::optional<NxmLink> link = parse_nxm_link(text);
  if (collection) FUZZ_CHECK(ascii_lower(text).find("/collections") != std::string::npos);
  if (!link) return 0;
  FUZZ_CHECK(ascii_lower(text).find("nxm://") != std::string::npos);
  FUZZ_CHECK(link->domain.find('/') == std::string::npos);
  return 0;
}
