// The single-instance hand-over message a second start sends: decoded, encoded again, cut to the cap.
#include "fuzz_check.h"
#include "shell/single_instance.h"

using namespace aslt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<HandOver> h = decode_hand_over(std::string(fuzz_text(data, size)));
  if (!h) return 0;
  std::optional<HandOver> again = decode_hand_over(encode_hand_over(*h));
  FUZZ_CHECK(again && again->args == h->args && again->cwd == h->cwd);
  FUZZ_CHECK(encode_hand_over(fit_hand_over(*h)).size() <= kHandOverMaxBytes);
  return 0;
}
