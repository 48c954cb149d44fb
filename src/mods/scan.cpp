#include "mods/scan.h"

#include <algorithm>
#include <system_error>

#include "mods/folders.h"
#include "mods/manifest.h"
#include "mods/parallel.h"
#include "mods/recovery.h"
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

// A Workshop item is its folder, or the one subfolder of a folder that holds no manifest itself.
std::optional<ModInfo> read_workshop_item(const ModsFolder& content, size_t i,
                                          const std::optional<fs::path>& settings_save) {
  std::optional<ModInfo> mod = content.read(i, true);
  const std::string& name = content.entries()[i].name;
  if (!mod && content.is_folder(i)) {
    ModsFolder item(content.path() / name);
    size_t count = 0, only = 0;
    for (size_t j = 0; j < item.entries().size() && count < 2; ++j) {
      if (!item.is_folder(j)) continue;
      ++count;
      only = j;
    }
    if (count == 1) mod = item.read_as(only, name, true);
  }
  if (!mod) return std::nullopt;
  mod->workshop_id = lossy_utf8(name);
  mod->is_workshop = true;
  mod->enabled = workshop_item_enabled_at(settings_save, mod->id.value_or(""));
  return mod;
}

// One entry of the scan: which folder, which entry, and how it counts.
struct ScanJob {
  enum Kind { Enabled, Disabled, Workshop };
  const ModsFolder* folder;
  size_t index;
  Kind kind;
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
  recover_game_mods(game_path);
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
  // Every folder is listed once; its entries are then read in any order, and the records kept in listing order.
  std::vector<ModsFolder> folders;
  folders.reserve(2 + f.workshop.size());
  folders.emplace_back(f.mods);
  folders.emplace_back(f.mods_disabled);
  for (const fs::path& dir : f.workshop) folders.emplace_back(dir);
  std::vector<ScanJob> jobs;
  for (size_t d = 0; d < folders.size(); ++d) {
    ScanJob::Kind kind = d == 0 ? ScanJob::Enabled : d == 1 ? ScanJob::Disabled : ScanJob::Workshop;
    for (size_t i = 0; i < folders[d].entries().size(); ++i) {
      if (kind == ScanJob::Enabled && folders[d].entries()[i].name == "_disabled") continue;
      jobs.push_back(ScanJob{&folders[d], i, kind});
    }
  }
  std::vector<std::optional<ModInfo>> found(jobs.size());
  for_each_parallel(jobs.size(), [&](size_t n) {
    const ScanJob& job = jobs[n];
    found[n] = job.kind == ScanJob::Workshop ? read_workshop_item(*job.folder, job.index, f.settings_save)
                                             : job.folder->read(job.index, job.kind == ScanJob::Enabled);
    // The steps read beside the mod (a sidecar, a cover), so they run on the same threads.
    if (found[n])
      for (const ScanStep& step : steps) step(*found[n]);
  });

  mods.reserve(found.size());
  for (std::optional<ModInfo>& m : found)
    if (m) mods.push_back(std::move(*m));
  sort_mods(mods);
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
