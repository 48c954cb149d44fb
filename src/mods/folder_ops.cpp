#include "mods/folder_ops.h"

#include <cstdio>

#include "lib/startup.h"
#include "util/files.h"
#include "util/json_file.h"
#include "util/temp_dir.h"
#include "util/test_stops.h"
#include "util/text.h"
#include "util/tree_copy.h"
#include "util/utf8.h"

namespace aslt {

namespace {

bool path_exists_nofollow(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  return st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

bool is_real_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}

// The first mod folder below `folder` (children first, then each child's subtree), not looking into `skip`.
std::optional<fs::path> find_mod_below(const fs::path& folder, uint32_t depth, uint32_t max_depth,
                                       const fs::path* skip) {
  if (depth > max_depth) return std::nullopt;
  std::vector<fs::path> dirs;
  for (const auto& e : list_dir_sorted(folder))
    if (e.is_dir && !(skip && e.path == *skip)) dirs.push_back(e.path);
  for (const auto& d : dirs)
    if (dir_has_manifest(d)) return d;
  for (const auto& d : dirs)
    if (auto found = find_mod_below(d, depth + 1, max_depth, skip)) return found;
  return std::nullopt;
}

// Moves a folder by rename, else by copy and delete.
Status move_dir(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return {};
  if (auto st = copy_dir_recursive(from, to); !st) return st;
  fs::remove_all(from, ec);
  return {};
}

}  // namespace

std::string sanitize_folder_name(std::string_view text) {
  std::string out;
  for (char32_t c : utf8_chars(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_')
      out.push_back(static_cast<char>(c));
    else if (is_unicode_space(c))
      out.push_back('_');
  }
  if (out.empty()) out = "imported_mod";
  return out;
}

std::optional<json> read_manifest_json(const fs::path& path) { return read_json_file(path, kManifestSizeLimit); }

bool is_manifest_value(const json& value) {
  if (!value.is_object()) return false;
  auto id = value.find("id");
  auto name = value.find("name");
  return id != value.end() && name != value.end() && id->is_string() && name->is_string();
}

bool dir_has_manifest(const fs::path& folder) {
  for (const auto& e : list_dir_sorted(folder)) {
    if (!e.is_file) continue;
    std::string lower = ascii_lower(path_text(e.name));
    if (!lower.ends_with(".json") || lower.ends_with(".nexus.json")) continue;
    auto value = read_manifest_json(e.path);
    if (value && is_manifest_value(*value)) return true;
  }
  return false;
}

std::optional<fs::path> find_nested_mod_dir(const fs::path& folder, uint32_t depth) {
  return find_mod_below(folder, depth, 5, nullptr);
}

Status unwrap_nested_folder(const fs::path& wrapper_in, const fs::path& also_taken_in) {
  fs::path wrapper = wrapper_in.lexically_normal();
  if (wrapper.filename().empty()) wrapper = wrapper.parent_path();
  if (!is_real_dir(wrapper) || dir_has_manifest(wrapper)) return {};
  auto inner = find_nested_mod_dir(wrapper, 0);
  if (!inner) return {};
  return lift_nested_folder(wrapper, *inner, also_taken_in);
}

Status lift_nested_folder(const fs::path& wrapper_in, const fs::path& inner_in, const fs::path& also_taken_in) {
  fs::path wrapper = wrapper_in.lexically_normal();
  if (wrapper.filename().empty()) wrapper = wrapper.parent_path();
  auto inner = std::optional<fs::path>(inner_in.lexically_normal());
  fs::path parent = wrapper.parent_path();
  if (parent.empty()) return make_error("wrapper 没有父目录");
  std::string inner_name = inner->filename().string();
  if (inner_name.empty()) return make_error("嵌套目录无名称");

  // Anything else of the wrapper that is a mod keeps the wrapper alive; the inner folder's own subtree moves
  // with it and does not count.
  bool others = find_mod_below(wrapper, 0, 64, &*inner).has_value();

  auto taken_elsewhere = [&](const std::string& name) {
    return !also_taken_in.empty() && path_exists_nofollow(also_taken_in / name);
  };
  std::optional<fs::path> target;
  for (int counter = 0; counter <= 98 && !target; ++counter) {
    std::string name = counter == 0 ? inner_name : inner_name + "-" + std::to_string(counter);
    fs::path candidate = parent / name;
    if (taken_elsewhere(name)) continue;
    if (!path_exists_nofollow(candidate) || (candidate == wrapper && !others)) target = candidate;
  }
  if (!target) return make_error("无法找到可用的目标名");

  // Loose files of the wrapper go along with the mod unless the mod has a file of that name already.
  for (const auto& e : list_dir_sorted(wrapper)) {
    if (e.path == *inner || e.is_dir) continue;
    fs::path to = *inner / e.path.filename();
    if (path_exists_nofollow(to)) continue;
    std::error_code ec;
    fs::rename(e.path, to, ec);
  }

  std::error_code ec;
  if (*target != wrapper) {
    if (auto st = move_dir(*inner, *target); !st) return st;
    if (others) return {};
    fs::remove_all(wrapper, ec);
    if (ec) return make_error(fill(kWrapperLeftText, {ec.message()}));
    return {};
  }
  // The mod takes the wrapper's own place. The whole wrapper moves aside first, under its own name inside a folder
  // that the next start recognises: cut at any moment, either the wrapper is whole at one of the two places, or the
  // mod already holds the name and what is aside is only the wrapper's rest.
  Result<fs::path> made = make_temp_dir(parent, kUnwrapAsidePrefix);
  if (!made) return made;
  const fs::path aside = *made / wrapper.filename();
  const fs::path lifted = aside / inner->lexically_relative(wrapper);
  if (auto st = move_dir(wrapper, aside); !st) {
    fs::remove_all(*made, ec);
    return st;
  }
  test_stop_point("unwrap-aside");
  if (auto st = move_dir(lifted, wrapper); !st) {
    (void)move_dir(aside, wrapper);
    fs::remove_all(*made, ec);
    return st;
  }
  fs::remove_all(*made, ec);
  if (ec) return make_error(fill(kWrapperLeftText, {ec.message()}));
  return {};
}

void recover_unwrap_aside(const fs::path& aside, const std::function<void(const std::string&)>& log) {
  std::error_code ec;
  for (const auto& e : list_dir_sorted(aside)) {
    const fs::path home = aside.parent_path() / e.name;
    if (!path_exists_nofollow(home) && ::rename(e.path.c_str(), home.c_str()) == 0)
      log("[mods] recovery: the cut lifting of " + debug_quoted(path_text(e.name)) + " was undone");
  }
  fs::remove_all(aside, ec);
}

}  // namespace aslt
