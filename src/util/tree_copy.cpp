#include "util/tree_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/files.h"
#include "util/safe_write.h"
#include "util/temp_dir.h"

namespace aslt {

namespace {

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
};

Status copy_entries(const fs::path& source, int dest_dir, CopyMode mode) {
  auto listed = try_list_dir_sorted(source);
  if (!listed) return listed;
  for (const auto& e : *listed) {
    if (e.is_dir) {
      if (::mkdirat(dest_dir, e.name.c_str(), 0755) != 0 && errno != EEXIST && mode.strict)
        return make_error(last_errno().message());
      UniqueFd sub;
      if (auto ec = open_subdir(dest_dir, {e.name}, false, sub)) return make_error(ec.message());
      if (auto st = copy_entries(e.path, sub.get(), mode); !st) return st;
    } else if (e.is_file) {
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

}  // namespace

Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
  return copy_impl(source, destination, CopyMode{});
}

Status copy_tree(const fs::path& source, const fs::path& destination) {
  return copy_impl(source, destination, CopyMode{true});
}

Status copy_file_to(const fs::path& source, const fs::path& destination) {
  UniqueFd dir;
  fs::path parent = destination.parent_path();
  if (auto ec = open_dir(parent.empty() ? fs::path(".") : parent, dir)) return make_error(ec.message());
  return copy_file_nofollow(source, dir.get(), destination.filename().string());
}

Status move_path_with_fallback(const fs::path& source, const fs::path& destination) {
  return move_path_with_fallback(source, destination, &::rename);
}

Status move_path_with_fallback(const fs::path& source, const fs::path& destination, RenameCall rename_call) {
  if (rename_call(source.c_str(), destination.c_str()) == 0) return {};
  std::error_code rename_error = last_errno();
  // Only a move across file systems is carried out as a copy; any other refusal stands.
  if (rename_error != std::errc::cross_device_link) return make_error(rename_error.message());
  std::error_code ec;
  auto st = fs::symlink_status(source, ec);
  const bool folder = fs::is_directory(st);
  auto fallback_failed = [&](const std::string& why) {
    if (!folder) return make_error(why);
    return make_error("rename failed (" + rename_error.message() + "); fallback copy also failed: " + why);
  };
  if (folder) {
    // The copy would merge into whatever is there, where the rename refuses a folder that is not empty.
    auto target = fs::symlink_status(destination, ec);
    if (target.type() != fs::file_type::not_found && target.type() != fs::file_type::none)
      return fallback_failed(std::make_error_code(std::errc::file_exists).message());
  }
  // The copy is made under a temporary name beside the destination and renamed onto it once complete: whatever
  // moment the move is cut at, a thing under the destination's name is whole, and the source is deleted only then.
  fs::path parent = destination.parent_path();
  Result<fs::path> temp = make_temp_dir(parent.empty() ? fs::path(".") : parent, std::string(kTemporaryPrefix) + "move-");
  if (!temp) return fallback_failed(temp.error());
  fs::path copy = *temp / "item";
  Status copied;
  if (folder) {
    copied = copy_tree(source, copy);
  } else if (fs::is_symlink(st)) {
    fs::copy_symlink(source, copy, ec);
    if (ec) copied = make_error(ec.message());
  } else {
    copied = copy_file_to(source, copy);
  }
  if (copied && ::rename(copy.c_str(), destination.c_str()) != 0) copied = make_error(last_errno().message());
  fs::remove_all(*temp, ec);
  if (!copied) return fallback_failed(copied.error());
  fs::remove_all(source, ec);
  if (ec) return make_error(ec.message());
  return {};
}

}  // namespace aslt
