#pragma once
// The process-wide state of the nxm:// downloads, which outlive the commands that start and steer them: the update
// requests waiting for a link from the browser, the pause and cancel flags of every running job, the links of
// failed downloads kept for a retry, and the limiter that bounds how many jobs run at once.
//
// Each registry has its own lock, held for one short operation only: never while waiting for the network, a timer
// or a permit, and never together with another registry's lock or a lock of AppState.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command.h"
#include "nexus/nxm_link.h"

namespace aslt {

using WallTime = std::chrono::system_clock::time_point;

// One update request: the installed copy that asked for an update, waiting for the link that comes back.
struct PendingRequest {
  std::string instance_key;
  std::string domain;
  uint64_t mod_id = 0;
  WallTime created;
};

// How long a pending request waits for its link.
inline constexpr std::chrono::seconds kPendingLifetime{300};

// The flags of one job: written by the commands, read by the job.
struct DownloadFlags {
  std::atomic<bool> cancel{false};
  std::atomic<bool> pause{false};
};
using SharedFlags = std::shared_ptr<DownloadFlags>;

// Update requests in arrival order. An entry lives while less than 300 whole seconds have passed since it was
// made, and also while the clock reads earlier than that (the clock was set back).
class PendingRequests {
 public:
  void prune(WallTime now);
  // Prunes, drops the key's older request, appends this one.
  void add(PendingRequest request, WallTime now);
  // Prunes, then removes and returns the oldest request for this mod; domains compare ASCII case-insensitively.
  std::optional<PendingRequest> take(std::string_view domain, uint64_t mod_id, WallTime now);
  // Prunes, then drops every request of this key.
  void drop(std::string_view instance_key, WallTime now);

 private:
  std::mutex lock_;
  std::vector<PendingRequest> list_;
};

// The flags of the running jobs, one pair per key.
class ActiveDownloads {
 public:
  // New flags under the key; nothing while another job's flags are there (one job per key).
  SharedFlags add(const std::string& instance_key);
  // Removes the key's flags when they are these; another job's flags stay.
  void remove(const std::string& instance_key, const SharedFlags& own);
  // The key's flags; nothing when no job of that key runs.
  SharedFlags find(const std::string& instance_key);

 private:
  std::mutex lock_;
  std::map<std::string, SharedFlags> flags_;
};

// The links of failed downloads, one per key, for the page's retry button.
class RetryJobs {
 public:
  void remember(const std::string& instance_key, const NxmLink& link);
  void forget(const std::string& instance_key);
  std::optional<NxmLink> take(const std::string& instance_key);

 private:
  std::mutex lock_;
  std::map<std::string, NxmLink> jobs_;
};

// A counting semaphore of download permits.
class DownloadSemaphore {
 public:
  explicit DownloadSemaphore(unsigned permits) : size_(permits), free_(permits) {}
  unsigned size() const { return size_; }
  // Waits for a permit; with flags, gives up (false) once their cancel is set, looking every 200 ms.
  bool acquire(const DownloadFlags* flags = nullptr);
  bool try_acquire();
  void release();

 private:
  const unsigned size_;
  std::mutex lock_;
  std::condition_variable freed_;
  unsigned free_;
};

// One held permit, given back when this goes (on every way out of a job).
class DownloadPermit {
 public:
  explicit DownloadPermit(std::shared_ptr<DownloadSemaphore> semaphore) : semaphore_(std::move(semaphore)) {}
  DownloadPermit(DownloadPermit&& other) noexcept = default;
  DownloadPermit& operator=(DownloadPermit&&) = delete;
  DownloadPermit(const DownloadPermit&) = delete;
  ~DownloadPermit() {
    if (semaphore_) semaphore_->release();
  }

 private:
  std::shared_ptr<DownloadSemaphore> semaphore_;
};

// Waits for a permit of the semaphore; nothing when the flags' cancel was set meanwhile.
std::optional<DownloadPermit> take_download_permit(std::shared_ptr<DownloadSemaphore> semaphore,
                                                   const DownloadFlags* flags = nullptr);

// The current semaphore, made anew when the wanted size changed. An older one is not closed: the jobs that hold
// or wait for its permits keep it and finish under it, so for a while more jobs may run than the new size.
class DownloadLimiter {
 public:
  std::shared_ptr<DownloadSemaphore> handle(unsigned size);

 private:
  std::mutex lock_;
  std::shared_ptr<DownloadSemaphore> current_;
};

// The four registries of the process, made on first use.
PendingRequests& pending_requests();
ActiveDownloads& active_downloads();
RetryJobs& retry_jobs();

// The operations of the jobs and commands on the process's registries.
void prune_pending_requests(WallTime now = std::chrono::system_clock::now());
void register_pending_request(PendingRequest request, WallTime now = std::chrono::system_clock::now());
std::optional<PendingRequest> take_pending_request(std::string_view domain, uint64_t mod_id,
                                                   WallTime now = std::chrono::system_clock::now());
SharedFlags register_download_flags(const std::string& instance_key);
void remove_download_flags(const std::string& instance_key, const SharedFlags& own);
void remember_retry_job(const std::string& instance_key, const NxmLink& link);
void forget_retry_job(const std::string& instance_key);
std::optional<NxmLink> take_retry_job(const std::string& instance_key);

// The limiter's current semaphore, sized by the settings read now (unset 2, 0 as 1, above 8 as 8).
std::shared_ptr<DownloadSemaphore> download_limiter(const CommandContext& ctx);

// Holds a key's flags for the life of a job and removes exactly these at its end.
class DownloadFlagsClaim {
 public:
  // Registers the key's flags in the registry; flags() is empty when another job of the key runs.
  DownloadFlagsClaim(ActiveDownloads& registry, std::string instance_key);
  DownloadFlagsClaim(const DownloadFlagsClaim&) = delete;
  DownloadFlagsClaim& operator=(const DownloadFlagsClaim&) = delete;
  ~DownloadFlagsClaim();
  const SharedFlags& flags() const { return flags_; }

 private:
  ActiveDownloads& registry_;
  std::string key_;
  SharedFlags flags_;
};

}  // namespace aslt
