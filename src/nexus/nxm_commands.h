#pragma once
// The commands of nxm:// links and downloads: the scheme's registration, a pasted link, and the page's pause,
// resume, cancel and retry of a download by its instanceKey. All run on the main thread and never wait.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/command.h"
#include "lib/deep_link.h"

namespace aslt {

std::vector<Command> nxm_commands();

// The running executable (/proc/self/exe); nothing when it cannot be read.
std::optional<std::filesystem::path> current_executable();

// What the shell calls for links: the registration for the running executable in the XDG folders of the
// environment, and dispatch_nxm_url.
DeepLinks nexus_deep_links();

}  // namespace aslt
