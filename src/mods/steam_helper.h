#pragma once
// The two short-lived helper modes that talk to the Steam client for one Workshop item.
#include <string>

namespace aslt {

// "--steam-query-ugc <id>": prints the item's details as one JSON line; returns the exit code.
int run_steam_query_helper(const std::string& item_id);
// "--steam-unsubscribe <id>": prints "UNSUB_OK" or an "UNSUB_ERROR:" line; returns the exit code.
int run_steam_unsubscribe_helper(const std::string& item_id);

}  // namespace aslt
