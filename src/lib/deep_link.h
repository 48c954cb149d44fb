#pragma once
// Where nxm:// links go once they reach the running instance (from the start arguments or a second start).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.h"

namespace aslt {

using NxmDispatcher = std::function<void(CommandContext& ctx, const std::string& url)>;

// Installed by the Nexus area; until then links are only logged.
void set_nxm_dispatcher(NxmDispatcher dispatcher);

// The first argument that begins with "nxm://", if any.
std::optional<std::string> first_nxm_arg(const std::vector<std::string>& args);

// Dispatches the first nxm:// argument once.
void dispatch_nxm_args(CommandContext& ctx, const std::vector<std::string>& args);

}  // namespace aslt
