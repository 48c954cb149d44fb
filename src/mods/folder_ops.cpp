#include "mods/folder_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "mods/json_file.h"
#include "mods/safe_write.h"
#include "util/files.h"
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

Status copy_file_nofollow(const fs::path& source, int dest_dir, const std::string& name) {
  int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return make_error(last_errno().message());
  UniqueFd from(in);
  UniqueFd to;
  if (auto ec = create_file_at(dest_dir, name, to)) return make_error(ec.message());
  if (auto ec = copy_fd_content(from.get(), to.get())) return make_error(ec.message());
  return {};
}

struct CopyMode {
  bool strict = false;  // a destination folder that cannot be made is an error
  bool move = false;    // rename entries where the file system allows it, copying only what cannot be renamed
};

bool absent_at(int dir, const std::string& name) {
  struct stat st;
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

Status copy_entries(const fs::path& source, int dest_dir, CopyMode mode) {
  auto listed = try_list_dir_sorted(source);
  if (!listed) return make_error(listed.error());
  for (const auto& e : *listed) {
    if (e.is_dir) {
      if (mode.move && absent_at(dest_dir, e.name) &&
          ::renameat(AT_FDCWD, e.path.c_str(), dest_dir, e.name.c_str()) == 0)
        continue;
      if (::mkdirat(dest_dir, e.name.c_str(), 0755) != 0 && errno != EEXIST && mode.strict)
        return make_error(last_errno().message());
      UniqueFd sub;
      if (auto ec = open_subdir(dest_dir, {e.name}, false, sub)) return make_error(ec.message());
      if (auto st = copy_entries(e.path, sub.get(), mode); !st) return st;
    } else if (e.is_file) {
      // A rename replaces a file (or a link: never followed) of that name; a folder in the way makes it fail, and
      // the copy then reports why.
      if (mode.move && ::renameat(AT_FDCWD, e.path.c_str(), dest_dir, e.name.c_str()) == 0) continue;
      if (auto st = copy_file_nofollow(e.path, dest_dir, e.name); !st) return st;
    }
    // Links, sockets, fifos and devices are not copied.
  }
  return {};
}

Status copy_impl(const fs::path& source, const fs::path& destination, CopyMode mode) {
  std::error_code ec;
  fs::path src = fs::weakly_canonical(source, ec);
  fs::path dst = fs::weakly_canonical(destination, ec);
  if (!src.empty() && !dst.empty()) {
    // Copying a folder onto itself would truncate every file it reads; into itself, it would never end.
    if (src == dst) return {};
    if (is_within(src, dst)) return make_error("目标文件夹位于源文件夹之内: " + path_text(destination));
  }
  fs::create_directories(destination, ec);
  if (ec && mode.strict) return make_error(ec.message());
  int fd = ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return make_error(last_errno().message());
  UniqueFd dest(fd);
  return copy_entries(source, dest.get(), mode);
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

std::optional<json> read_manifest_json(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec || size > kManifestSizeLimit) return std::nullopt;
  return read_json_file(path);
}

bool is_manifest_value(const json& value) {
  if (!value.is_object()) return false;
  auto id = value.find("id");
  auto name = value.find("name");
  return id != value.end() && name != value.end() && id->is_string() && name->is_string();
}

bool dir_has_manifest(const fs::path& folder) {
  for (const auto& e : list_dir_sorted(folder)) {
    if (!e.is_file) continue;
    std::string lower = path_text(e.name);
    for (auto& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto ends_with = [&](std::string_view suffix) {
      return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (!ends_with(".json") || ends_with(".nexus.json")) continue;
    auto value = read_manifest_json(e.path);
    if (value && is_manifest_value(*value)) return true;
  }
  return false;
}

std::optional<fs::path> find_nested_mod_dir(const fs::path& folder, uint32_t depth) {
  return find_mod_below(folder, depth, 5, nullptr);
}

Status unwrap_nested_folder(const fs::path& wrapper_in) {
  fs::path wrapper = wrapper_in.lexically_normal();
  if (wrapper.filename().empty()) wrapper = wrapper.parent_path();
  if (!is_real_dir(wrapper) || dir_has_manifest(wrapper)) return {};
  auto inner = find_nested_mod_dir(wrapper, 0);
  if (!inner) return {};
  fs::path parent = wrapper.parent_path();
  if (parent.empty()) return make_error("wrapper 没有父目录");
  std::string inner_name = inner->filename().string();
  if (inner_name.empty()) return make_error("嵌套目录无名称");

  // Anything else of the wrapper that is a mod keeps the wrapper alive; the inner folder's own subtree moves
  // with it and does not count.
  bool others = find_mod_below(wrapper, 0, 64, &*inner).has_value();

  std::optional<fs::path> target;
  for (int counter = 0; counter <= 98 && !target; ++counter) {
    fs::path candidate = parent / (counter == 0 ? inner_name : inner_name + "-" + std::to_string(counter));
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
  if (*target == wrapper) {
    // The mod takes the wrapper's own place: park it beside the wrapper, remove the wrapper, then move it in.
    std::string pattern = path_text(parent / ".asltmm-unwrap-XXXXXX");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return make_error(last_errno().message());
    fs::path aside(buf.data());
    if (auto st = move_dir(*inner, aside); !st) {
      fs::remove_all(aside, ec);
      return st;
    }
    fs::remove_all(wrapper, ec);
    return move_dir(aside, wrapper);
  }

  if (auto st = move_dir(*inner, *target); !st) return st;
  if (!others) fs::remove_all(wrapper, ec);
  return {};
}

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  return copy_impl(source, destination, CopyMode{});
}

Status move_dir_contents(const fs::path& source, const fs::path& destination) {
  return copy_impl(source, destination, CopyMode{false, true});
}

Status copy_tree(const fs::path& source, const fs::path& destination) {
  return copy_impl(source, destination, CopyMode{true, false});
}

Status copy_file_to(const fs::path& source, const fs::path& destination) {
  UniqueFd dir;
  fs::path parent = destination.parent_path();
  if (auto ec = open_dir(parent.empty() ? fs::path(".") : parent, dir)) return make_error(ec.message());
  return copy_file_nofollow(source, dir.get(), destination.filename().string());
}

Status move_path_with_fallback(const fs::path& source, const fs::path& destination) {
  std::error_code rename_error;
  fs::rename(source, destination, rename_error);
  if (!rename_error) return {};
  // Only a move across file systems is carried out as a copy; any other refusal stands.
  if (rename_error != std::errc::cross_device_link) return make_error(rename_error.message());
  std::error_code ec;
  auto st = fs::symlink_status(source, ec);
  if (fs::is_directory(st)) {
    if (auto copied = copy_tree(source, destination); !copied)
      return make_error("rename failed (" + rename_error.message() + "); fallback copy also failed: " +
                        copied.error());
    fs::remove_all(source, ec);
    if (ec) return make_error(ec.message());
    return {};
  }
  if (fs::is_symlink(st)) {
    fs::remove(destination, ec);
    fs::copy_symlink(source, destination, ec);
    if (ec) return make_error(ec.message());
  } else if (auto copied = copy_file_to(source, destination); !copied) {
    return copied;
  }
  fs::remove(source, ec);
  if (ec) return make_error(ec.message());
  return {};
}

}  // namespace aslt
