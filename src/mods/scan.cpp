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

// A Workshop item is its folder, or the one subfolder of a folder that holds no manifest itself; `folder` becomes
// the one that holds the manifest.
std::optional<ModInfo> read_workshop_item(const DirEntry& e, const std::optional<fs::path>& settings_save,
                                          fs::path& folder) {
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
  if (!mod) return std::nullopt;
  mod->workshop_id = name;
  mod->is_workshop = true;
  mod->enabled = workshop_item_enabled_at(settings_save, mod->id.value_or(""));
  folder = std::move(path);
  return mod;
}

// One entry of a scanned folder: read by whichever thread takes it, into its own slot, so that the records keep
// the order of the folders and their listings.
struct Entry {
  const DirEntry* entry;
  bool enabled;
  bool workshop;
  const std::vector<std::string>* names;  // the lossy names of the entry's folder (mods folders only)
  std::optional<ModInfo> mod;
};

void read_entry(Entry& x, const std::optional<fs::path>& settings_save) {
  fs::path folder = x.entry->path;
  if (x.workshop) {
    x.mod = read_workshop_item(*x.entry, settings_save, folder);
  } else {
    x.mod = read_mod_manifest(folder, lossy_utf8(x.entry->name), x.enabled, false, x.names);
  }
  // A folder mod's size is one stat per file, most of a scan's work.
  if (x.mod && x.mod->is_folder) x.mod->size = dir_size(folder);
}

// Reads every entry; a few threads share the work when there is enough of it.
void read_entries(std::vector<Entry>& entries, const std::optional<fs::path>& settings_save) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < entries.size();) read_entry(entries[i], settings_save);
  };
  std::vector<std::thread> helpers;
  size_t wanted = std::min<size_t>(3, entries.size() / 64);
  for (size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this thread reads the rest
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

// A mods folder's listing and the lossy names of its entries.
struct Listing {
  std::vector<DirEntry> entries;
  std::vector<std::string> names;
  explicit Listing(const fs::path& dir) : entries(list_dir_sorted(dir)) {
    names.reserve(entries.size());
    for (const DirEntry& e : entries) names.push_back(lossy_utf8(e.name));
  }
};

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
  Listing enabled(f.mods), disabled(f.mods_disabled);
  std::vector<std::vector<DirEntry>> workshop;
  for (const fs::path& dir : f.workshop) workshop.push_back(list_dir_sorted(dir));
  std::vector<Entry> entries;
  for (const DirEntry& e : enabled.entries)
    if (e.name != "_disabled") entries.push_back(Entry{&e, true, false, &enabled.names, std::nullopt});
  for (const DirEntry& e : disabled.entries) entries.push_back(Entry{&e, false, false, &disabled.names, std::nullopt});
  for (const std::vector<DirEntry>& items : workshop)
    for (const DirEntry& e : items) entries.push_back(Entry{&e, true, true, nullptr, std::nullopt});
  read_entries(entries, f.settings_save);

  mods.reserve(entries.size());
  for (Entry& x : entries)
    if (x.mod) mods.push_back(std::move(*x.mod));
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
