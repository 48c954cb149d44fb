/*
 * Recognises mods among folder entries and builds their records. A folder mod is read through one
 * listing of its own folder, which gives its names, its first readable ".json" manifest and its
 * recursive size. A single-file mod is read through the ModsFolder listing of its parent, where
 * companion_names picks the sibling names that belong to it. Files are opened relative to an open
 * folder descriptor with the *at calls. ModsFolder lists its folder once in its constructor, and
 * its const readers then use entries_ and texts_, which match index for index.
 */
#include "mods/manifest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mods/folder_ops.h"
#include "util/files.h"
#include "util/json_fields.h"
#include "util/json_file.h"
#include "util/temp_dir.h"
#include "util/utf8.h"

namespace aslt {
namespace {

std::optional<std::string> text_key(const json& obj, const char* key) { return json_member(obj, key, json_text<json>); }

bool any_ends_with(const std::vector<std::string>& names, std::string_view suffix) {
  for (const auto& n : names)
    if (n.ends_with(suffix)) return true;
  return false;
}

// Only the manifest's keys are set; every other field of info keeps whatever it held.
void copy_manifest(const ModManifest& m, ModInfo& info) {
  info.id = m.id;
  info.name = m.name;
  info.author = m.author;
  info.version = m.version;
  info.description = m.description;
  info.dependencies = m.dependencies;
  info.affects_gameplay = m.affects_gameplay;
}

// Gives nullopt when the read yields no value or the value lacks a text "id" or "name".
std::optional<ModManifest> read_manifest_at(int dir_fd, const std::string& name) {
  std::optional<json> value = read_json_file_at(dir_fd, name.c_str(), kManifestSizeLimit);
  if (!value) return std::nullopt;
  return manifest_from_json(*value);
}

// The size a folder listing reports for an entry: a file's (or link's) own size, 0 for a folder.
uint64_t listed_size_at(int dir_fd, const std::string& name) {
  struct stat st;
  // AT_SYMLINK_NOFOLLOW makes a link report its own size, not its target's; a failed stat counts
  // as 0.
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

UniqueFd open_dir_at(int dir_fd, const char* name, bool follow_links) {
  return UniqueFd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW)));
}

// Declared ahead because sum_entries and dir_size_fd call each other, one level of recursion per
// subfolder.
uint64_t dir_size_fd(int fd);

