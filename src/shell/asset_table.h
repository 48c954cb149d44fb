#pragma once
// The page's files, compiled in Brotli-compressed (the table itself is generated at build time).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace aslt {

struct AssetEntry {
  const char* key;  // begins with "/"
  const unsigned char* data;
  size_t size;
};

extern const AssetEntry kAssetEntries[];
extern const size_t kAssetCount;
// SHA-256 source expressions ('sha256-…') of index.html's inline scripts; ends with nullptr.
extern const char* const kIndexScriptDigests[];

// The decompressed bytes of an asset, or nothing for an unknown key or a broken entry.
std::optional<std::string> asset_bytes(const std::string& key);
// The script digests of an asset (only "/index.html" has any).
std::vector<std::string> asset_script_digests(const std::string& key);

}  // namespace aslt
