/*
 * Keeps process-wide registries for download jobs, each guarded by its own mutex. They hold
 * pending requests that expire after kPendingLifetime, the pause and cancel flags of running jobs
 * by key, links kept for retrying a job, and a counting semaphore whose size follows the
 * configuration. The free functions reach function-local static instances. DownloadFlagsClaim ties
 * one key's flag registration to a scope.
 */
#include "nexus/download_registry.h"

#include <algorithm>

#include "config/config.h"
#include "platform/credential_store.h"
#include "util/text.h"

namespace aslt {
namespace {

bool expired(const PendingRequest& r, WallTime now) {
  if (now < r.created) return false;  // the clock was set back: kept
  return now - r.created >= kPendingLifetime;
}

bool same_domain(std::string_view a, std::string_view b) {
  // Sizes are compared first, so lowering is skipped when the lengths differ.
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

}  // namespace

void PendingRequests::prune(WallTime now) {
  std::lock_guard<std::mutex> g(lock_);
  std::erase_if(list_, [&](const PendingRequest& r) { return expired(r, now); });
}

void PendingRequests::add(PendingRequest request, WallTime now) {
  std::lock_guard<std::mutex> g(lock_);
  // Adding replaces any earlier request for the same key, so a key has at most one pending
  // request.
  std::erase_if(list_, [&](const PendingRequest& r) {
    return expired(r, now) || r.instance_key == request.instance_key;
  });
  list_.push_back(std::move(request));
}

// Removes and returns the first match, so each pending request is handed out at most once.
std::optional<PendingRequest> PendingRequests::take(std::string_view domain, uint64_t mod_id, WallTime now) {
  std::lock_guard<std::mutex> g(lock_);
  std::erase_if(list_, [&](const PendingRequest& r) { return expired(r, now); });
  auto it = std::find_if(list_.begin(), list_.end(), [&](const PendingRequest& r) {
    return r.mod_id == mod_id && same_domain(r.domain, domain);
  });
  if (it == list_.end()) return std::nullopt;
  PendingRequest found = std::move(*it);
  list_.erase(it);
  return found;
}

void PendingRequests::drop(std::string_view instance_key, WallTime now) {
  std::lock_guard<std::mutex> g(lock_);
  std::erase_if(list_, [&](const PendingRequest& r) { return expired(r, now) || r.instance_key == instance_key; });
}

SharedFlags ActiveDownloads::add(const std::string& instance_key) {
  std::lock_guard<std::mutex> g(lock_);
  // try_emplace does not insert for a key already present, so a second job for that key gets null.
  auto [it, inserted] = flags_.try_emplace(instance_key, nullptr);
  if (!inserted) return nullptr;
  it->second = std::make_shared<DownloadFlags>();
  return it->second;
}

void ActiveDownloads::remove(const std::string& instance_key, const SharedFlags& own) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = flags_.find(instance_key);
  // Only the caller's own flags are erased, so a late remove cannot drop a newer job registered
  // under the same key.
  if (it != flags_.end() && it->second == own) flags_.erase(it);
}

SharedFlags ActiveDownloads::find(const std::string& instance_key) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = flags_.find(instance_key);
  return it == flags_.end() ? nullptr : it->second;
}

void RetryJobs::remember(const std::string& instance_key, const NxmLink& link) {
  std::lock_guard<std::mutex> g(lock_);
  // Overwrites any earlier link for the key.
  jobs_[instance_key] = link;
}

void RetryJobs::forget(const std::string& instance_key) {
  std::lock_guard<std::mutex> g(lock_);
  jobs_.erase(instance_key);
}

std::optional<NxmLink> RetryJobs::take(const std::string& instance_key) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = jobs_.find(instance_key);
  if (it == jobs_.end()) return std::nullopt;
  NxmLink link = std::move(it->second);
  jobs_.erase(it);
  return link;
}

// With flags, wakes at least every 200 ms to notice a cancel; without flags, it waits until a
// release.
bool DownloadSemaphore::acquire(const DownloadFlags* flags) {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    if (flags && flags->cancel.load()) return false;
    if (free_ > 0) {
      --free_;
      return true;
    }
    if (flags) {
      freed_.wait_for(g, std::chrono::milliseconds(200));
    } else {
      freed_.wait(g);
    }
  }
}

bool DownloadSemaphore::try_acquire() {
  std::lock_guard<std::mutex> g(lock_);
  if (free_ == 0) return false;
  --free_;
  return true;
}

void DownloadSemaphore::release() {
  {
    std::lock_guard<std::mutex> g(lock_);
    ++free_;
  }
  // Notified after the lock is released; one waiter is woken per freed slot.
  freed_.notify_one();
}

std::optional<DownloadPermit> take_download_permit(std::shared_ptr<DownloadSemaphore> semaphore,
                                                   const DownloadFlags* flags) {
  if (!semaphore || !semaphore->acquire(flags)) return std::nullopt;
  return DownloadPermit(std::move(semaphore));
}

std::shared_ptr<DownloadSemaphore> DownloadLimiter::handle(unsigned size) {
  std::lock_guard<std::mutex> g(lock_);
  // A changed size makes a fresh semaphore. Jobs already holding the old one keep their own
  // pointer to it, while new callers share the new one.
  if (!current_ || current_->size() != size) current_ = std::make_shared<DownloadSemaphore>(size);
  return current_;
}

PendingRequests& pending_requests() {
  static PendingRequests registry;
  return registry;
}

ActiveDownloads& active_downloads() {
  static ActiveDownloads registry;
  return registry;
}

RetryJobs& retry_jobs() {
  static RetryJobs registry;
  return registry;
}

namespace {
DownloadLimiter& limiter() {
  static DownloadLimiter registry;
  return registry;
}
}  // namespace

void prune_pending_requests(WallTime now) { pending_requests().prune(now); }
void register_pending_request(PendingRequest request, WallTime now) { pending_requests().add(std::move(request), now); }
std::optional<PendingRequest> take_pending_request(std::string_view domain, uint64_t mod_id, WallTime now) {
  return pending_requests().take(domain, mod_id, now);
}
SharedFlags register_download_flags(const std::string& instance_key) { return active_downloads().add(instance_key); }
void remove_download_flags(const std::string& instance_key, const SharedFlags& own) {
  active_downloads().remove(instance_key, own);
}
void remember_retry_job(const std::string& instance_key, const NxmLink& link) {
  retry_jobs().remember(instance_key, link);
}
void forget_retry_job(const std::string& instance_key) { retry_jobs().forget(instance_key); }
std::optional<NxmLink> take_retry_job(const std::string& instance_key) { return retry_jobs().take(instance_key); }

std::shared_ptr<DownloadSemaphore> download_limiter(const CommandContext& ctx) {
  // The limit is read from the configuration on every call, so a changed setting takes effect on
  // the next download.
  unsigned size = effective_max_downloads(load_config(credential_store_of(ctx.platform)));
  return limiter().handle(size);
}

DownloadFlagsClaim::DownloadFlagsClaim(ActiveDownloads& registry, std::string instance_key)
    : registry_(registry), key_(std::move(instance_key)), flags_(registry.add(key_)) {}

DownloadFlagsClaim::~DownloadFlagsClaim() {
  // Only a claim that succeeded removes anything, and only its own entry.
  if (flags_) registry_.remove(key_, flags_);
}

}  // namespace aslt
