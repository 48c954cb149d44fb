/*
 * Builds the API client from the currently stored key, or returns the key's failure unchanged.
 */
#include "nexus/command_client.h"

#include "nexus/command_config.h"

namespace aslt {

Result<NexusClient> client_from_stored_key(const CommandContext& ctx) {
  Result<std::string> key = require_api_key(ctx);
  if (!key.ok()) return key;
  return build_nexus_client(*key);
}

}  // namespace aslt
