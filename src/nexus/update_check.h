#pragma once
// The update check: fresh page data for every bound mod, one after another, and the list of mods whose bound page
// offers a newer version than the one installed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.h"
#include "mods/mod_info.h"
#include "nexus/client.h"
#include "nexus/commands.h"
#include "nexus/update_check_guard.h"
#include "util/json.h"

namespace aslt {

inline constexpr std::chrono::milliseconds kRefreshPause{250};

// One mod's outcome in the update check.
struct RefreshAllItem {
  std::string instance_key;
  bool ok = false;
  bool update_available = false;  // false when ok is false
  std::optional<std::string> error;  // set exactly when ok is false
};

struct UpdatableMod {
  std::string instance_key;
  std::optional<std::string> name;
  uint64_t mod_id = 0;
  std::string domain;
};

// The mods of a scan, in its order, whose binding says an update is available.
std::vector<UpdatableMod> collect_updatable_mods(const std::vector<ModInfo>& mods);

// The mods of a scan that carry a binding, in its order.
std::vector<const ModInfo*> bound_mods(const std::vector<ModInfo>& mods);

// Refreshes each bound mod in turn: a progress event before it, its sidecar read afresh, its page data fetched and
// stored, a pause after every mod whose page data was asked for; a done event with the count at the end. A refusal
// for too many requests stops it at once: that mod and every one after it fail with the text that says when to
// ask again, and the guard refuses checks until then.
std::vector<RefreshAllItem> refresh_bound_mods(const NexusClient& client, const std::vector<const ModInfo*>& bound,
                                               EventSink* events, const NexusSeams& seams, UpdateCheckGuard& guard);

ojson refresh_all_items_json(const std::vector<RefreshAllItem>& items);
ojson updatable_mods_json(const std::vector<UpdatableMod>& mods);

}  // namespace aslt
