/*
 * Implements UpdateCheckGuard under one mutex. run_or_join lets one check run while later callers
 * wait for its shared Run. refusal and refuse_after keep the latest time until which checks are
 * refused.
 */
#include "nexus/update_check_guard.h"

namespace aslt {

Reply UpdateCheckGuard::run_or_join(const std::function<Reply()>& check) {
  std::shared_ptr<Run> run;
  {
    std::unique_lock<std::mutex> g(lock_);
    if (running_) {
      // Held by value: the run may end and a new one start before this call wakes.
      std::shared_ptr<Run> joined = running_;
      ++joined_;
      // done is set under the lock before notify_all, so a waiter cannot miss the wake-up.
      finished_.wait(g, [&] { return joined->done; });
      --joined_;
      return joined->reply;
    }
    run = running_ = std::make_shared<Run>();
  }
  // The check runs outside the lock, so joiners and refusal calls are not blocked by it.
  Reply reply = check();
  {
    std::lock_guard<std::mutex> g(lock_);
    run->reply = reply;
    run->done = true;
    // running_ is cleared together with done, so a later call starts a new check and does not join
    // a finished one.
    running_.reset();
  }
  finished_.notify_all();
  return reply;
}

std::optional<std::string> UpdateCheckGuard::refusal(SysSeconds now) const {
  std::lock_guard<std::mutex> g(lock_);
  if (until_ && *until_ > now) return rate_limited_text(*until_);
  return std::nullopt;
}

std::string UpdateCheckGuard::refuse_after(const std::vector<HttpHeader>& refusal_headers, SysSeconds now) {
  SysSeconds until = retry_time(refusal_headers, now);
  std::lock_guard<std::mutex> g(lock_);
  // The later time wins. The returned text still names this refusal's own time.
  if (!until_ || *until_ < until) until_ = until;
  return rate_limited_text(until);
}

size_t UpdateCheckGuard::joined() const {
  std::lock_guard<std::mutex> g(lock_);
  return joined_;
}

}  // namespace aslt
