#pragma once
// The REST requests of the Nexus Mods API, each with its own failure texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nexus/client.h"
#include "nexus/nxm_link.h"
#include "nexus/records.h"
#include "util/result.h"

namespace aslt {

Result<ValidateResult> validate_key(const NexusClient& client);
// Fails also when the reply names no mod: not an object, or neither a name nor a version of text.
Result<NexusModInfo> fetch_mod_info(const NexusClient& client, const std::string& domain, uint64_t mod_id);
Result<std::vector<NexusFileInfo>> fetch_mod_files(const NexusClient& client, const std::string& domain,
                                                   uint64_t mod_id);
Result<std::optional<NexusFileInfo>> fetch_latest_main_file(const NexusClient& client, const std::string& domain,
                                                            uint64_t mod_id);
Result<std::string> fetch_download_link(const NexusClient& client, const NxmLink& link);
// The mod whose file has this MD5 digest (lower-case hex). Every failure counts as no match but a refused key
// (kKeyRefusedText): that is no answer about the file.
Result<std::optional<uint64_t>> md5_search_mod_id(const NexusClient& client, const std::string& domain,
                                                  const std::string& md5_hex);

}  // namespace aslt
