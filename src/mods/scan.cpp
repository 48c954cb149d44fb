#include "mods/scan.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "mods/folders.h"
#include "mods/settings_save.h"
#include "util/files.h"

namespace aslt {
namespace {

std::string unicode_lower(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Moves what is left in mods/_disabled into mods_disabled, never over a name that is taken there, and removes the
// old folder once it is empty. A link in its place is left alone: its target is not ours to empty.
void migrate_legacy_disabled(const ScanFolders& f) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(f.legacy_disabled, ec))) return;
  for (const DirEntry& e : list_dir_sorted(f.legacy_disabled)) (void)rename_no_replace(e.path, f.mods_disabled / e.name);
  std::error_code lec;
  if (fs::is_empty(f.legacy_disabled, lec) && !lec) fs::remove(f.legacy_disabled, lec);
}

void read_folder(const fs::path& dir, bool enabled, bool skip_legacy, std::vector<ModInfo>& out) {
  for (const DirEntry& e : list_dir_sorted(dir)) {
    if (skip_legacy && e.name == "_disabled") continue;
    if (std::optional<ModInfo> mod = read_mod_manifest(e.path, lossy_utf8(e.name), enabled)) out.push_back(std::move(*mod));
  }
}

// A Workshop item is its folder, or the one subfolder of a folder that holds no manifest itself.
std::optional<ModInfo> read_workshop_item(const DirEntry& e) {
  std::string name = lossy_utf8(e.name);
  if (std::optional<ModInfo> mod = read_mod_manifest(e.path, name, true)) return mod;
  std::error_code ec;
  if (!fs::is_directory(e.path, ec)) return std::nullopt;
  std::optional<fs::path> only;
  int count = 0;
  for (const DirEntry& sub : list_dir_sorted(e.path)) {
    std::error_code sec;
    if (!fs::is_directory(sub.path, sec)) continue;
    if (++count > 1) return std::nullopt;
    only = sub.path;
  }
  if (count != 1) return std::nullopt;
  return read_mod_manifest(*only, name, true);
}

}  // namespace

ScanFolders scan_folders_for(const std::string& game_path) {
  ScanFolders f;
  f.mods = mods_dir(game_path);
  f.mods_disabled = fs::path(game_path) / "mods_disabled";
  f.legacy_disabled = legacy_disabled_dir(game_path);
  std::vector<fs::path> workshop{game_relative_workshop_dir(game_path)};
  const std::vector<fs::path>& found = workshop_content_dirs();
  workshop.insert(workshop.end(), found.begin(), found.end());
  f.workshop = unique_existing_dirs(workshop);
  f.settings_save = game_settings_save_path(game_path);
  return f;
}

std::vector<ModInfo> scan_mods(const std::string& game_path) {
  std::error_code ec;
  if (!fs::exists(mods_dir(game_path), ec)) return {};
  return scan_mods_in(scan_folders_for(game_path));
}

std::vector<ModInfo> scan_mods_in(const ScanFolders& f) {
  std::vector<ModInfo> mods;
  std::error_code ec;
  if (!fs::exists(f.mods, ec)) return mods;
  if (!fs::exists(f.mods_disabled, ec)) fs::create_directories(f.mods_disabled, ec);

  migrate_legacy_disabled(f);
  read_folder(f.mods, true, true, mods);
  read_folder(f.mods_disabled, false, false, mods);

  for (const fs::path& dir : f.workshop) {
    for (const DirEntry& e : list_dir_sorted(dir)) {
      std::optional<ModInfo> mod = read_workshop_item(e);
      if (!mod) continue;
      mod->workshop_id = lossy_utf8(e.name);
      mod->is_workshop = true;
      mod->enabled = workshop_item_enabled_at(f.settings_save, mod->id.value_or(""));
      mods.push_back(std::move(*mod));
    }
  }

  sort_mods(mods);

  // Each record then gets its Nexus binding (the sidecar beside the mod, legacy sidecars migrated on the way) and
  // its cover picture; both are attached here, in list order, once those readers exist.
  return mods;
}

void sort_mods(std::vector<ModInfo>& mods) {
  std::vector<std::string> keys;
  keys.reserve(mods.size());
  for (const ModInfo& m : mods) keys.push_back(unicode_lower(m.name.value_or("")));
  std::vector<size_t> order(mods.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (mods[a].enabled != mods[b].enabled) return mods[a].enabled;
    return keys[a] < keys[b];
  });
  std::vector<ModInfo> sorted;
  sorted.reserve(mods.size());
  for (size_t i : order) sorted.push_back(std::move(mods[i]));
  mods = std::move(sorted);
}

const ModInfo* find_mod_by_instance_key(const std::vector<ModInfo>& mods, const std::string& key) {
  for (const ModInfo& m : mods)
    if (m.instance_key == key) return &m;
  return nullptr;
}

}  // namespace aslt
