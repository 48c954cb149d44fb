#pragma once
// One nxm:// link of the Nexus Mods site, as parsed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace aslt {

struct NxmLink {
  std::string domain;  // the game domain as written in the link (may be empty)
  uint64_t mod_id = 0;
  uint64_t file_id = 0;
  std::optional<std::string> key;  // the download key (percent-decoded)
  std::optional<int64_t> expires;
};

// "nxm://<domain>/mods/<mod id>/files/<file id>[/...][?query]" after blanks around it are trimmed; the scheme in
// any letter case, every other test exact and case-sensitive. Of the query only "key" and "expires" are kept (the
// later one of each wins). Nothing when the text is no such link.
std::optional<NxmLink> parse_nxm_link(std::string_view text);

// "nxm://<domain>/collections/..." (blanks around it trimmed, "collections" in any letter case): a link to a
// collection, a list of mods that this program does not install.
bool is_nxm_collection_link(std::string_view text);

// Percent-decoding: "%" and two hex digits become one byte, anything else stays; nothing when the decoded bytes are
// not valid UTF-8.
std::optional<std::string> percent_decode_utf8(std::string_view raw);

// Percent-decoding of a query value: "%" and two hex digits become one byte, anything else stays, "+" included.
// The raw value when the decoded bytes are not valid UTF-8.
std::string decode_query_value(std::string_view raw);

}  // namespace aslt
