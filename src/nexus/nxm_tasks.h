#pragma once
// The background jobs of nxm:// links and of retries. Each finds its copy, then holds one download permit for the
// rest of its run.
#include <optional>
#include <string>

#include "lib/command.h"
#include "nexus/download_registry.h"
#include "nexus/nxm_link.h"

namespace aslt {

// The job of a link; `pending` is the update request the link answered, taken when the link arrived.
void dispatch_nxm_task(CommandContext ctx, NxmLink link, std::optional<PendingRequest> pending);

// The rerun of a failed download of the key's own copy; `fresh` for a mod that was being installed anew.
void retry_download_task(CommandContext ctx, std::string instance_key, NxmLink link, bool fresh);

}  // namespace aslt
