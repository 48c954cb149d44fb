#pragma once
// An nxm:// link arriving from any road (start argument, second start, the page): parsed, answered with the
// update request it belongs to, and handed to its background job; a malformed one is reported to the page.
#include <functional>
#include <optional>
#include <string>

#include "lib/command.h"
#include "nexus/download_registry.h"
#include "nexus/nxm_link.h"

namespace aslt {

struct NxmSeams {
  std::function<void(const std::string&)> log;
  // The game domain of the settings, else "ashenlattice": links of other games are refused.
  std::function<std::string(const CommandContext& ctx)> game_domain;
  // Starts the link's job detached, on the worker pool in the program.
  std::function<void(CommandContext ctx, NxmLink link, std::optional<PendingRequest> pending)> start_job;
};
NxmSeams real_nxm_seams();

// Parses the text; on success takes the link's pending update request (so that its lifetime counts only the wait
// for the browser, not the wait for a permit), starts the job and returns at once. A malformed link, a collection
// link and a link of another game (its domain compared without letter case) are logged and sent as
// nexus://update-error, each showing the link only up to its "?" and with its control characters escaped; nothing
// is started for them. Any thread.
void dispatch_nxm_url(CommandContext& ctx, const std::string& text, const NxmSeams& seams = real_nxm_seams());

}  // namespace aslt
