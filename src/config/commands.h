#pragma once
// The commands of the settings, the game folder, the window, the locale and the shell-open area.
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> config_commands();

// The texts that config_set_nexus_key and config_set_nexus_domain reject a value with; nothing when it is fine.
std::optional<std::string> nexus_key_problem(const std::string& trimmed_key);
std::optional<std::string> nexus_domain_problem(const std::string& trimmed_domain);

// Whether shell_open_url hands the text on: it begins with "https://", "http://" or "steam://" (case-sensitive).
bool is_openable_url(const std::string& url);

}  // namespace aslt
