/*
 * Finds an installed copy of a mod after an nxm job and names the job's file. It gives a
 * placeholder key for fresh installs, reads folder modification times under an order in which
 * unknown times sort first, and checks a mod's Nexus binding. pick_installed_copy keeps the
 * non-workshop mods whose top-level name the install created, prefers the old folder name, and
 * else takes the newest. chosen_file_name names the download from the file list, then the URL,
 * then a fallback.
 */
#include "nexus/installed_copy.h"

#include <algorithm>
#include <numeric>

#include "nexus/nxm_link.h"
#include "util/files.h"
#include "util/json_fields.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {

std::string fresh_install_key(uint64_t mod_id, uint64_t file_id) {
  // Mod 42, file 7 gives "__nxm_install_42_7".
  return fill("__nxm_install_{}_{}", {std::to_string(mod_id), std::to_string(file_id)});
}

ModTime folder_mtime(const ModInfo& mod) {
  std::error_code ec;
  // symlink_status does not follow links, so a missing path gives nothing here, while a dangling
  // link passes and then fails at last_write_time.
  auto status = std::filesystem::symlink_status(mod.path, ec);
  if (ec || !std::filesystem::exists(status)) return std::nullopt;
  auto time = std::filesystem::last_write_time(mod.path, ec);
  if (ec) return std::nullopt;
  return time;
}

bool compare_by_mtime(const ModTime& a, const ModTime& b) {
  // Unknown sorts before known and two unknowns are equal, which keeps the order strict and weak
  // for sorting.
  if (a && b) return *a < *b;
  return !a && b;
}

bool compare_by_mtime(const ModInfo& a, const ModInfo& b) { return compare_by_mtime(folder_mtime(a), folder_mtime(b)); }

std::optional<size_t> newest_index(const std::vector<ModTime>& times) {
  if (times.empty()) return std::nullopt;
  std::vector<size_t> order(times.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps ties in list order and back() takes the last: times {t, none, t} give
  // index 2, and all-unknown times give the last index.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return compare_by_mtime(times[a], times[b]); });
  return order.back();
}

bool is_bound_to(const ModInfo& mod, std::string_view domain, uint64_t mod_id) {
  if (mod.is_workshop || !mod.nexus || !mod.nexus->is_object()) return false;
  std::optional<std::string> bound_domain = json_member(*mod.nexus, "domain", json_text<ojson>);
  std::optional<uint64_t> bound_id = json_member(*mod.nexus, "modId", json_u64<ojson>);
  // The id must match exactly, the domain ignores ASCII case, and workshop mods are never bound.
  return bound_domain && bound_id && *bound_id == mod_id && ascii_lower(*bound_domain) == ascii_lower(domain);
}

std::string top_level_name(const ModInfo& mod) {
  // A folder mod is named by its path, any other by the last part of its instance key.
  return path_text(std::filesystem::path(mod.is_folder ? mod.path : mod.instance_key).filename());
}

std::optional<ModInfo> pick_installed_copy(const std::vector<ModInfo>& mods, const std::set<std::string>& created,
                                           const std::optional<std::string>& old_folder_name) {
  std::vector<ModInfo> made;
  for (const ModInfo& m : mods)
    if (!m.is_workshop && created.count(top_level_name(m))) made.push_back(m);
  // A copy under the old folder name wins over any time, the first one listed.
  if (old_folder_name)
    for (const ModInfo& m : made)
      if (m.folder_name == *old_folder_name) return m;
  std::vector<ModTime> times;
  for (const ModInfo& m : made) times.push_back(folder_mtime(m));
  std::optional<size_t> newest = newest_index(times);
  // No created copies give nothing.
  if (!newest) return std::nullopt;
  return made[*newest];
}

const NexusFileInfo* find_file(const std::vector<NexusFileInfo>& files, uint64_t file_id) {
  for (const NexusFileInfo& f : files)
    if (f.file_id == file_id) return &f;
  return nullptr;
}

std::string chosen_file_name(const std::optional<std::vector<NexusFileInfo>>& main_files, uint64_t mod_id,
                             uint64_t file_id, std::string_view url) {
  // The file's own non-empty name from the main file list comes first.
  if (main_files)
    if (const NexusFileInfo* own = find_file(*main_files, file_id); own && own->file_name && !own->file_name->empty())
      return *own->file_name;
  std::string_view before_query = url.substr(0, url.find('?'));
  size_t slash = before_query.rfind('/');
  std::optional<std::string> piece =
      percent_decode_utf8(slash == std::string_view::npos ? before_query : before_query.substr(slash + 1));
  if (piece && !piece->empty()) return *piece;
  return fill("{}-{}.zip", {std::to_string(mod_id), std::to_string(file_id)});
}

}  // namespace aslt
