#pragma once
// What the Nexus Mods commands read from the settings: fresh on every call, through the calling context's
// credential store.
#include <optional>
#include <string>

#include "lib/command.h"
#include "util/result.h"

namespace aslt {

// The stored key unchanged, the "not configured" message when it is unset or empty, or why a stored key cannot be
// read (a locked or failing credential store). May wait for the store: only on a worker.
Result<std::string> require_api_key(const CommandContext& ctx);

// The game domain of the settings, else "ashenlattice".
std::string nexus_domain_or_default(const CommandContext& ctx);
// The given domain when present and not empty, else nexus_domain_or_default().
std::string domain_arg_or_default(const CommandContext& ctx, const std::optional<std::string>& domain);

}  // namespace aslt
