// The 7z and RAR branches of the installer: the archive is extracted whole into a temporary folder, which the plan
// then installs from; the folder is removed on every way out.
#include <algorithm>
#include <chrono>
#include <map>

#include "mods/archive_io.h"
#include "mods/folder_ops.h"
#include "mods/install_plan.h"
#include "util/files.h"
#include "util/safe_write.h"
#include "util/temp_dir.h"
#include "util/text.h"
#include "util/tree_copy.h"

namespace aslt {

namespace {

struct ManifestDirs {
  std::vector<std::string> dirs;  // below the extraction folder, "/"-separated, in walk order
  bool root = false;              // a manifest lies in the extraction folder itself
  std::set<std::string> holding_mod;  // of dirs (and "" for the root): those that hold a manifest in the narrower
                                      // sense of the wrapper pass, which then has nothing to do there
};

// Every folder of the extraction that directly holds a manifest (JSON with `id` and `name`, in a file with a
// "json" extension in any case), in the order of a depth-first walk in name order. Found from the files the
// extraction wrote, so only those that may be manifests are read and no folder is listed.
ManifestDirs find_manifest_dirs(const fs::path& root, std::vector<std::vector<std::string>> files) {
  // In name order, component by component, the files come as the walk meets them.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  ManifestDirs found;
  for (const auto& parts : files) {
    std::string ext = fs::path(parts.back()).extension().string();
    if (ext.empty() || !is_json_extension(std::string_view(ext).substr(1))) continue;
    auto value = read_manifest_json(root / join_parts(parts));
    if (!value || !value->is_object() || !value->contains("id") || !value->contains("name")) continue;
    std::string dir = join_parts(std::vector<std::string>(parts.begin(), parts.end() - 1));
    if (dir.empty())
      found.root = true;
    else if (std::find(found.dirs.begin(), found.dirs.end(), dir) == found.dirs.end())
      found.dirs.push_back(dir);
    std::string lower = ascii_lower(parts.back());
    if (is_manifest_value(*value) && !lower.ends_with(".nexus.json")) found.holding_mod.insert(dir);
  }
  return found;
}

Status run_step(const TempInstallStep& step, const fs::path& extracted, const fs::path& mods, int mods_dir) {
  fs::path source = step.source.empty() ? extracted : extracted / step.source;
  switch (step.action) {
    case TempInstallStep::Action::Copy: return copy_dir_recursive(source, mods / step.target);
    case TempInstallStep::Action::Move: {
      if (!step.source.empty()) return move_dir_contents(source, mods / step.target);
      // The extraction folder itself stays (it is removed with the temporary folder); its entries move.
      UniqueFd target;
      if (auto ec = open_subdir(mods_dir, {step.target}, true, target)) return make_error(ec.message());
      return move_entries_into(source, target.get());
    }
  }
  return {};
}

}  // namespace

Status install_through_temp(const fs::path& archive, const fs::path& mods, bool rar, ModFolders& mod_folders) {
  TempDir temp;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  std::string prefix = "asltmm-extract-" + std::to_string(std::max<int64_t>(0, ms.count())) + "-";
  if (auto st = temp.create(system_temp_dir(), prefix); !st) return make_error("创建临时解压目录失败: " + st.error());
  auto extracted = rar ? extract_rar(archive, temp.path()) : extract_7z(archive, temp.path());
  if (!extracted) {
    if (rar) return extracted;
    return make_error("解压 7z 失败: " + extracted.error() + "\n\n该文件可能已损坏或受密码保护。");
  }
  if (extracted->empty()) return empty_archive_error(archive);

  ManifestDirs manifests = find_manifest_dirs(temp.path(), std::move(extracted->files));
  std::vector<TopEntry> top;
  if (manifests.dirs.empty() && !manifests.root) {
    auto listed = try_list_dir_sorted(temp.path());
    if (!listed) return listed;
    for (const DirEntry& e : *listed) top.push_back({e.name, e.is_dir});
  }
  std::error_code ec;
  fs::create_directories(mods, ec);
  UniqueFd mods_dir;
  if (auto oe = open_dir(mods, mods_dir)) return make_error(oe.message());
  auto steps = plan_temp_install(manifests.dirs, manifests.root, top, archive_stem(archive));
  std::map<std::string, int> steps_per_target;
  for (const TempInstallStep& step : steps) {
    if (auto st = run_step(step, temp.path(), mods, mods_dir.get()); !st) return st;
    ++steps_per_target[step.target];
  }
  for (const TempInstallStep& step : steps)
    if (steps_per_target[step.target] == 1 && manifests.holding_mod.count(step.source)) mod_folders.insert(step.target);
  return {};
}

}  // namespace aslt
