#include "mods/uninstall.h"

#include <system_error>

#include "mods/folders.h"
#include "mods/settings_save.h"
#include "mods/workshop_unsubscribe.h"
#include "util/files.h"

namespace aslt {
namespace {

const char* const kDeleteFailed = "删除失败: ";

// The item's entries leave modFiles; a file we cannot read or parse is the game's to keep as it is.
void drop_from_mod_files(const std::optional<fs::path>& settings_save, const std::optional<std::string>& mod_id) {
  if (!settings_save) return;
  GameSettingsSave save = GameSettingsSave::read(*settings_save);
  if (save.state != GameSettingsSave::State::Read) return;
  if (!remove_workshop_mod_files(save.value, mod_id)) return;
  (void)write_file_atomic(*settings_save, settings_save_text(save.value));  // the uninstall succeeded regardless
}

ModResult uninstall_workshop(const std::string& game, const ToggleModInfo& info,
                             const std::optional<fs::path>& settings_save, const ScanSteps& steps,
                             const SteamHelperProgram& helper) {
  if (Status done = unsubscribe_workshop_item(info.workshop_id, helper); !done) return ModResult::failure(done.error());
  drop_from_mod_files(settings_save, info.id);
  std::vector<ModInfo> mods = scan_mods(game, steps);
  std::erase_if(mods, [&](const ModInfo& m) { return !keep_unless_unsubscribed(*info.workshop_id, m); });
  return ModResult::ok(std::move(mods));
}

ModResult uninstall_folder(const std::string& game, const ToggleModInfo& info, const ScanSteps& steps) {
  // Of two copies, the one in the state the page shows is the one deleted.
  if (std::optional<fs::path> found = find_folder_mod(game, info.folder_name, info.enabled)) {
    // remove_all follows no link: a linked mod folder goes as a link, and what it points to is not touched.
    std::error_code ec;
    fs::remove_all(*found, ec);
    if (ec) return ModResult::failure(kDeleteFailed + ec.message());
  }
  return ModResult::ok(scan_mods(game, steps));
}

ModResult uninstall_files(const std::string& game, const ToggleModInfo& info, const ScanSteps& steps) {
  if (std::optional<FileModPlace> found = find_file_mod(game, info.files, info.folder_name, info.enabled)) {
    // Every listed file is tried; the first failure is the one reported.
    std::optional<std::string> failed;
    for (const std::string& name : found->files) {
      if (!entry_exists(found->dir / name)) continue;
      std::error_code ec;
      fs::remove(found->dir / name, ec);
      if (ec && !failed) failed = kDeleteFailed + ec.message();
    }
    // The binding sidecars, current and legacy, go with the mod whether the page listed them or not.
    if (found->stem && is_safe_component(*found->stem)) {
      for (const char* suffix : {".nexus.meta", ".nexus.json"}) {
        fs::path sidecar = found->dir / (*found->stem + suffix);
        std::error_code ec;
        if (entry_exists(sidecar)) fs::remove(sidecar, ec);
      }
    }
    if (failed) return ModResult::failure(*failed);
  }
  return ModResult::ok(scan_mods(game, steps));
}

}  // namespace

bool keep_unless_unsubscribed(const std::string& workshop_id, const ModInfo& mod) {
  return !(mod.is_workshop && mod.workshop_id == workshop_id);
}

ModResult uninstall_mod(const std::string& game_path, const ToggleModInfo& info,
                        const std::optional<fs::path>& settings_save, const ScanSteps& steps,
                        const SteamHelperProgram& helper) {
  if (info.is_workshop) return uninstall_workshop(game_path, info, settings_save, steps, helper);
  if (info.is_folder) return uninstall_folder(game_path, info, steps);
  return uninstall_files(game_path, info, steps);
}

}  // namespace aslt
