#pragma once
// Unsubscribing the user from a Workshop item through the Steam helper process: the first step of uninstalling a
// Workshop item.
#include <optional>
#include <string>

#include "mods/steam_helper_process.h"
#include "util/result.h"

namespace aslt {

// Checks the id before any process starts ("无效的创意工坊 ID"), runs the unsubscribe helper with the id text as
// given and reads its answer. Done when it printed "UNSUB_OK" and exited with 0; otherwise the failure text: the
// helper's own "UNSUB_ERROR:" reason (its last such line on standard error), "Timeout waiting for Steam callback"
// after the limit, or the texts for a helper that could not start, failed otherwise or answered something else.
Status unsubscribe_workshop_item(const std::optional<std::string>& workshop_id,
                                 const SteamHelperProgram& helper = own_steam_helper());

}  // namespace aslt
