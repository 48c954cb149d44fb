#include "nexus/nxm_tasks.h"

#include "nexus/search.h"

namespace aslt {

void dispatch_nxm_task(CommandContext ctx, NxmLink link, std::optional<PendingRequest> pending) {
  std::optional<DownloadPermit> permit = take_download_permit(download_limiter(ctx));
  if (!permit) return;
  log_to_stderr("[nexus] dispatch_nxm_url: handle_nxm task starting");
  log_to_stderr("[nexus] dispatch_nxm_task: no update or install flow yet; mod_id=" + std::to_string(link.mod_id) +
                " file_id=" + std::to_string(link.file_id) + " pending=" + (pending ? "FOUND" : "NONE"));
}

void retry_download_task(CommandContext ctx, std::string instance_key, NxmLink link, bool fresh) {
  std::optional<DownloadPermit> permit = take_download_permit(download_limiter(ctx));
  if (!permit) return;
  log_to_stderr("[nexus] nexus_retry_download: no update or install flow yet; mod_id=" + std::to_string(link.mod_id) +
                " file_id=" + std::to_string(link.file_id) + " fresh=" + (fresh ? "true" : "false") +
                " instance_key=" + instance_key);
}

}  // namespace aslt
