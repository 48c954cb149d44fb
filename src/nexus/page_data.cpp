#include "nexus/page_data.h"

#include "nexus/endpoints.h"

namespace aslt {

Result<NexusCacheFile> fetch_page_data(const NexusClient& client, const std::string& domain, uint64_t mod_id) {
  Result<NexusModInfo> info = fetch_mod_info(client, domain, mod_id);
  if (!info.ok()) return info;
  Result<std::optional<NexusFileInfo>> latest = fetch_latest_main_file(client, domain, mod_id);
  // Refused for too many requests, the files say nothing about the latest file: page data without it would drop
  // the one stored.
  if (!latest.ok() && client.rate_limit_refusal) return make_error(latest.error());
  return build_nexus_cache(*info, latest.ok() ? *latest : std::nullopt);
}

NexusBindingFile new_binding(const std::string& domain, uint64_t mod_id, std::optional<NexusCacheFile> cache) {
  NexusBindingFile b;
  b.domain = domain;
  b.mod_id = mod_id;
  b.bound_at = unix_secs_string();
  b.cache = std::move(cache);
  return b;
}

}  // namespace aslt
