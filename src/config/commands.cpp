/*
 * Builds the settings area's command list by taking the settings commands and appending the window
 * commands, then the shell-open commands, in that order.
 */
#include "config/commands.h"

#include "config/settings_commands.h"
#include "config/shell_open_commands.h"
#include "config/window_commands.h"

namespace aslt {

std::vector<Command> config_commands() {
  std::vector<Command> all = settings_commands();
  append_commands(all, window_commands());
  append_commands(all, shell_open_commands());
  return all;
}

}  // namespace aslt
