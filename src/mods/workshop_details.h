#pragma once
// A Workshop item's details for the detail panel and the cards, asked of the Steam helper process.
#include <optional>
#include <string>
#include <string_view>

#include "mods/steam_helper_process.h"
#include "util/json.h"

namespace aslt {

struct WorkshopDetails {
  std::optional<std::string> preview_url, title, description;
};

// {"preview_url", "title", "description"} in that order, or null.
ojson workshop_details_json(const std::optional<WorkshopDetails>& details);

// The first line of the helper's output that, trimmed, begins with "{" and parses as JSON; each field is its text
// when the key holds a string. Nothing when no line does.
std::optional<WorkshopDetails> details_from_helper_output(std::string_view output);

// Runs the query helper for the id as given; nothing when it cannot start, times out, exits with a code other than
// 0 or prints no details.
std::optional<WorkshopDetails> fetch_workshop_details(const std::string& workshop_id,
                                                      const SteamHelperProgram& helper = own_steam_helper());

}  // namespace aslt
