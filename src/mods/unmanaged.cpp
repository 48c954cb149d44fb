#include "mods/unmanaged.h"

#include <fcntl.h>

#include <map>
#include <set>

#include "lib/args.h"
#include "mods/folder_ops.h"
#include "mods/folders.h"
#include "mods/manifest.h"
#include "mods/parallel.h"
#include "util/files.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace aslt {
namespace {

constexpr const char* kFlattenReason = "manifest 在子文件夹内，未被识别";
constexpr const char* kStubReason = "缺少 manifest.json";
constexpr const char* kOrphanReason = "孤立的 Nexus sidecar（对应的 mod 已不存在）";
constexpr const char* kPatchReason = "JSON 缺少 id/name 字段";

std::string lower_extension(const std::string& name) {
  std::string ext = fs::path(name).extension().string();
  return ascii_lower(ext.empty() ? ext : ext.substr(1));
}

// One mods folder as the classification sees it: its entries, and each JSON file read at most once.
class FolderView {
 public:
  explicit FolderView(const fs::path& folder)
      : folder_(folder),
        fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        entries_(list_dir_sorted(folder)) {
    for (const DirEntry& e : entries_) names_.insert(e.name);
  }
  const std::vector<DirEntry>& entries() const { return entries_; }

  // Whether the folder entry is a folder mod; its entries are opened relative to this folder.
  bool is_folder_mod(const DirEntry& e) const {
    if (!fd_.valid()) return read_mod_manifest(e.path, e.name, true, false).has_value();
    return is_folder_mod_at(fd_.get(), e.name);
  }
  bool holds(const std::string& name) const { return names_.count(name) > 0; }

  // The file's JSON, read with the manifest bound; nothing when it is missing, too large or no JSON.
  const std::optional<json>& json_of(const std::string& name) {
    auto it = read_.find(name);
    if (it == read_.end()) it = read_.emplace(name, read_manifest_json(folder_ / name)).first;
    return it->second;
  }

  // What the scan lists as a single-file mod: a ".json" name not beginning with "." whose file is a manifest.
  bool is_single_file_mod(const std::string& name) {
    if (!is_single_file_manifest_name(name) || !holds(name)) return false;
    const std::optional<json>& value = json_of(name);
    return value && is_manifest_value(*value);
  }

  // A file that belongs to a single-file mod beside it: its name begins with that mod's stem and a point.
  bool is_companion(const std::string& name) {
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
      std::string manifest = name.substr(0, dot) + ".json";
      if (manifest != name && is_single_file_mod(manifest)) return true;
    }
    return false;
  }

 private:
  fs::path folder_;
  UniqueFd fd_;
  std::vector<DirEntry> entries_;
  std::set<std::string> names_;
  std::map<std::string, std::optional<json>> read_;
};

std::optional<std::string> text_member(const json& value, const char* key) {
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A folder the scan does not take for a mod.
bool classify_folder(const DirEntry& e, UnmanagedEntry& out) {
  if (auto found = find_manifest_recursive(e.path, 0)) {
    fs::path holder = found->first.parent_path();
    if (holder != e.path) {
      out.reason = kFlattenReason;
      out.action = "flatten";
      out.target = path_text(holder);
      out.hint = text_member(found->second, "name");
      return true;
    }
  }
  // Code, resources, a JSON file or a subfolder: enough to be a mod that lacks only its manifest.
  for (const DirEntry& inner : list_dir_sorted(e.path)) {
    std::string ext = lower_extension(inner.name);
    if (ext == "dll" || ext == "pck" || ext == "json" || inner.is_dir) {
      out.reason = kStubReason;
      out.action = "generate_stub";
      return true;
    }
  }
  return false;
}

// A regular file that is neither a single-file mod nor one's companion.
bool classify_file(FolderView& view, const DirEntry& e, UnmanagedEntry& out) {
  std::string lower = ascii_lower(e.name);
  if (lower.ends_with(".nexus.json") || lower.ends_with(".nexus.meta")) {
    std::string stem = e.name.substr(0, e.name.size() - 11);
    if (view.holds(stem + ".json") || view.holds(stem)) return false;
    out.reason = kOrphanReason;
    out.action = "delete_orphan";
    out.target = out.path;
    out.hint = "会删除: " + out.name;
    return true;
  }
  if (!lower.ends_with(".json")) return false;
  const std::optional<json>& value = view.json_of(e.name);
  if (!value || !value->is_object() || is_manifest_value(*value)) return false;
  out.reason = kPatchReason;
  out.action = "patch_manifest";
  out.target = out.path;
  return true;
}

// Entries that are never listed: hidden names, the disabled folders inside the mods folder, links, FIFOs, devices.
bool never_listed(const DirEntry& e, bool enabled) {
  if (e.name.starts_with('.')) return true;
  if (enabled && (e.name == "_disabled" || e.name == "mods_disabled")) return true;
  return !e.is_dir && !e.is_file;
}

// `folder_mod`: for a folder, whether it is a folder mod (view.is_folder_mod).
std::optional<UnmanagedEntry> classify(FolderView& view, const DirEntry& e, bool enabled, bool folder_mod) {
  if (never_listed(e, enabled)) return std::nullopt;
  UnmanagedEntry out;
  out.name = lossy_utf8(e.name);
  out.path = path_text(e.path);
  out.enabled = enabled;
  out.is_folder = e.is_dir;
  if (e.is_dir) {
    if (folder_mod) return std::nullopt;
    if (!classify_folder(e, out)) return std::nullopt;
  } else {
    if (view.is_single_file_mod(e.name) || view.is_companion(e.name)) return std::nullopt;
    if (!classify_file(view, e, out)) return std::nullopt;
  }
  return out;
}

}  // namespace

