// Process entry: a helper mode for the Steam client, or the desktop application with every area's commands.
#include <string>
#include <vector>

#include "config/paths.h"
#include "lib/startup.h"
#include "main/command_table.h"
#include "mods/steam_helper.h"
#include "nexus/nxm_commands.h"
#include "platform/secret_service_store.h"
#include "shell/app.h"
#include "shell/paint_probe.h"

int main(int argc, char** argv) {
  aslt::mark_process_start();
  std::vector<std::string> args(argv, argv + argc);
  aslt::ModeChoice choice = aslt::choose_mode(args);
  switch (choice.mode) {
    case aslt::StartMode::SteamUnsubscribe: return aslt::run_steam_unsubscribe_helper(choice.item_id);
    case aslt::StartMode::SteamQueryUgc: return aslt::run_steam_query_helper(choice.item_id);
    case aslt::StartMode::App: break;
  }
  aslt::tune_allocator();
  aslt::write_launch_log(aslt::app_data_dir(), args);
  static aslt::SecretServiceStore credentials;
  static const aslt::DeepLinks deep_links = aslt::nexus_deep_links();
  return aslt::run_app(args, aslt::command_table(), credentials, deep_links, aslt::recover_at_start);
}
