// The 7z and RAR branches of the installer: the archive is extracted whole into a temporary folder, which the plan
// then installs from; the folder is removed on every way out.
#include <algorithm>
#include <chrono>

#include "mods/archive_io.h"
#include "mods/folder_ops.h"
#include "mods/install_plan.h"
#include "util/files.h"
#include "util/temp_dir.h"
#include "util/tree_copy.h"

namespace aslt {

namespace {

// Finds, below `folder` of an extraction rooted at `root`, every folder that directly holds a manifest; a
// manifest directly in the root sets root_flag instead.
Status collect_manifest_dirs(const fs::path& root, const fs::path& folder, std::vector<fs::path>& dirs,
                             bool& root_flag) {
  auto listed = try_list_dir_sorted(folder);
  if (!listed) return listed;
  for (const auto& e : *listed) {
    if (e.is_dir) {
      if (auto st = collect_manifest_dirs(root, e.path, dirs, root_flag); !st) return st;
      continue;
    }
    if (!e.is_file) continue;
    std::string ext = e.path.extension().string();
    if (ext.empty() || !is_json_extension(std::string_view(ext).substr(1))) continue;
    auto value = read_manifest_json(e.path);
    if (!value || !value->is_object() || !value->contains("id") || !value->contains("name")) continue;
    if (folder == root) {
      root_flag = true;
    } else if (std::find(dirs.begin(), dirs.end(), folder) == dirs.end()) {
      dirs.push_back(folder);
    }
  }
  return {};
}

// Copies the entries of `source` into <mods>/<name>.
Status copy_dir_contents(const fs::path& source, const fs::path& mods, const std::string& name) {
  fs::path target = mods / name;
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return make_error(ec.message());
  auto listed = try_list_dir_sorted(source);
  if (!listed) return listed;
  for (const auto& e : *listed) {
    if (e.is_dir) {
      if (auto st = copy_dir_recursive(e.path, target / e.path.filename()); !st) return st;
    } else if (e.is_file) {
      if (auto st = copy_file_to(e.path, target / e.path.filename()); !st) return st;
    }
  }
  return {};
}

Status run_step(const TempInstallStep& step, const fs::path& extracted, const fs::path& mods) {
  fs::path source = step.source.empty() ? extracted : extracted / step.source;
  switch (step.action) {
    case TempInstallStep::Action::Copy: return copy_dir_recursive(source, mods / step.target);
    case TempInstallStep::Action::Move: return move_dir_contents(source, mods / step.target);
    case TempInstallStep::Action::CopyContents: return copy_dir_contents(source, mods, step.target);
  }
  return {};
}

}  // namespace

Status install_through_temp(const fs::path& archive, const fs::path& mods, bool rar) {
  TempDir temp;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  std::string prefix = "asltmm-extract-" + std::to_string(std::max<int64_t>(0, ms.count())) + "-";
  if (auto st = temp.create(system_temp_dir(), prefix); !st) return make_error("创建临时解压目录失败: " + st.error());
  if (rar) {
    if (auto st = extract_rar(archive, temp.path()); !st) return st;
  } else if (auto st = extract_7z(archive, temp.path()); !st) {
    return make_error("解压 7z 失败: " + st.error() + "\n\n该文件可能已损坏或受密码保护。");
  }

  std::vector<fs::path> found;
  bool root_manifest = false;
  if (auto st = collect_manifest_dirs(temp.path(), temp.path(), found, root_manifest); !st) return st;
  std::vector<std::string> manifest_dirs;
  for (const fs::path& d : found) manifest_dirs.push_back(d.lexically_relative(temp.path()).string());
  std::vector<TopEntry> top;
  if (manifest_dirs.empty() && !root_manifest) {
    auto listed = try_list_dir_sorted(temp.path());
    if (!listed) return listed;
    for (const DirEntry& e : *listed) top.push_back({e.name, e.is_dir});
  }
  for (const TempInstallStep& step : plan_temp_install(manifest_dirs, root_manifest, top, archive_stem(archive)))
    if (auto st = run_step(step, temp.path(), mods); !st) return st;
  return {};
}

}  // namespace aslt
