#include "nexus/settings.h"

#include <mutex>

namespace aslt {
namespace {

std::mutex loader_lock;
std::function<NexusSettings()>& loader() {
  static std::function<NexusSettings()> f;
  return f;
}

// The stored settings. The settings area (config.json and the credential store) is not part of the build yet, so
// nothing is stored until it is.
NexusSettings stored_settings() { return NexusSettings{}; }

}  // namespace

NexusSettings load_nexus_settings() {
  std::function<NexusSettings()> f;
  {
    std::lock_guard<std::mutex> g(loader_lock);
    f = loader();
  }
  return f ? f() : stored_settings();
}

void set_nexus_settings_loader(std::function<NexusSettings()> f) {
  std::lock_guard<std::mutex> g(loader_lock);
  loader() = std::move(f);
}

}  // namespace aslt
