/*
 * Runs the two background jobs for nxm links with the real flow environment and the download
 * limiter. A link's job looks up its target first; a retry builds its target from the key it was
 * given.
 */
#include "nexus/nxm_tasks.h"

#include "nexus/update_flow.h"

namespace aslt {

void dispatch_nxm_task(CommandContext ctx, NxmLink link, std::optional<PendingRequest> pending) {
  FlowEnv env = real_flow_env(ctx);
  JobTarget target = find_job_target(env, link, pending);
  run_nxm_job(env, link, target, download_limiter(ctx), "dispatch_nxm_url");
}

void retry_download_task(CommandContext ctx, std::string instance_key, NxmLink link, bool fresh) {
  FlowEnv env = real_flow_env(ctx);
  // The retry names its own copy, so no target lookup happens and the target's last field stays
  // empty.
  run_nxm_job(env, link, JobTarget{std::move(instance_key), fresh, std::nullopt}, download_limiter(ctx),
              "nexus_retry_download");
}

}  // namespace aslt
