/*
 * Writes a test log file and stamps both its access and modification times with a millisecond
 * timestamp.
 */
#include "fakes/game_logs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "fakes/temp_home.h"

namespace aslt::fakes {

void write_log(const std::filesystem::path& path, const std::string& content, int64_t modified_ms) {
  write_text(path, content);
  // Floor division keeps nsec in [0, 1e9): -1500 ms gives sec -2 and nsec 500000000, where
  // truncating division would give -1 and a negative nsec.
  int64_t sec = modified_ms >= 0 ? modified_ms / 1000 : -((-modified_ms + 999) / 1000);
  int64_t nsec = (modified_ms - sec * 1000) * 1000000;
  timespec times[2] = {{static_cast<time_t>(sec), static_cast<long>(nsec)},
                       {static_cast<time_t>(sec), static_cast<long>(nsec)}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace aslt::fakes
