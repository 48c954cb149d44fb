#pragma once
// Builds the desktop shell (single instance, deep links, dialogs, opener, window and web view) and runs it.
#include <functional>
#include <string>
#include <vector>

#include "lib/command.h"
#include "lib/deep_link.h"

namespace aslt {

class CredentialStore;

// Serves the commands (which must outlive the process) with the desktop's dialogs and opener and the given
// credential store; nxm:// links go to the deep-link handlers (which must outlive the process too). `recover` runs
// once the process knows it is the only instance, before the window, the page or a link's job starts: what a run
// that was cut left behind is finished or undone there. Returns only when the window closed (or a second instance
// handed over its arguments); a step that moves a player's files is let finish first.
int run_app(const std::vector<std::string>& args, const std::vector<Command>& commands, CredentialStore& credentials,
            const DeepLinks& deep_links, const std::function<void()>& recover);

}  // namespace aslt
