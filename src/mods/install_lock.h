#pragma once
// One installation into a mods folder at a time, process-wide: the installers find what they made by comparing
// the folder before and after, and an update moves the old copy aside meanwhile, so two at once would claim each
// other's folders.
#include <mutex>

#include "lib/closing_guard.h"

namespace aslt {

std::mutex& mods_install_lock();

// The lock held for one installation step, which the window's close waits for.
class InstallStep {
 public:
  InstallStep() : lock_(mods_install_lock()) {}

 private:
  ClosingGuard guard_;  // made first, dropped last: the close waits until the lock is free again
  std::lock_guard<std::mutex> lock_;
};

}  // namespace aslt
