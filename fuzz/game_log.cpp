// A game log: the reading rule (decoding, the cut tail's banner), then the crash analysis of the text.
#include "fuzz_check.h"
#include "game/crash_rules.h"
#include "game/log_files.h"
#include "util/json.h"
#include "util/utf8.h"

using namespace aslt;

namespace {

// Counts code points as bytes that are not UTF-8 continuation bytes (10xxxxxx): "é", bytes C3 A9,
// counts as 1.
size_t code_points(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The low bit of the first byte picks a cut log; the remaining bytes are the log.
  const bool cut = data[0] & 1;
  std::string text = log_text(fuzz_text(data + 1, size - 1), cut);
  FUZZ_CHECK(is_valid_utf8(text));
  // Only a cut log that contains a newline must start with the banner.
  if (cut && fuzz_text(data + 1, size - 1).find('\n') != std::string_view::npos)
    FUZZ_CHECK(std::string_view(text).starts_with(kLogCutBanner));
  CrashReport report = analyze_log_text(text);
  for (const InvolvedMod& mod : report.involved_mods) {
    FUZZ_CHECK(mod.error_count > 0);
    // A sample is bounded in code points, not bytes.
    FUZZ_CHECK(code_points(mod.sample) <= kSampleChars);
    FUZZ_CHECK(is_valid_utf8(mod.sample));
  }
  (void)dump_compact(to_json(report));
  return 0;
}
