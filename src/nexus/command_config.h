#pragma once
// What the Nexus Mods commands read from the settings: fresh on every call, through the calling context's
// credential store.
#include <optional>
#include <string>

#include "lib/command.h"
#include "util/result.h"

namespace aslt {

// The stored key unchanged, or the "not configured" message when it is unset or empty.
Result<std::string> require_api_key(const CommandContext& ctx);

// The game domain of the settings, else "ashenlattice".
std::string nexus_domain_or_default(const CommandContext& ctx);
// The given domain when present and not empty, else nexus_domain_or_default().
std::string domain_arg_or_default(const CommandContext& ctx, const std::optional<std::string>& domain);

}  // namespace aslt
