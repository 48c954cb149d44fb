/*
 * Keeps a file from being deleted for the object's lifetime. It tries two means in order: the file
 * system's immutable flag, set through the file's own descriptor, or, for a non-root process, mode
 * 0555 on the parent folder. how_ records which means worked, and the destructor undoes exactly
 * that one through the same descriptor before closing both.
 */
#include "fakes/undeletable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace aslt::testing {
namespace {

// The current inode flags are read first and only the immutable bit is changed, so the other flags
// survive. The function returns false when the file system lacks these flags or the process may
// not change them.
bool set_immutable(int fd, bool on) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace

Undeletable::Undeletable(const std::filesystem::path& file) : file_(file) {
  // The file is held open: wherever it is moved meanwhile, the mark comes off it again.
  fd_ = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ >= 0 && set_immutable(fd_, true)) {
    how_ = How::Immutable;
  } else if (::geteuid() != 0) {
    folder_fd_ = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ >= 0 && ::fchmod(folder_fd_, 0555) == 0) how_ = How::ReadOnlyFolder;
  }
}

Undeletable::~Undeletable() {
  if (how_ == How::Immutable) set_immutable(fd_, false);
  // The folder gets 0755 back, whatever its mode was before.
  if (how_ == How::ReadOnlyFolder) ::fchmod(folder_fd_, 0755);
  if (fd_ >= 0) ::close(fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

}  // namespace aslt::testing
