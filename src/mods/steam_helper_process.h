#pragma once
// Starting this program again as a short-lived Steam helper (see steam_helper.h) and collecting what it printed.
#include <filesystem>
#include <string>

#include "platform/process.h"

namespace aslt {

struct SteamHelperProgram {
  std::filesystem::path program;  // empty: it cannot be started
  // A start-up that hangs inside the Steam library would otherwise keep the caller waiting for good; the helper's
  // own limit is 11 s plus Steam's start-up.
  int limit_ms = 30000;
};

// This program's own executable file, or an empty path when the system cannot tell.
SteamHelperProgram own_steam_helper();

// Runs "<program> <mode_switch> <item_id>" without a shell, in the inherited folder and environment, keeping at
// most 1 MiB of each output. After the limit the child is ended by its pid (timed_out set, no exit code).
ProcessResult run_steam_helper(const SteamHelperProgram& helper, const std::string& mode_switch,
                               const std::string& item_id);

}  // namespace aslt
