/*
 * Settles the game's install folder from one of two sources: the stored config or detection at
 * start-up, or a folder dialog. The folder is published into AppState under game_path_lock and
 * written to config.json. Both entry points return an InitResult carrying the derived mods folder,
 * and write_init_result turns that into the reply JSON.
 */
#include "config/game_path.h"

#include "config/config.h"
#include "config/steam.h"
#include "platform/dialogs.h"
#include "util/files.h"

namespace aslt {

std::optional<std::string> detect_game_path() {
  for (const fs::path& library : steam_libraries()) {
    fs::path candidate = game_folder_in(library);
    if (path_exists(candidate)) return path_text(candidate);
  }
  return std::nullopt;
}

std::optional<std::string> mods_dir_for(const std::optional<std::string>& game_path) {
  if (!game_path) return std::nullopt;
  // Avoids a doubled slash: "/g/" gives "/g/mods" and "/g" gives "/g/mods", while an empty string
  // gives "/mods".
  if (!game_path->empty() && game_path->back() == '/') return *game_path + "mods";
  return *game_path + "/mods";
}

ojson write_init_result(const InitResult& result) {
  ojson o = ojson::object();
  o["gamePath"] = result.game_path ? ojson(*result.game_path) : ojson(nullptr);
  o["modsDir"] = result.mods_dir ? ojson(*result.mods_dir) : ojson(nullptr);
  if (result.settings_reset) o["settingsReset"] = *result.settings_reset;
  return o;
}

InitResult app_init(AppState& state, CredentialStore& store) {
  // Runs before load_config, so a damaged config.json is set aside, and its kept location
  // recorded, before the file is read.
  std::optional<fs::path> kept = keep_damaged_config();
  Config config = load_config(store);
  std::optional<std::string> found;
  // A stored path that no longer exists is dropped and detection takes over.
  if (config.game_path && path_exists(fs::path(*config.game_path))) found = config.game_path;
  else found = detect_game_path();

  if (found) {
    std::lock_guard<std::mutex> g(state.game_path_lock);
    state.game_path = found;
    // Writes config.json only when the value changed, for example when detection replaced a stored
    // path that had vanished.
    if (config.game_path != found) update_config(store, [&](Config& c) { c.game_path = found; });
  }
  return InitResult{found, mods_dir_for(found), kept ? std::optional(path_text(*kept)) : std::nullopt};
}

std::optional<InitResult> app_select_game_path(AppState& state, Dialogs& dialogs, CredentialStore& store) {
  std::optional<std::string> chosen = dialogs.pick_folder(kSelectGameFolderTitle);
  // A dismissed dialog leaves both the state and config.json untouched.
  if (!chosen) return std::nullopt;
  std::lock_guard<std::mutex> g(state.game_path_lock);
  state.game_path = chosen;
  update_config(store, [&](Config& c) { c.game_path = chosen; });
  return InitResult{chosen, mods_dir_for(chosen), std::nullopt};
}

}  // namespace aslt
