/*
 * Switches one mod between enabled and disabled. toggle_mod dispatches on the page's record: a
 * Workshop item flips its entry in settings.save, a folder mod's folder is renamed into the other
 * mods folder, and a single-file mod's files are moved one by one. The lookups turn the page's
 * text names into the names the folders hold, and they search the three mods folders in an order
 * set by the state the page knows. Folder and file toggles then rescan the game's mods for the
 * reply.
 */
#include "mods/toggle.h"

#include "lib/args.h"
#include "mods/folders.h"
#include "mods/scan.h"
#include "mods/settings_save.h"
#include "util/files.h"
#include "util/native_names.h"

namespace aslt {
namespace {

const char* const kMoveFailed = "移动失败: ";
const char* const kSettingsUnreadable = "读取 settings.save 失败";

bool exists_followed(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

ModResult toggle_workshop(const ToggleModInfo& info, const std::optional<fs::path>& settings_save) {
  // Without an id or a settings.save path there is nothing to switch, and the toggle still reports
  // success with no list.
  if (!info.id || !settings_save) return ModResult{true, std::nullopt, std::nullopt, std::nullopt};
  GameSettingsSave save = GameSettingsSave::read(*settings_save);
  if (save.state == GameSettingsSave::State::Unreadable) return ModResult::failure(kSettingsUnreadable);
  // Once Unreadable is ruled out, any state other than Read starts from an empty object, so the
  // first toggle can create the file.
  json value = save.state == GameSettingsSave::State::Read ? std::move(save.value) : json::object();
  // The file is the game's: a value we cannot make sense of is left exactly as it is.
  if (!value.is_object()) return ModResult::failure(kSettingsUnreadable);
  // The page sends the state it shows, so the item is set to the opposite: enabled true writes
  // disabled. The file is written only when this call returns true, and its folder is created
  // first.
  if (set_workshop_item_enabled(value, *info.id, !info.enabled)) {
    std::error_code ec;
    fs::create_directories(settings_save->parent_path(), ec);
    (void)write_file_atomic(*settings_save, settings_save_text(value));  // the toggle reports success regardless
  }
  return ModResult{true, std::nullopt, std::nullopt, std::nullopt};
}

ModResult toggle_folder(const std::string& game, const ToggleModInfo& info, const ScanSteps& steps) {
  // A mod with copies in both folders: the copy in the state the page knows is the one switched.
  std::optional<fs::path> found = find_folder_mod(game, info.folder_name, info.enabled);
  if (!found) return ModResult::failure(kModFolderNotFound + info.folder_name);
  fs::path enabled_dir = mods_dir(game);
  // A copy found in mods goes to mods_disabled; one found in mods_disabled or the legacy
  // mods/_disabled goes back to mods.
  fs::path target_dir = found->parent_path() == enabled_dir ? mods_disabled_dir(game) : enabled_dir;
  Status moved = rename_no_replace(*found, target_dir / found->filename());
  if (!moved) return ModResult::failure(kMoveFailed + moved.error());
  return ModResult::ok(scan_mods(game, steps));
}

ModResult toggle_files(const std::string& game, const ToggleModInfo& info, const ScanSteps& steps) {
  // This lookup keeps the default order, mods first. The first folder that holds any of the names
  // decides where every name is moved from.
  std::optional<FileModPlace> found = find_file_mod(game, info.files, info.folder_name);
  if (!found) return ModResult::failure(kModFilesNotFound);
  fs::path enabled_dir = mods_dir(game);
  fs::path target_dir = found->dir == enabled_dir ? mods_disabled_dir(game) : enabled_dir;

  std::vector<std::string> moved;
  for (const std::string& name : found->files) {
    // A name listed twice was already moved on its first turn, so it is skipped here instead of
    // failing the move.
    if (!entry_exists(found->dir / name)) continue;  // named twice
    Status st = rename_no_replace(found->dir / name, target_dir / name);
    if (st) {
      moved.push_back(name);
      continue;
    }
    // Put back what already moved, so the mod is never left split between the two folders.
    // Best effort: the move's own failure is what the page hears about.
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)rename_no_replace(target_dir / *it, found->dir / *it);
    return ModResult::failure(kMoveFailed + st.error());
  }
  return ModResult::ok(scan_mods(game, steps));
}

}  // namespace

namespace {

// The three mods folders in the order a lookup searches them: the folder of the state the page knows comes first.
std::vector<fs::path> lookup_order(const std::string& game_path, bool enabled) {
  // With enabled false the order is mods_disabled, mods/_disabled, mods, so a mod present in both
  // mods and mods_disabled resolves to the disabled copy.
  fs::path on = mods_dir(game_path), off = mods_disabled_dir(game_path), legacy = legacy_disabled_dir(game_path);
  return enabled ? std::vector<fs::path>{on, off, legacy} : std::vector<fs::path>{off, legacy, on};
}

}  // namespace

std::optional<fs::path> find_folder_mod(const std::string& game_path, const std::string& folder_name, bool enabled) {
  if (!is_safe_component(folder_name)) return std::nullopt;
  for (const fs::path& dir : lookup_order(game_path, enabled)) {
    // The folder's own entry name is used. exists_followed follows links, so a dangling link is
    // passed over and the next folder is tried; an error also counts as missing.
    std::optional<std::string> name = NativeNames(dir).of(folder_name);
    if (name && exists_followed(dir / *name)) return dir / *name;
  }
  return std::nullopt;
}

std::optional<FileModPlace> find_file_mod(const std::string& game_path, const std::vector<std::string>& files,
                                          const std::string& stem, bool enabled) {
  // One unsafe name refuses the whole lookup, not just that name.
  for (const std::string& name : files)
    if (!is_safe_component(name)) return std::nullopt;
  for (const fs::path& dir : lookup_order(game_path, enabled)) {
    NativeNames names(dir);
    FileModPlace place{dir, {}, std::nullopt};
    for (const std::string& text : files) {
      std::optional<std::string> name = names.of(text);
      if (name && exists_followed(dir / *name)) place.files.push_back(std::move(*name));
    }
    if (place.files.empty()) continue;
    std::optional<std::string> manifest = names.of(stem + ".json");
    // Example: stem Foo finds Foo.json, and dropping its five-character .json suffix gives Foo.
    // When no such manifest is found, stem stays empty.
    if (manifest && manifest->ends_with(".json")) place.stem = manifest->substr(0, manifest->size() - 5);
    return place;
  }
  return std::nullopt;
}

Result<ToggleModInfo> parse_toggle_mod_info(const json& value) {
  if (!value.is_object()) return make_error(invalid_type_text(value, "struct ToggleModInfo"));
  ToggleModInfo out;
  bool have_folder = false, have_name = false, have_enabled = false;
  // Values are checked in the object's key order, then missing fields in declaration order.
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const json& v = it.value();
    auto expect = [&](bool ok, const char* what) -> Status {
      if (ok) return {};
      return make_error(invalid_type_text(v, what));
    };
    Status st;
    if (key == "isFolder") {
      st = expect(v.is_boolean(), "a boolean");
      if (st) out.is_folder = v.get<bool>(), have_folder = true;
    } else if (key == "folderName") {
      st = expect(v.is_string(), "a string");
      if (st) out.folder_name = v.get<std::string>(), have_name = true;
    } else if (key == "enabled") {
      st = expect(v.is_boolean(), "a boolean");
      if (st) out.enabled = v.get<bool>(), have_enabled = true;
    } else if (key == "files") {
      // A null files, id, workshopId or isWorkshop counts as absent and keeps its default; unknown
      // keys are ignored.
      if (v.is_null()) continue;
      st = expect(v.is_array(), "a sequence");
      if (st) {
        for (const json& e : v) {
          // One non-string element rejects the whole record, and the error names that element
          // rather than the array.
          if (!e.is_string()) return make_error(invalid_type_text(e, "a string"));
          out.files.push_back(e.get<std::string>());
        }
      }
    } else if (key == "id" || key == "workshopId") {
      if (v.is_null()) continue;
      st = expect(v.is_string(), "a string");
      if (st) (key == "id" ? out.id : out.workshop_id) = v.get<std::string>();
    } else if (key == "isWorkshop") {
      if (v.is_null()) continue;
      st = expect(v.is_boolean(), "a boolean");
      if (st) out.is_workshop = v.get<bool>();
    }
    // The first wrong value wins: {"folderName": 5} fails on folderName before the missing
    // isFolder is reported.
    if (!st) return st;
  }
  if (!have_folder) return make_error("missing field `isFolder`");
  if (!have_name) return make_error("missing field `folderName`");
  if (!have_enabled) return make_error("missing field `enabled`");
  return out;
}

ModResult toggle_mod(const std::string& game_path, const ToggleModInfo& info,
                     const std::optional<fs::path>& settings_save, const ScanSteps& steps) {
  // isWorkshop is checked before isFolder, so a Workshop record never moves files even when
  // isFolder is true.
  if (info.is_workshop) return toggle_workshop(info, settings_save);
  if (info.is_folder) return toggle_folder(game_path, info, steps);
  return toggle_files(game_path, info, steps);
}

}  // namespace aslt
