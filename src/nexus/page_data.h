#pragma once
// A mod's page data as a binding stores it, fetched fresh from the API, and a fresh binding.
#include <cstdint>
#include <optional>
#include <string>

#include "nexus/binding.h"
#include "nexus/client.h"
#include "util/result.h"

namespace aslt {

// The mod info, then the latest main file (its failure counts as none), made into the cache. Fails when the mod
// info fails, with its text, and when the files were refused for too many requests.
Result<NexusCacheFile> fetch_page_data(const NexusClient& client, const std::string& domain, uint64_t mod_id);

// A binding made now (boundAt), with no installed file: it replaces whatever the sidecar held.
NexusBindingFile new_binding(const std::string& domain, uint64_t mod_id, std::optional<NexusCacheFile> cache);

}  // namespace aslt
