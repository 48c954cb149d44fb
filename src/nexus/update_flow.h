#pragma once
// What one nxm:// link's job does once it knows its copy: fetch the download address, download the archive, move
// the old version aside, install, roll back on failure, bind the installed copy, and report each stage to the page.
// A link that matches no copy installs the mod as new and binds it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"
#include "nexus/download.h"
#include "nexus/download_registry.h"
#include "mods/update_backup.h"
#include "nexus/nxm_link.h"
#include "nexus/records.h"
#include "util/result.h"

namespace aslt {

// A failure already reported to the page by an event; the task that ran the job does not report it again.
inline constexpr const char* kHandledPrefix = "__handled__:";
inline constexpr const char* kHandledCancelled = "__handled__:cancelled";

// What a job uses besides the link; tests give their own clock, moves and log.
struct FlowEnv {
  CommandContext ctx;
  DownloadEnv download;
  ScanSteps steps;                               // the scan's steps; the binding step at least
  std::function<void(const std::string&)> log;   // "[nexus]" lines
  std::function<int64_t()> now_ms;               // the backup folder's name
  MoveFn move;                                   // moves of the backup and of the restore
};
FlowEnv real_flow_env(const CommandContext& ctx);

// The copy a job works on, found before it waits for a permit.
struct JobTarget {
  std::string instance_key;
  bool fresh = false;                                     // a mod not installed yet
  std::optional<std::vector<NexusFileInfo>> main_files;   // the mod's main files when they were read
};

// The pending update request when one answered the link, else the first local copy bound to the link's mod
// (only when the link's file is one of the mod's main files, or the list cannot be read), else a fresh install.
JobTarget find_job_target(const FlowEnv& env, const NxmLink& link, const std::optional<PendingRequest>& pending);

// The update of the target's copy. Success, or the failure text (kHandledPrefix when the page already heard it).
Status handle_nxm(const FlowEnv& env, const NxmLink& link, const JobTarget& target, const SharedFlags& flags);
// The installation of a mod not present yet, under the fresh-install key.
Status handle_nxm_fresh_install(const FlowEnv& env, const NxmLink& link, const JobTarget& target,
                                const SharedFlags& flags);

// nexus://update-error with {instanceKey, error, retryable}.
void emit_update_error(const FlowEnv& env, const std::string& instance_key, const std::string& message,
                       bool retryable);

// A whole job: claims the key (a second job of a running key is dropped), waits for a permit of the semaphore
// (cancel ends the wait), runs the flow and reports a failure that was not reported yet. `origin` names the road in
// the log lines ("dispatch_nxm_url" or "nexus_retry_download").
void run_nxm_job(const FlowEnv& env, const NxmLink& link, const JobTarget& target,
                 std::shared_ptr<DownloadSemaphore> semaphore, const std::string& origin);

}  // namespace aslt
