#pragma once
// Builds the desktop shell (single instance, deep links, dialogs, opener, window and web view) and runs it.
#include <string>
#include <vector>

namespace aslt {

// Returns only when the window closed (or a second instance handed over its arguments).
int run_app(const std::vector<std::string>& args);

}  // namespace aslt
