#pragma once
// One nxm:// link of the Nexus Mods site, as parsed.
#include <cstdint>
#include <optional>
#include <string>

namespace aslt {

struct NxmLink {
  std::string domain;  // the game domain as written in the link (may be empty)
  uint64_t mod_id = 0;
  uint64_t file_id = 0;
  std::optional<std::string> key;  // the download key (percent-decoded)
  std::optional<int64_t> expires;
};

}  // namespace aslt
