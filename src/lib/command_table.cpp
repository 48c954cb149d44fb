#include "lib/command_table.h"

#include "config/commands.h"
#include "game/commands.h"
#include "lib/page_data.h"
#include "mods/commands.h"
#include "mods/install_commands.h"
#include "nexus/commands.h"

// Each area declares `std::vector<Command> <area>_commands();` next to its command bodies and is listed here.

namespace aslt {

namespace {
void append(std::vector<Command>& all, std::vector<Command> more) {
  for (auto& c : more) all.push_back(std::move(c));
}
}  // namespace

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = [] {
    std::vector<Command> all;
    append(all, config_commands());
    append(all, page_data_commands());
    append(all, mods_commands());
    append(all, nexus_commands());
    append(all, install_commands());
    append(all, game_commands());
    return all;
  }();
  return table;
}

}  // namespace aslt
