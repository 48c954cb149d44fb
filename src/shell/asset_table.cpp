/*
 * Looks up an embedded page file by its exact key and Brotli-decodes it into a string in 64 KiB
 * chunks; it also hands out the inline script digests, which only index.html has.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <cstring>

namespace aslt {

std::optional<std::string> asset_bytes(const std::string& key) {
  for (size_t i = 0; i < kAssetCount; ++i) {
    const AssetEntry& e = kAssetEntries[i];
    // The first entry with a matching key decides the result; if it is broken, nothing is returned
    // and later entries are not tried.
    if (key != e.key) continue;
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return std::nullopt;
    std::string out;
    size_t avail_in = e.size;
    const uint8_t* next_in = e.data;
    BrotliDecoderResult r;
    // The loop runs again only while the decoder needs more output room. All input is given at
    // once, so NEEDS_MORE_INPUT means a cut-off entry; it ends the loop and fails the check below.
    do {
      uint8_t buf[65536];
      size_t avail_out = sizeof buf;
      uint8_t* next_out = buf;
      r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(st);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

std::vector<std::string> asset_script_digests(const std::string& key) {
  std::vector<std::string> out;
  if (key != "/index.html") return out;
  for (size_t i = 0; kIndexScriptDigests[i] != nullptr; ++i) out.emplace_back(kIndexScriptDigests[i]);
  return out;
}

}  // namespace aslt
