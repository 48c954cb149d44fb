#pragma once
// What the Nexus Mods client takes from the user's settings: the API key and the game domain. Read afresh on
// every use, never cached.
#include <functional>
#include <optional>
#include <string>

namespace aslt {

struct NexusSettings {
  std::optional<std::string> api_key;
  std::optional<std::string> game_domain;
};

// The settings as stored now.
NexusSettings load_nexus_settings();

// Tests replace the stored settings with their own; an empty function restores the real ones.
void set_nexus_settings_loader(std::function<NexusSettings()> loader);

}  // namespace aslt
