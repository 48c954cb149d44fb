#include "lib/deep_link.h"

#include <cstdio>
#include <mutex>

#include "lib/startup.h"

namespace aslt {
namespace {
std::mutex dispatcher_lock;
NxmDispatcher& dispatcher() {
  static NxmDispatcher d;
  return d;
}
}  // namespace

void set_nxm_dispatcher(NxmDispatcher d) {
  std::lock_guard<std::mutex> g(dispatcher_lock);
  dispatcher() = std::move(d);
}

std::optional<std::string> first_nxm_arg(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i].starts_with("nxm://")) return args[i];
  return std::nullopt;
}

void dispatch_nxm_args(CommandContext& ctx, const std::vector<std::string>& args) {
  auto url = first_nxm_arg(args);
  if (!url) return;
  NxmDispatcher d;
  {
    std::lock_guard<std::mutex> g(dispatcher_lock);
    d = dispatcher();
  }
  if (d) {
    d(ctx, *url);
  } else {
    std::fprintf(stderr, "[deep-link] no handler for %s\n", redact_link_query(*url).c_str());
  }
}

}  // namespace aslt
