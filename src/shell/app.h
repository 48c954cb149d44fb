#pragma once
// Builds the desktop shell (single instance, deep links, dialogs, opener, window and web view) and runs it.
#include <string>
#include <vector>

#include "lib/command.h"
#include "lib/deep_link.h"

namespace aslt {

class CredentialStore;

// Serves the commands (which must outlive the process) with the desktop's dialogs and opener and the given
// credential store; nxm:// links go to the deep-link handlers (which must outlive the process too). Returns only
// when the window closed (or a second instance handed over its arguments).
int run_app(const std::vector<std::string>& args, const std::vector<Command>& commands, CredentialStore& credentials,
            const DeepLinks& deep_links);

}  // namespace aslt
