#pragma once
// The Nexus Mods commands of the command table.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/command.h"
#include "mods/scan.h"
#include "nexus/binding.h"
#include "util/result.h"

namespace aslt {

// What the commands do besides talking to the API and reading the mods folders; tests replace them.
struct NexusSeams {
  // The update check's pause after each mod whose page data it asked for.
  std::function<void(std::chrono::milliseconds)> pause;
  // Writes a mod's sidecar.
  std::function<Status(const std::filesystem::path&, const NexusBindingFile&)> write_binding;
  // Where the search writes its "[nexus]" lines.
  std::function<void(const std::string&)> log;
};

// Sleeps, writes the file, logs to standard error.
NexusSeams real_nexus_seams();

// The commands find their mod in a scan made with the steps, so each record carries its binding.
std::vector<Command> nexus_commands(const ScanSteps& steps, const NexusSeams& seams = real_nexus_seams());

}  // namespace aslt
