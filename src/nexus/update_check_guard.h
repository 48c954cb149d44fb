#pragma once
// What keeps the update checks apart: one check at a time (a request while one runs joins it and gets its answer),
// and none while the service has asked us to wait after refusing a request for too many requests.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.h"
#include "nexus/rate_limit.h"

namespace aslt {

class UpdateCheckGuard {
 public:
  // Runs the check, or, while one runs, waits for it and answers what it answered.
  Reply run_or_join(const std::function<Reply()>& check);

  // While checks are refused at `now`: the text that says until when.
  std::optional<std::string> refusal(SysSeconds now) const;
  // Takes the headers of a refusal for too many requests: checks are refused until the time they name (a later
  // moment already set stands). The text that says when to ask again.
  std::string refuse_after(const std::vector<HttpHeader>& refusal_headers, SysSeconds now);

  // How many calls wait for a running check now.
  size_t joined() const;

 private:
  struct Run {
    bool done = false;
    Reply reply;
  };

  mutable std::mutex lock_;
  std::condition_variable finished_;
  std::shared_ptr<Run> running_;
  size_t joined_ = 0;
  std::optional<SysSeconds> until_;
};

}  // namespace aslt