// The sizes of the listed entries of the folder open at fd: a subfolder's tree, a file's (or a link's target's)
// size. Links to folders are not walked, and the program's own temporary files do not count.
uint64_t sum_entries(int fd, const std::vector<NamedEntry>& entries) {
  uint64_t total = 0;
  struct stat st;
  for (const NamedEntry& e : entries) {
    if (is_temporary_name(e.name)) continue;
    EntryType type = e.type;
    // The listing gave no type, so the entry itself is checked without following links; an entry
    // that has vanished is skipped.
    if (type == EntryType::Unknown) {
      if (::fstatat(fd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode) ? EntryType::Dir : S_ISLNK(st.st_mode) ? EntryType::Symlink : EntryType::File;
    }
    if (type == EntryType::Dir) {
      // Opened with O_NOFOLLOW, so a name that is now a link does not open and adds nothing.
      UniqueFd sub = open_dir_at(fd, e.name.c_str(), false);
      if (sub.valid()) total += dir_size_fd(sub.get());
      continue;
    }
    // Flag 0 follows links: a link to a 10 MB file adds 10 MB, while a link to a folder or a
    // broken link adds nothing.
    if (::fstatat(fd, e.name.c_str(), &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
    total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

uint64_t dir_size_fd(int fd) {
  std::optional<std::vector<NamedEntry>> entries = list_open_dir(fd, false);
  // A folder that cannot be listed counts as 0.
  return entries ? sum_entries(fd, *entries) : 0;
}

// A folder mod's manifest: the first ".json" name, in listing order, that reads as one.
std::optional<ModManifest> first_manifest_at(int fd, const std::vector<std::string>& names) {
  for (const std::string& file : names) {
    if (!file.ends_with(".json")) continue;
    // A ".json" that fails to read or lacks id/name does not stop the search; the next ".json"
    // name is tried.
    if (std::optional<ModManifest> manifest = read_manifest_at(fd, file)) return manifest;
  }
  return std::nullopt;
}

// The names of a folder's entries that are valid UTF-8, in listing order, without the program's temporary files.
std::vector<std::string> text_names(const std::vector<NamedEntry>& entries) {
  std::vector<std::string> names;
  for (const NamedEntry& e : entries)
    if (is_valid_utf8(e.name) && !is_temporary_name(e.name)) names.push_back(e.name);
  return names;
}

// A folder mod, its folder open at fd: one listing gives its names, its manifest and its size.
std::optional<ModInfo> read_folder_mod(int fd, const fs::path& path, const std::string& name, bool enabled,
                                       bool with_size = true) {
  // The same listing feeds the names and the size, so both describe one moment of the folder.
  std::optional<std::vector<NamedEntry>> entries = list_open_dir(fd);
  if (!entries) return std::nullopt;
  ModInfo info;
  info.files = text_names(*entries);
  std::optional<ModManifest> manifest = first_manifest_at(fd, info.files);
  // A folder with no readable manifest is not a mod.
  if (!manifest) return std::nullopt;
  copy_manifest(*manifest, info);
  info.has_dll = any_ends_with(info.files, ".dll");
  info.has_pck = any_ends_with(info.files, ".pck");
  if (with_size) info.size = sum_entries(fd, *entries);
  info.instance_key = path_text(path);
  info.path = info.instance_key;
  // folder_name is display text and may lose bytes; native_folder_name keeps the bytes for opening
  // files.
  info.folder_name = lossy_utf8(name);
  info.is_folder = true;
  info.enabled = enabled;
  info.native_path = path;
  info.native_folder_name = name;
  return info;
}

}  // namespace

ModsFolder::ModsFolder(const fs::path& dir) : path_(dir) {
  // Links are followed. If the open fails, entries_ stays empty and the folder reads as holding
  // nothing.
  fd_ = UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd_.valid()) return;
  if (std::optional<std::vector<NamedEntry>> listed = list_open_dir(fd_.get())) entries_ = std::move(*listed);
  texts_.reserve(entries_.size());
  // texts_[i] is always the lossy text of entries_[i].name; read_single_file_mod relies on this
  // pairing.
  for (const NamedEntry& e : entries_) texts_.push_back(lossy_utf8(e.name));
}

bool ModsFolder::is_folder(size_t i) const {
  const NamedEntry& e = entries_[i];
  if (e.type == EntryType::Dir) return true;
  if (e.type != EntryType::Symlink && e.type != EntryType::Unknown) return false;
  struct stat st;
  // A broken link fails the stat and counts as not a folder.
  return ::fstatat(fd_.get(), e.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

std::optional<ModInfo> ModsFolder::read_as(size_t i, const std::string& folder_name, bool enabled) const {
  const NamedEntry& e = entries_[i];
  bool folder = e.type == EntryType::Dir;
  if (e.type == EntryType::Symlink || e.type == EntryType::Unknown) {
    // The listing does not say what lies behind: the entry's metadata, links followed.
    struct stat st;
    // A broken link is no mod at all here, rather than being tried as a single file.
    if (::fstatat(fd_.get(), e.name.c_str(), &st, 0) != 0) return std::nullopt;
    folder = S_ISDIR(st.st_mode);
  }
  if (!folder) return read_single_file_mod(i, enabled);
  // Links are followed here, so a link to a folder is read as a folder mod at path_ / e.name.
  UniqueFd fd = open_dir_at(fd_.get(), e.name.c_str(), true);
  if (!fd.valid()) return std::nullopt;
  return read_folder_mod(fd.get(), path_ / e.name, folder_name, enabled);
}

std::optional<ModInfo> ModsFolder::read_single_file_mod(size_t i, bool enabled) const {
  const std::string& name = entries_[i].name;
  // Only names ending in ".json" and not starting with "." can be single-file manifests.
  if (!is_single_file_manifest_name(name)) return std::nullopt;
  std::optional<ModManifest> manifest = read_manifest_at(fd_.get(), name);
  if (!manifest) return std::nullopt;
  ModInfo info;
  copy_manifest(*manifest, info);
  info.size = listed_size_at(fd_.get(), name);

  const std::string& text = texts_[i];
  // Maps a lossy text back to the first entry carrying it, then checks that entry's own bytes for
  // a readable manifest.
  auto is_manifest = [&](const std::string& sibling) {
    for (size_t j = 0; j < texts_.size(); ++j)
      if (texts_[j] == sibling)
        return is_single_file_manifest_name(entries_[j].name) && read_manifest_at(fd_.get(), entries_[j].name);
    return false;
  };
  std::vector<std::string> companions = companion_names(text, texts_, is_manifest);
  // The companions come in listing order: each is the next entry (other than the manifest) with that text.
  size_t j = 0;
  for (const std::string& c : companions) {
    while (j < texts_.size() && (j == i || texts_[j] != c)) ++j;
    if (j == texts_.size()) break;
    // j is advanced past the match, so a later companion with the same text takes the next such
    // entry.
    info.size += listed_size_at(fd_.get(), entries_[j++].name);
  }

  info.files.push_back(text);
  info.files.insert(info.files.end(), companions.begin(), companions.end());
  info.has_dll = any_ends_with(companions, ".dll");
  info.has_pck = any_ends_with(companions, ".pck");
  info.instance_key = path_text(path_ / name);
  // Drops the last five characters, the ".json": "foo.json" gives "foo".
  info.folder_name = text.substr(0, text.size() - 5);
  // path is the containing folder and instance_key is the manifest itself, so single-file mods in
  // one folder share path but differ in key.
  info.path = path_text(path_);
  info.is_folder = false;
  info.enabled = enabled;
  info.native_path = path_;
  info.native_folder_name = name.substr(0, name.size() - 5);
  return info;
}

std::optional<ModManifest> manifest_from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  std::optional<std::string> id = text_key(value, "id");
  std::optional<std::string> name = text_key(value, "name");
  // Only id and name are required; every other key may be absent or of another type.
  if (!id || !name) return std::nullopt;
  ModManifest m;
  m.id = std::move(*id);
  m.name = std::move(*name);
  m.author = text_key(value, "author");
  m.version = text_key(value, "version");
  m.description = text_key(value, "description");
  auto deps = value.find("dependencies");
  // Non-text elements are dropped, so an array with none gives an empty list; a non-array leaves
  // dependencies unset.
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
  // The caller passes a name ending in ".json". The stem keeps its point: "foo.json" gives "foo.",
  // so "foobar.dll" is not matched.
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
                                         bool with_size) {
  struct stat st;
  // stat follows links; a missing path or failed stat gives nullopt.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    return read_folder_mod(fd.get(), path, name, enabled, with_size);
  }
  // A single-file mod needs its folder's listing for its companions.
  fs::path parent = path.parent_path();
  // A bare file name has no parent to list, so it is not read.
  if (parent.empty()) return std::nullopt;
  // The whole parent is listed, so companions and claims come out exactly as in a scan of that
  // folder.
  ModsFolder folder(parent);
  const std::string own = path.filename().native();
  for (size_t i = 0; i < folder.entries().size(); ++i)
    if (folder.entries()[i].name == own) return folder.read(i, enabled);
  return std::nullopt;
}

bool is_folder_mod_at(int dir_fd, const std::string& name) {
  UniqueFd fd = open_dir_at(dir_fd, name.c_str(), true);
  if (!fd.valid()) return false;
  std::optional<std::vector<NamedEntry>> entries = list_open_dir(fd.get());
  // Stops at the first readable manifest and builds no record or size.
  return entries && first_manifest_at(fd.get(), text_names(*entries));
}

uint64_t dir_size(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() ? dir_size_fd(fd.get()) : 0;
}

}  // namespace aslt
