#include "mods/steam_helper_process.h"

namespace aslt {

SteamHelperProgram own_steam_helper() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return SteamHelperProgram{ec ? std::filesystem::path() : exe};
}

ProcessResult run_steam_helper(const SteamHelperProgram& helper, const std::string& mode_switch,
                               const std::string& item_id) {
  // A program path without "/" would be looked up on PATH; the helper is always named by its own path.
  std::string program = helper.program.string();
  if (!program.empty() && program.find('/') == std::string::npos) program = "./" + program;
  ProcessSpec spec;
  spec.argv = {program, mode_switch, item_id};
  spec.timeout_ms = helper.limit_ms;
  spec.max_output_bytes = 1024 * 1024;
  return run_process(spec);
}

}  // namespace aslt
