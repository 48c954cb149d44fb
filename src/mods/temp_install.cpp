// The 7z and RAR branches of the installer: the archive is extracted whole into a temporary folder, which the plan
// then installs from; the folder is removed on every way out.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>

#include "mods/archive_io.h"
#include "mods/folder_ops.h"
#include "mods/install_plan.h"
#include "util/files.h"
#include "util/safe_write.h"
#include "util/temp_dir.h"
#include "util/text.h"

namespace aslt {

namespace {

// Paths ("/"-separated) in the order of a depth-first walk in name order: compared component by component, so
// that the paths below a folder come one after another, right after the folder's own.
bool walk_order(std::string_view a, std::string_view b) {
  auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c); };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return key(x) < key(y); });
}

// The files of an extraction in walk order, one per path (the later file entry of a path): their indexes.
std::vector<size_t> files_in_walk_order(const PathList& paths) {
  std::vector<size_t> order(paths.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return walk_order(paths[a], paths[b]); });
  std::vector<size_t> last;
  for (size_t i : order) {
    if (!last.empty() && paths[last.back()] == paths[i])
      last.back() = i;
    else
      last.push_back(i);
  }
  return last;
}

std::string_view parent_of(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view name_of(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

struct ManifestDirs {
  std::vector<std::string> dirs;  // "/"-separated, in walk order
  bool root = false;              // a manifest lies at the top of the archive
  std::set<std::string> holding_mod;  // of dirs (and "" for the top): those that hold a manifest in the narrower
                                      // sense of the wrapper pass, which then has nothing to do there
};

// Every folder of the archive that directly holds a manifest (JSON with `id` and `name`, in a file with a "json"
// extension in any case). Only the files that may be manifests are read.
ManifestDirs find_manifest_dirs(const fs::path& extracted, const PathList& paths, const std::vector<size_t>& files) {
  ManifestDirs found;
  for (size_t i : files) {
    std::string name(name_of(paths[i]));
    std::string ext = fs::path(name).extension().string();
    if (ext.empty() || !is_json_extension(std::string_view(ext).substr(1))) continue;
    auto value = read_manifest_json(extracted / ExtractedTree::stored_name(i));
    if (!value || !value->is_object() || !value->contains("id") || !value->contains("name")) continue;
    std::string dir(parent_of(paths[i]));
    if (dir.empty())
      found.root = true;
    else if (std::find(found.dirs.begin(), found.dirs.end(), dir) == found.dirs.end())
      found.dirs.push_back(dir);
    if (is_manifest_value(*value) && !ascii_lower(name).ends_with(".nexus.json")) found.holding_mod.insert(dir);
  }
  return found;
}

// The top level of the archive, in name order: a name is a folder when anything lies below it.
std::vector<TopEntry> top_entries(const PathList& paths, const std::vector<size_t>& files, const PathList& folders) {
  std::map<std::string, bool> top;
  auto note = [&](std::string_view path, bool folder) {
    auto slash = path.find('/');
    bool& is_dir = top[std::string(path.substr(0, slash))];
    is_dir = is_dir || folder || slash != std::string_view::npos;
  };
  for (size_t i : files) note(paths[i], false);
  for (size_t i = 0; i < folders.size(); ++i) note(folders[i], true);
  std::vector<TopEntry> out;
  for (const auto& [name, is_dir] : top) out.push_back({name, is_dir});
  return out;
}

struct Placing {
  int extracted_dir = -1;
  int mods_dir = -1;
  SubdirCache folders;        // below the mods folder
  bool cross_device = false;  // a rename found the two folders on different file systems
};

// Places one file of the extraction at <mods>/<to>: renamed when it is not needed again and the file systems allow,
// else copied. The folders on the way are made without following a link.
Status place_file(Placing& p, const std::string& stored, bool move, const std::vector<std::string>& to) {
  int dir = -1;
  if (auto ec = p.folders.open(p.mods_dir, std::vector<std::string>(to.begin(), to.end() - 1), dir))
    return make_error(ec.message());
  // A rename replaces a file (or a link, never followed) of that name; a folder in the way makes it fail.
  if (move && !p.cross_device) {
    if (::renameat(p.extracted_dir, stored.c_str(), dir, to.back().c_str()) == 0) return {};
    if (errno != EXDEV) return make_error(last_errno().message());
    p.cross_device = true;
  }
  int fd = ::openat(p.extracted_dir, stored.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return make_error(last_errno().message());
  UniqueFd from(fd);
  UniqueFd file;
  if (auto ec = create_file_at(dir, to.back(), file)) return make_error(ec.message());
  if (auto ec = copy_fd_content(from.get(), file.get())) return make_error(ec.message());
  return {};
}

bool lies_below(std::string_view path, std::string_view folder) {
  return folder.empty() || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// <mods>/<target>/<what lies below `source` on the path>, or nothing when the path does not lie below it.
std::optional<std::vector<std::string>> target_of(std::string_view path, const std::string& source,
                                                  const std::string& target) {
  if (!lies_below(path, source)) return std::nullopt;
  auto parts = safe_entry_parts(source.empty() ? path : path.substr(source.size() + 1));
  if (!parts) return std::nullopt;
  parts->insert(parts->begin(), target);
  return parts;
}

// The files below a folder come one after another in walk order: the first of them.
std::vector<size_t>::const_iterator first_below(const PathList& paths, const std::vector<size_t>& files,
                                                std::string_view folder) {
  std::string key = folder.empty() ? std::string() : std::string(folder) + "/";
  return std::lower_bound(files.begin(), files.end(), key,
                          [&](size_t i, const std::string& k) { return walk_order(paths[i], k); });
}

// Merges what lies below the step's source into <mods>/<target>, replacing same-named files. `empty_folders` are
// the folder entries that hold no file: the others are made on the way to their files.
Status run_step(Placing& p, const TempInstallStep& step, const PathList& paths, const std::vector<size_t>& files,
                const std::vector<std::string_view>& empty_folders) {
  int dir = -1;
  if (auto ec = p.folders.open(p.mods_dir, {step.target}, dir)) return make_error(ec.message());
  bool move = step.action == TempInstallStep::Action::Move;
  for (auto it = first_below(paths, files, step.source); it != files.end(); ++it) {
    auto to = target_of(paths[*it], step.source, step.target);
    if (!to) break;
    if (auto st = place_file(p, ExtractedTree::stored_name(*it), move, *to); !st) return st;
  }
  for (std::string_view f : empty_folders)
    if (auto to = target_of(f, step.source, step.target))
      (void)p.folders.open(p.mods_dir, *to, dir);  // a folder entry that fails shows with its files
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
  log_skipped_entries(archive, extracted->skipped);
  if (extracted->empty()) return empty_archive_error(archive);

  const PathList& paths = extracted->files;
  std::vector<size_t> files = files_in_walk_order(paths);
  std::vector<std::string_view> empty_folders;
  for (size_t i = 0; i < extracted->folders.size(); ++i) {
    std::string_view f = extracted->folders[i];
    auto first = first_below(paths, files, f);
    if (first == files.end() || !lies_below(paths[*first], f)) empty_folders.push_back(f);
  }
  ManifestDirs manifests = find_manifest_dirs(temp.path(), paths, files);
  std::vector<TopEntry> top;
  if (manifests.dirs.empty() && !manifests.root) top = top_entries(paths, files, extracted->folders);
  auto steps = plan_temp_install(manifests.dirs, manifests.root, top, archive_stem(archive));

  std::error_code ec;
  fs::create_directories(mods, ec);
  UniqueFd mods_dir, extracted_dir;
  if (auto oe = open_dir(mods, mods_dir)) return make_error(oe.message());
  if (auto oe = open_dir(temp.path(), extracted_dir)) return make_error(oe.message());
  Placing placing;
  placing.extracted_dir = extracted_dir.get();
  placing.mods_dir = mods_dir.get();
  std::map<std::string, int> steps_per_target;
  for (const TempInstallStep& step : steps) {
    if (auto st = run_step(placing, step, paths, files, empty_folders); !st) return st;
    ++steps_per_target[step.target];
  }
  for (const TempInstallStep& step : steps)
    if (steps_per_target[step.target] == 1 && manifests.holding_mod.count(step.source)) mod_folders.insert(step.target);
  return {};
}

}  // namespace aslt
