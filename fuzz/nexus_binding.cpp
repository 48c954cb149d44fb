// The Nexus binding sidecar and its page-data cache: what the strict reader takes is what the writer puts back.
#include "fuzz_check.h"
#include "nexus/binding.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<NexusBindingFile> binding = parse_binding_file(fuzz_text(data, size));
  if (!binding) return 0;
  std::optional<NexusBindingFile> again = parse_binding_file(dump_pretty(binding_file_json(*binding)));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *binding);
  (void)nexus_binding_json(*binding, std::string("1.0"));
  (void)is_update_available(std::nullopt, *binding);
  return 0;
}
