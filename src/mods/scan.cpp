#include "mods/scan.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "mods/folders.h"
#include "mods/manifest.h"
#include "mods/settings_save.h"
#include "util/files.h"
#include "util/unicode_case.h"

namespace aslt {
namespace {

// Moves what is left in mods/_disabled into mods_disabled, never over a name that is taken there, and removes the
// old folder once it is empty. A link in its place is left alone: its target is not ours to empty.
void migrate_legacy_disabled(const ScanFolders& f) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(f.legacy_disabled, ec))) return;
  // An entry that cannot move stays where it is and is tried again by the next scan.
  for (const DirEntry& e : list_dir_sorted(f.legacy_disabled)) (void)rename_no_replace(e.path, f.mods_disabled / e.name);
  std::error_code lec;
  if (fs::is_empty(f.legacy_disabled, lec) && !lec) fs::remove(f.legacy_disabled, lec);
}

// A record found by the scan, with the folder to sum for a folder mod.
struct Found {
  ModInfo info;
  fs::path folder;
};

void keep(std::optional<ModInfo> mod, const fs::path& path, std::vector<Found>& out) {
  if (!mod) return;
  fs::path folder = mod->is_folder ? path : fs::path();
  out.push_back(Found{std::move(*mod), std::move(folder)});
}

void read_folder(const fs::path& dir, bool enabled, bool skip_legacy, std::vector<Found>& out) {
  for (const DirEntry& e : list_dir_sorted(dir)) {
    if (skip_legacy && e.name == "_disabled") continue;
    keep(read_mod_manifest(e.path, lossy_utf8(e.name), enabled, false), e.path, out);
  }
}

// A Workshop item is its folder, or the one subfolder of a folder that holds no manifest itself.
void read_workshop_item(const DirEntry& e, const std::optional<fs::path>& settings_save, std::vector<Found>& out) {
  std::string name = lossy_utf8(e.name);
  fs::path path = e.path;
  std::optional<ModInfo> mod = read_mod_manifest(path, name, true, false);
  std::error_code ec;
  if (!mod && fs::is_directory(e.path, ec)) {
    int count = 0;
    for (const DirEntry& sub : list_dir_sorted(e.path)) {
      std::error_code sec;
      if (!fs::is_directory(sub.path, sec)) continue;
      if (++count > 1) break;
      path = sub.path;
    }
    if (count == 1) mod = read_mod_manifest(path, name, true, false);
  }
  if (!mod) return;
  mod->workshop_id = name;
  mod->is_workshop = true;
  mod->enabled = workshop_item_enabled_at(settings_save, mod->id.value_or(""));
  keep(std::move(mod), path, out);
}

// Folder sizes are most of a scan's work (one stat per file), so the folders are summed by a few threads.
void sum_folders(std::vector<Found>& found) {
  std::vector<Found*> folders;
  for (Found& f : found)
    if (f.info.is_folder) folders.push_back(&f);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < folders.size();) folders[i]->info.size = dir_size(folders[i]->folder);
  };
  std::vector<std::thread> helpers;
  size_t wanted = std::min<size_t>(3, folders.size() / 64);
  for (size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this thread sums the rest
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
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

std::vector<ModInfo> scan_mods(const std::string& game_path, const ScanSteps& steps) {
  std::error_code ec;
  if (!fs::exists(mods_dir(game_path), ec)) return {};
  return scan_mods_in(scan_folders_for(game_path), steps);
}

std::vector<ModInfo> scan_mods_in(const ScanFolders& f, const ScanSteps& steps) {
  std::vector<ModInfo> mods;
  std::error_code ec;
  if (!fs::exists(f.mods, ec)) return mods;
  if (!fs::exists(f.mods_disabled, ec)) fs::create_directories(f.mods_disabled, ec);

  migrate_legacy_disabled(f);
  std::vector<Found> found;
  read_folder(f.mods, true, true, found);
  read_folder(f.mods_disabled, false, false, found);
  for (const fs::path& dir : f.workshop)
    for (const DirEntry& e : list_dir_sorted(dir)) read_workshop_item(e, f.settings_save, found);
  sum_folders(found);

  mods.reserve(found.size());
  for (Found& x : found) mods.push_back(std::move(x.info));
  sort_mods(mods);

  for (ModInfo& m : mods)
    for (const ScanStep& step : steps) step(m);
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
