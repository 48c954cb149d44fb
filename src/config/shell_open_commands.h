#pragma once
// The commands that open a folder, a file's place or an address with the desktop's default handler.
#include <string>
#include <vector>

#include "lib/command.h"

namespace aslt {

std::vector<Command> shell_open_commands();

// Whether shell_open_url hands the text on: it begins with "https://", "http://" or "steam://" (case-sensitive).
bool is_openable_url(const std::string& url);

}  // namespace aslt
