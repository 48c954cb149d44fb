#pragma once
// Writing ZIP archives, one streaming writer for every archive the program makes (mods backups, save exports).
//
// Every entry is Deflate-compressed at the default level (folders are stored), dated 1980-01-01 00:00:00, the
// earliest ZIP date, in every time zone, carries a Unix mode (0644 or 0755 unless the file's own is kept) and a
// UTF-8 name; ZIP64 headers appear only
// where a size or an offset needs them (4 GiB and more). The archive is written to a temporary file beside its
// target and renamed into place once complete: a failure leaves no half archive and keeps a file already there.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

struct archive;

namespace aslt {

namespace fs = std::filesystem;

class ZipFileWriter {
 public:
  // Starts an archive for `target`. A link at the target is followed: the archive then replaces the link's target.
  // The error is the system's.
  static Result<std::unique_ptr<ZipFileWriter>> create(const fs::path& target);
  // An archive that was not committed is removed.
  ~ZipFileWriter();
  ZipFileWriter(const ZipFileWriter&) = delete;
  ZipFileWriter& operator=(const ZipFileWriter&) = delete;

  // A folder entry; "/" is appended to the name when it does not end in one.
  Status add_folder(const std::string& name);
  // A file entry with the content read from fd (a regular file, at its start) until its end, in pieces, with the
  // permission bits given. `size` is the file's size as its status gave it.
  Status add_stream(const std::string& name, int fd, uint64_t size, uint32_t permissions);
  // A file entry with the bytes given, mode 0644.
  Status add_bytes(const std::string& name, std::string_view bytes);

  // Whether the file (device and inode) is this archive: its temporary file or the file it is going to replace.
  bool is_own_file(uint64_t device, uint64_t inode) const;

  // Writes the central directory, flushes the file and renames it onto the target. With replace false, a target
  // that exists by then is kept and the commit fails with the system's text for EEXIST.
  Status commit(bool replace = true);

  // Where the archive goes (after a link was followed), and where it is written until the commit.
  const fs::path& target() const { return target_; }
  const fs::path& temp_path() const { return temp_; }

 private:
  ZipFileWriter() = default;
  Status write_header(const std::string& name, bool folder, uint64_t size, uint32_t permissions);
  Status fail_text() const;

  fs::path target_, temp_;
  int fd_ = -1;
  struct archive* archive_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  bool committed_ = false;
  uint64_t temp_dev_ = 0, temp_ino_ = 0;
  bool had_target_ = false;
  uint64_t target_dev_ = 0, target_ino_ = 0;
};

struct ZipTreeOptions {
  char separator = '/';  // between the components of an entry name
  // Each file keeps its own permission bits (0600 stays 0600); otherwise files are 0755 when executable, else 0644.
  bool keep_permissions = false;
  // Called for a folder that exists but cannot be listed; an error it returns ends the walk. When unset, such a
  // folder adds nothing.
  std::function<Status(const fs::path& folder, const std::string& error)> on_unlistable;
  // Entries (files and folders, by their own name) left out with everything below them; when unset, none.
  std::function<bool(std::string_view name)> skip;
};

// Adds every folder and regular file below `folder`, depth first in listing order, a folder's entry before its
// content, named by the path relative to `base` (lossy UTF-8 components joined by the separator; folders end in
// "/"); `folder` itself gets no entry. Links are never followed and, like FIFOs, devices and the archive itself,
// never added. A folder or file that is gone by the time the walk reaches it adds nothing. A file that cannot be
// opened fails with the system's text, a write with the writer's. Two names of one folder that differ only in bytes
// that are not UTF-8 would become one entry name: the walk fails instead, with
// "有两个名称只在不是 UTF-8 的字节上不同，压缩包里无法区分: <path>".
Status zip_add_tree(ZipFileWriter& zip, const fs::path& base, const fs::path& folder, const ZipTreeOptions& options);

}  // namespace aslt
