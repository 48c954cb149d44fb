#pragma once
// The two short-lived helper modes that talk to the Steam client for one Workshop item. Each writes its answer to
// the standard outputs and returns the process's exit code.
#include <string>

#include "mods/steam_client.h"

namespace aslt {

// "--steam-query-ugc <id>": the item's details as one JSON line on standard output (keys description, preview_url,
// title); nothing when the call gave none. A bad id or a Steam client that cannot start gives 1 without output.
int run_steam_query_helper(const std::string& item_id, PollClock& clock = real_poll_clock());
// "--steam-unsubscribe <id>": "UNSUB_OK" on standard output, or one "UNSUB_ERROR:" line on standard error.
int run_steam_unsubscribe_helper(const std::string& item_id, PollClock& clock = real_poll_clock());

}  // namespace aslt
