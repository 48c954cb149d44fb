#pragma once
// Finding the game's install folder: the stored one when it still exists, else the first Steam library that holds
// it; or the folder the user picks.
#include <optional>
#include <string>

#include "lib/app_state.h"
#include "util/json.h"

namespace aslt {

class CredentialStore;
class Dialogs;

inline constexpr const char* kSelectGameFolderTitle = "选择 Ashen Lattice 游戏目录";

// The first existing <library>/steamapps/common/Ashen Lattice, root by root: the libraries of the root's list, then
// the root itself. Nothing when the game is in none.
std::optional<std::string> detect_game_path();

// The game path joined with "mods"; nothing for nothing.
std::optional<std::string> mods_dir_for(const std::optional<std::string>& game_path);

// Reply of app_init and app_select_game_path.
struct InitResult {
  std::optional<std::string> game_path;
  std::optional<std::string> mods_dir;
  // "settingsReset", written only when set: where a config.json that could not be read was kept by this call, so
  // that the page says once that the settings start from their defaults.
  std::optional<std::string> settings_reset;
};
ojson write_init_result(const InitResult& result);

// Keeps a damaged config.json first (keep_damaged_config), then confirms the stored game path or detects one;
// stores a found path in the state and, when it differs from the stored one, in config.json (while holding the
// game_path lock).
InitResult app_init(AppState& state, CredentialStore& store);

// Asks for a folder (blocking the calling worker); nothing when the dialog was dismissed. The chosen folder is
// accepted as it is and stored in the state and config.json.
std::optional<InitResult> app_select_game_path(AppState& state, Dialogs& dialogs, CredentialStore& store);

}  // namespace aslt
