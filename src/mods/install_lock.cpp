/*
 * Hands every caller the same process-wide mutex that serialises mod installations.
 */
#include "mods/install_lock.h"

namespace aslt {

std::mutex& mods_install_lock() {
  // Function-local static, so initialised once, thread-safely, on first call.
  static std::mutex lock;
  return lock;
}

}  // namespace aslt
