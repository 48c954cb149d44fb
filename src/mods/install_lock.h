#pragma once
// One installation into a mods folder at a time, process-wide: the installers find what they made by comparing
// the folder before and after, and an update moves the old copy aside meanwhile, so two at once would claim each
// other's folders.
#include <mutex>

namespace aslt {

std::mutex& mods_install_lock();

}  // namespace aslt
