#include "mods/manifest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "util/files.h"
#include "util/json_fields.h"
#include "util/json_file.h"
#include "util/utf8.h"

namespace aslt {
namespace {

std::optional<std::string> text_key(const json& obj, const char* key) { return json_member(obj, key, json_text<json>); }

bool any_ends_with(const std::vector<std::string>& names, std::string_view suffix) {
  for (const auto& n : names)
    if (n.ends_with(suffix)) return true;
  return false;
}

void copy_manifest(const ModManifest& m, ModInfo& info) {
  info.id = m.id;
  info.name = m.name;
  info.author = m.author;
  info.version = m.version;
  info.description = m.description;
  info.dependencies = m.dependencies;
  info.affects_gameplay = m.affects_gameplay;
}

std::optional<ModManifest> read_manifest_file(const fs::path& path) {
  std::optional<json> value = read_json_file(path);
  if (!value) return std::nullopt;
  return manifest_from_json(*value);
}

// The size a folder listing reports for an entry: a file's (or link's) own size, 0 for a folder.
uint64_t listed_size(const fs::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<ModInfo> read_folder_mod(const fs::path& path, const std::string& name, bool enabled, bool sum) {
  std::vector<DirEntry> entries = list_dir_sorted(path);
  ModInfo info;
  for (const DirEntry& e : entries)
    if (is_valid_utf8(e.name)) info.files.push_back(e.name);
  std::optional<ModManifest> manifest;
  for (const std::string& file : info.files) {
    if (!file.ends_with(".json")) continue;
    manifest = read_manifest_file(path / file);
    if (manifest) break;
  }
  if (!manifest) return std::nullopt;
  copy_manifest(*manifest, info);
  info.has_dll = any_ends_with(info.files, ".dll");
  info.has_pck = any_ends_with(info.files, ".pck");
  if (sum) info.size = dir_size(path);
  info.instance_key = path_text(path);
  info.path = info.instance_key;
  info.folder_name = name;
  info.is_folder = true;
  info.enabled = enabled;
  return info;
}

std::optional<ModInfo> read_single_file_mod(const fs::path& path, const std::string& name, bool enabled,
                                            const std::vector<std::string>* folder_names) {
  if (!is_single_file_manifest_name(name)) return std::nullopt;
  std::optional<ModManifest> manifest = read_manifest_file(path);
  if (!manifest) return std::nullopt;
  fs::path parent = path.parent_path();
  if (parent.empty()) return std::nullopt;
  ModInfo info;
  copy_manifest(*manifest, info);
  info.size = listed_size(path);

  std::vector<std::string> listed;
  if (!folder_names) {
    for (const DirEntry& e : list_dir_sorted(parent)) listed.push_back(lossy_utf8(e.name));
  }
  const std::vector<std::string>& names = folder_names ? *folder_names : listed;
  auto is_manifest = [&](const std::string& sibling) {
    return is_single_file_manifest_name(sibling) && read_manifest_file(parent / sibling).has_value();
  };
  std::vector<std::string> companions = companion_names(name, names, is_manifest);
  for (const std::string& c : companions) info.size += listed_size(parent / c);

  info.files.push_back(name);
  info.files.insert(info.files.end(), companions.begin(), companions.end());
  info.has_dll = any_ends_with(companions, ".dll");
  info.has_pck = any_ends_with(companions, ".pck");
  info.instance_key = path_text(path);
  info.folder_name = name.substr(0, name.size() - 5);
  info.path = path_text(parent);
  info.is_folder = false;
  info.enabled = enabled;
  return info;
}

// Sums the folder open at fd (and closes it). Names are looked up relative to the folder, links to folders are
// not walked.
uint64_t dir_size_at(int fd) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  uint64_t total = 0;
  while (struct dirent* e = ::readdir(dir)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = e->d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
      int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) total += dir_size_at(sub);
      continue;
    }
    if (::fstatat(fd, name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
    total += static_cast<uint64_t>(st.st_size);
  }
  ::closedir(dir);
  return total;
}

}  // namespace

std::optional<ModManifest> manifest_from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  std::optional<std::string> id = text_key(value, "id");
  std::optional<std::string> name = text_key(value, "name");
  if (!id || !name) return std::nullopt;
  ModManifest m;
  m.id = std::move(*id);
  m.name = std::move(*name);
  m.author = text_key(value, "author");
  m.version = text_key(value, "version");
  m.description = text_key(value, "description");
  auto deps = value.find("dependencies");
  if (deps != value.end() && deps->is_array()) {
    std::vector<std::string> list;
    for (const json& d : *deps)
      if (d.is_string()) list.push_back(d.get<std::string>());
    m.dependencies = std::move(list);
  }
  auto gameplay = value.find("affects_gameplay");
  if (gameplay != value.end() && gameplay->is_boolean()) m.affects_gameplay = gameplay->get<bool>();
  return m;
}

bool is_single_file_manifest_name(std::string_view name) {
  return name.ends_with(".json") && !name.starts_with(".");
}

std::vector<std::string> companion_names(std::string_view manifest_name, const std::vector<std::string>& names,
                                         const std::function<bool(const std::string&)>& is_manifest) {
  std::string prefix(manifest_name.substr(0, manifest_name.size() - 5));
  prefix += '.';
  std::vector<std::string> candidates;
  for (const std::string& n : names)
    if (n != manifest_name && n.starts_with(prefix)) candidates.push_back(n);
  // Stems of the other single-file mods among the candidates: their names and their own companions are theirs.
  std::vector<std::string> claimed;
  for (const std::string& n : candidates)
    if (n.ends_with(".json") && is_manifest(n)) claimed.push_back(n.substr(0, n.size() - 5) + ".");
  std::vector<std::string> out;
  for (const std::string& n : candidates) {
    bool taken = false;
    for (const std::string& other : claimed)
      if (n.starts_with(other)) taken = true;
    if (!taken) out.push_back(n);
  }
  return out;
}

std::optional<ModInfo> read_mod_manifest(const fs::path& path, const std::string& name, bool enabled,
                                         bool sum_folder, const std::vector<std::string>* folder_names) {
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return std::nullopt;
  if (fs::is_directory(st)) return read_folder_mod(path, name, enabled, sum_folder);
  return read_single_file_mod(path, name, enabled, folder_names);
}

uint64_t dir_size(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? 0 : dir_size_at(fd);
}

}  // namespace aslt
