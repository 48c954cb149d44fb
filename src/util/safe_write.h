#pragma once
// Writing below a base folder without ever leaving it: every folder below the base is opened one component at a
// time with O_NOFOLLOW, so a symbolic link inside the tree can never redirect a write elsewhere. Used by the
// archive extractors and by the folder copies.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace aslt {

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// The last errno as an error code.
std::error_code last_errno();

// Opens a folder given by path (links in the path are followed: the caller chose it).
std::error_code open_dir(const std::filesystem::path& path, UniqueFd& out);

// Opens the folder <dir>/<parts...>; with create, missing folders are made (mode 0755). A link anywhere below dir
// fails with ELOOP/ENOTDIR. An empty parts list opens dir itself again.
std::error_code open_subdir(int dir, const std::vector<std::string>& parts, bool create, UniqueFd& out);

// Keeps the folders along the last path opened below a base: archive entries mostly come folder by folder, so a
// new path costs one opening (or creation) per component that differs from the last one.
class SubdirCache {
 public:
  // Like open_subdir with create; the descriptor stays owned by the cache until the next call.
  std::error_code open(int base, const std::vector<std::string>& parts, int& out);

 private:
  int base_ = -1;
  std::vector<std::string> parts_;
  std::vector<UniqueFd> fds_;  // fds_[i] is the folder <base>/<parts_[0]>/.../<parts_[i]>
  std::vector<bool> made_;     // made_[i]: that folder was created here, so none of its children exist yet
};

// Creates or truncates <dir>/<name> for writing; a link in its place is refused.
std::error_code create_file_at(int dir, const std::string& name, UniqueFd& out);

// Writes all bytes at the given offset.
std::error_code write_all_at(int fd, const void* data, size_t size, int64_t offset);

// Copies the whole content of one open file into another (both positioned at their start).
std::error_code copy_fd_content(int from, int to);

// Splits an archive entry name into its path components, taking "/" and "\" both as separators and dropping empty
// and "." components. Nothing when the name is hostile: absolute, with a ".." component, a drive prefix, NUL, or
// any component that is not a safe name.
std::optional<std::vector<std::string>> safe_entry_parts(std::string_view name);

// Joins parts with "/".
std::string join_parts(const std::vector<std::string>& parts, size_t from = 0);

}  // namespace aslt
