#pragma once
// The API client of one command run, built from the key stored now; nothing of the API is kept between calls.
#include "lib/command.h"
#include "nexus/client.h"
#include "util/result.h"

namespace aslt {

// The stored key's client, or the key's or the builder's message.
Result<NexusClient> client_from_stored_key(const CommandContext& ctx);

}  // namespace aslt
