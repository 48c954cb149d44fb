#include "mods/install.h"

#include <stdlib.h>

#include <chrono>
#include <set>

#include "mods/archive_io.h"
#include "mods/folder_ops.h"
#include "mods/safe_write.h"
#include "util/files.h"

namespace aslt {

namespace {

std::string lower_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The part of the file name after its last ".", lower-cased; empty without one.
std::string archive_extension(const fs::path& archive) {
  std::string name = path_text(archive.filename());
  auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : lower_ascii(name.substr(dot + 1));
}

std::set<std::string> entry_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : list_dir_sorted(dir)) names.insert(path_text(e.name));
  return names;
}

// A temporary folder that is removed with everything in it when this goes out of scope.
class TempDir {
 public:
  ~TempDir() {
    if (!path_.empty()) {
      std::error_code ec;
      fs::remove_all(path_, ec);
    }
  }
  Status create() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    std::string pattern = (base / ("asltmm-extract-" + std::to_string(ms < 0 ? 0 : ms) + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return make_error(last_errno().message());
    path_ = buf.data();
    return {};
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string folder_name_or_stem(const fs::path& folder, const fs::path& archive) {
  std::string name = folder.filename().string();
  return is_safe_component(name) ? name : archive_stem(archive);
}

Status install_through_temp(const fs::path& archive, const fs::path& mods, bool rar) {
  TempDir temp;
  if (auto st = temp.create(); !st) return make_error("创建临时解压目录失败: " + st.error());
  if (rar) {
    if (auto st = extract_rar(archive, temp.path()); !st) return st;
  } else if (auto st = extract_7z(archive, temp.path()); !st) {
    return make_error("解压 7z 失败: " + st.error() + "\n\n该文件可能已损坏或受密码保护。");
  }

  std::vector<fs::path> dirs;
  bool root_flag = false;
  if (auto st = collect_manifest_dirs(temp.path(), temp.path(), dirs, root_flag); !st) return st;
  // The extraction folder is deleted afterwards, so what nothing else reads any more is moved rather than copied.
  std::string stem = archive_stem(archive);
  if (!dirs.empty()) {
    // The folders all lie below the extraction folder, so one lies within another exactly when its normalised
    // path starts with the other's followed by "/". Compared as text: a hundred mods make ten thousand pairs.
    std::vector<std::string> norm;
    norm.reserve(dirs.size());
    for (const auto& d : dirs) norm.push_back(d.lexically_normal().string());
    auto inside = [](const std::string& outer, const std::string& inner) {
      return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
             (inner.size() == outer.size() || inner[outer.size()] == '/');
    };
    for (size_t k = 0; k < dirs.size(); ++k) {
      bool later_overlaps = false;
      for (size_t m = k + 1; m < dirs.size() && !later_overlaps; ++m)
        later_overlaps = inside(norm[k], norm[m]) || inside(norm[m], norm[k]);
      fs::path target = mods / folder_name_or_stem(dirs[k], archive);
      auto st = root_flag || later_overlaps ? copy_dir_recursive(dirs[k], target) : move_dir_contents(dirs[k], target);
      if (!st) return st;
    }
    if (root_flag) return copy_dir_contents(temp.path(), mods, stem);
    return {};
  }
  if (root_flag) return copy_dir_contents(temp.path(), mods, stem);
  auto top = try_list_dir_sorted(temp.path());
  if (!top) return make_error(top.error());
  if (top->size() == 1 && top->front().is_dir)
    return move_dir_contents(top->front().path, mods / folder_name_or_stem(top->front().path, archive));
  return move_dir_contents(temp.path(), mods / stem);
}

}  // namespace

bool is_json_extension(std::string_view extension) { return lower_ascii(std::string(extension)) == "json"; }

std::string archive_stem(const fs::path& archive) {
  std::string name = path_text(archive.filename());
  auto dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return is_safe_component(name) ? name : "unknown_mod";
}

Status install_archive_into_mods(const fs::path& archive, const fs::path& mods) {
  auto before = entry_names(mods);
  if (auto st = extract_and_install_archive(archive, mods); !st) return st;
  for (const auto& e : list_dir_sorted(mods))
    if (e.is_dir && !before.count(path_text(e.name))) (void)unwrap_nested_folder(e.path);
  return {};
}

Status extract_and_install_archive(const fs::path& archive, const fs::path& mods) {
  std::string ext = archive_extension(archive);
  if (ext == "rar" || ext == "7z") return install_through_temp(archive, mods, ext == "rar");
  if (ext == "zip") return install_zip(archive, mods);
  return make_error("不支持的格式: ." + ext + "\n\n仅支持 .zip / .rar / .7z 格式的压缩包。");
}

Status collect_manifest_dirs(const fs::path& root, const fs::path& folder, std::vector<fs::path>& dirs,
                             bool& root_flag) {
  auto listed = try_list_dir_sorted(folder);
  if (!listed) return make_error(listed.error());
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

Status copy_dir_contents(const fs::path& source, const fs::path& mods, const std::string& name) {
  fs::path target = mods / name;
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return make_error(ec.message());
  auto listed = try_list_dir_sorted(source);
  if (!listed) return make_error(listed.error());
  for (const auto& e : *listed) {
    if (e.is_dir) {
      if (auto st = copy_dir_recursive(e.path, target / e.path.filename()); !st) return st;
    } else if (e.is_file) {
      if (auto st = copy_file_to(e.path, target / e.path.filename()); !st) return st;
    }
  }
  return {};
}

Status install_mod_folder(const fs::path& folder, const fs::path& mods) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return make_error("不是有效的文件夹: " + path_text(folder));
  fs::path source = fs::weakly_canonical(folder, ec);
  fs::path mods_real = fs::weakly_canonical(mods, ec);
  // Copying the mods folder, or a folder around it, into the mods folder would copy it into itself.
  if (!source.empty() && !mods_real.empty() && is_within(source, mods_real))
    return make_error("不能安装包含 MOD 目录的文件夹: " + path_text(folder));
  // The folder's own name as given (a link keeps its name); "." and ".." name the folder they stand for.
  fs::path given = folder.lexically_normal();
  if (given.filename().empty()) given = given.parent_path();
  std::string name = path_text(given.filename());
  if (!is_safe_component(name)) name = path_text(source.filename());
  if (!is_safe_component(name)) name = "unknown_mod";
  return copy_dir_recursive(folder, mods / name);
}

Result<std::vector<std::string>> install_paths(const std::vector<std::string>& paths, const fs::path& mods) {
  std::vector<std::string> installed;
  for (const auto& text : paths) {
    fs::path path(text);
    std::error_code ec;
    Status st = fs::is_directory(path, ec) ? install_mod_folder(path, mods) : install_archive_into_mods(path, mods);
    if (!st) return make_error(st.error());
    installed.push_back(path_text(path.filename()));
  }
  return installed;
}

}  // namespace aslt