ojson unmanaged_entry_json(const UnmanagedEntry& entry) {
  ojson out = ojson::object();
  out["name"] = entry.name;
  out["path"] = entry.path;
  out["enabled"] = entry.enabled;
  out["is_folder"] = entry.is_folder;
  out["reason"] = entry.reason;
  out["action"] = entry.action;
  if (entry.target) out["target"] = *entry.target;
  if (entry.hint) out["hint"] = *entry.hint;
  return out;
}

ojson unmanaged_list_json(const std::vector<UnmanagedEntry>& entries) {
  ojson list = ojson::array();
  for (const UnmanagedEntry& e : entries) list.push_back(unmanaged_entry_json(e));
  return list;
}

Result<UnmanagedEntry> parse_unmanaged_entry(const json& value) {
  if (!value.is_object()) return make_error(invalid_type_text(value, "struct UnmanagedEntry"));
  UnmanagedEntry out;
  struct Required {
    const char* key;
    std::string* text;
    bool* flag;
    bool seen = false;
  } required[] = {{"name", &out.name, nullptr},      {"path", &out.path, nullptr},
                  {"enabled", nullptr, &out.enabled}, {"is_folder", nullptr, &out.is_folder},
                  {"reason", &out.reason, nullptr},  {"action", &out.action, nullptr}};
  // Values are checked in the object's key order, then missing fields in declaration order.
  for (auto it = value.begin(); it != value.end(); ++it) {
    const json& v = it.value();
    if (it.key() == "target" || it.key() == "hint") {
      if (v.is_null()) continue;
      if (!v.is_string()) return make_error(invalid_type_text(v, "a string"));
      (it.key() == "target" ? out.target : out.hint) = v.get<std::string>();
      continue;
    }
    for (Required& r : required) {
      if (it.key() != r.key) continue;
      if (r.text && !v.is_string()) return make_error(invalid_type_text(v, "a string"));
      if (r.flag && !v.is_boolean()) return make_error(invalid_type_text(v, "a boolean"));
      if (r.text) *r.text = v.get<std::string>();
      if (r.flag) *r.flag = v.get<bool>();
      r.seen = true;
    }
  }
  for (const Required& r : required)
    if (!r.seen) return make_error(std::string("missing field `") + r.key + "`");
  return out;
}

std::optional<std::pair<fs::path, json>> find_manifest_recursive(const fs::path& folder, unsigned depth) {
  if (depth > 4) return std::nullopt;
  std::vector<DirEntry> entries = list_dir_sorted(folder);
  for (const DirEntry& e : entries) {
    if (!e.is_file || lower_extension(e.name) != "json") continue;
    std::optional<json> value = read_manifest_json(e.path);
    if (value && is_manifest_value(*value)) return std::make_pair(e.path, std::move(*value));
  }
  for (const DirEntry& e : entries)
    if (e.is_dir)
      if (auto found = find_manifest_recursive(e.path, depth + 1)) return found;
  return std::nullopt;
}

void scan_unmanaged_entries(const fs::path& folder, bool enabled, std::vector<UnmanagedEntry>& out) {
  FolderView view(folder);
  const std::vector<DirEntry>& entries = view.entries();
  // Nearly every entry is a folder mod, and telling one costs a listing and a manifest read: asked on a few threads.
  std::vector<char> folder_mod(entries.size(), 0);
  for_each_parallel(entries.size(), [&](size_t i) {
    if (entries[i].is_dir && !never_listed(entries[i], enabled)) folder_mod[i] = view.is_folder_mod(entries[i]);
  });
  for (size_t i = 0; i < entries.size(); ++i)
    if (std::optional<UnmanagedEntry> entry = classify(view, entries[i], enabled, folder_mod[i]))
      out.push_back(std::move(*entry));
}

std::optional<UnmanagedEntry> classify_unmanaged_entry(const fs::path& folder, const std::string& name,
                                                       bool enabled) {
  FolderView view(folder);
  for (const DirEntry& e : view.entries())
    if (e.name == name) return classify(view, e, enabled, e.is_dir && view.is_folder_mod(e));
  return std::nullopt;
}

std::vector<UnmanagedEntry> scan_unmanaged(const std::string& game_path) {
  std::vector<UnmanagedEntry> out;
  fs::path mods = mods_dir(game_path);
  if (path_exists(mods)) scan_unmanaged_entries(mods, true, out);
  fs::path disabled = mods_disabled_dir(game_path);
  if (path_exists(disabled)) scan_unmanaged_entries(disabled, false, out);
  return out;
}

}  // namespace aslt
