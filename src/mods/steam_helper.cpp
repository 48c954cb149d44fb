#include "mods/steam_helper.h"

#include <cstdio>

namespace aslt {

// Until the Steam client library is wired in, both modes answer as when Steam cannot be started.
int run_steam_query_helper(const std::string&) { return 1; }

int run_steam_unsubscribe_helper(const std::string&) {
  std::fputs("UNSUB_ERROR:Steam not running or init failed\n", stderr);
  return 1;
}

}  // namespace aslt
