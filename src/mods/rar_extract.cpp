// RAR extraction through the UnRAR library. The library only decompresses: each entry's data arrives through the
// data callback and is written by us below the destination, so the library never creates a file, folder or link.
// The library runs in a copy of the process: a crafted header can crash it, and that must end only the copy.
#include <unrar/dll.hpp>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mods/archive_io.h"
#include "mods/extraction_wire.h"
#include "mods/install.h"
#include "platform/child_run.h"
#include "util/files.h"
#include "util/safe_write.h"

namespace aslt {

std::string rar_result_text(int code, RarStage stage) {
  switch (code) {
    case ERAR_SUCCESS: return "Success";
    case ERAR_END_ARCHIVE: return "Archive end";
    case ERAR_NO_MEMORY: return "Not enough memory";
    case ERAR_BAD_DATA:
      return stage == RarStage::Open     ? "Archive header damaged"
             : stage == RarStage::Header ? "File header damaged"
                                         : "File CRC error";
    case ERAR_BAD_ARCHIVE: return "Not a RAR archive";
    case ERAR_UNKNOWN_FORMAT: return stage == RarStage::Open ? "Unknown encryption" : "Unknown archive format";
    case ERAR_EOPEN: return stage == RarStage::Extract ? "Could not open next volume" : "Could not open archive";
    case ERAR_ECREATE: return "Could not create file";
    case ERAR_ECLOSE: return "Could not close file";
    case ERAR_EREAD: return "Read error";
    case ERAR_EWRITE: return "Write error";
    case ERAR_SMALL_BUF: return "Archive comment was truncated to fit to buffer";
    case ERAR_MISSING_PASSWORD: return "Password for encrypted archive not specified";
    case ERAR_EREFERENCE: return "Cannot open file source for reference record";
    case ERAR_BAD_PASSWORD: return "Wrong password was specified";
    default: return "Unknown error";
  }
}

namespace {

// Where the data callback writes the entry being extracted.
struct RarSink {
  int fd = -1;
  int64_t offset = 0;
  bool write_failed = false;
};

int CALLBACK rar_callback(UINT msg, LPARAM user_data, LPARAM p1, LPARAM p2) {
  auto* sink = reinterpret_cast<RarSink*>(user_data);
  switch (msg) {
    case UCM_CHANGEVOLUME:
    case UCM_CHANGEVOLUMEW:
      // Asked for a volume that is not there: stop. Told that the next one was found: go on.
      return p2 == RAR_VOL_ASK ? -1 : 0;
    case UCM_NEEDPASSWORD:
    case UCM_NEEDPASSWORDW:
      return -1;  // no password is ever supplied
    case UCM_PROCESSDATA: {
      if (sink->fd < 0) return 1;
      auto size = static_cast<size_t>(p2);
      if (write_all_at(sink->fd, reinterpret_cast<const void*>(p1), size, sink->offset)) {
        sink->write_failed = true;
        return -1;
      }
      sink->offset += static_cast<int64_t>(size);
      return 1;
    }
    default:
      return 0;
  }
}

struct RarHandle {
  HANDLE handle = nullptr;
  ~RarHandle() {
    if (handle) RARCloseArchive(handle);
  }
};

constexpr unsigned kHostUnix = 3;
constexpr unsigned kFileTypeMask = 0170000;
constexpr unsigned kSymlinkType = 0120000;
constexpr unsigned kRegularType = 0100000;
constexpr unsigned kRedirHardLink = 4;  // a hard link to a file earlier in the archive
constexpr unsigned kRedirFileCopy = 5;  // a file stored as a reference to an identical file earlier in the archive

// What an entry is apart from its name. A hard link and a file reference are files whose content is an earlier
// file's; other redirections are symbolic links and junctions, and Unix hosts also mark links and devices by type.
EntryKind rar_entry_kind(const RARHeaderDataEx& h) {
  EntryKind kind;
  if (h.RedirType == kRedirHardLink || h.RedirType == kRedirFileCopy) {
    kind.is_file = !(h.Flags & RHDF_DIRECTORY);
    return kind;
  }
  if (h.RedirType != 0) {
    kind.is_link = true;
    return kind;
  }
  if (h.Flags & RHDF_DIRECTORY) {
    kind.is_dir = true;
    return kind;
  }
  if (h.HostOS == kHostUnix) {
    unsigned type = h.FileAttr & kFileTypeMask;
    kind.is_link = type == kSymlinkType;
    if (type != 0 && type != kRegularType) return kind;
  }
  kind.is_file = true;
  return kind;
}

// The file this extraction wrote last under the path (a redirection's target, as the archive names it).
std::optional<size_t> earlier_file(const ExtractedTree& tree, const std::string& target) {
  auto from = safe_entry_parts(target);
  if (!from || from->empty()) return std::nullopt;
  // Redirections are few, so they are looked up from the end.
  std::string wanted_path = join_parts(*from);
  for (size_t n = tree.files.size(); n > 0; --n)
    if (tree.files[n - 1] == wanted_path) return n - 1;
  return std::nullopt;
}

Error entry_error(int code) { return make_error("解压 RAR 条目失败: " + rar_result_text(code, RarStage::Extract)); }

// Writes <dir>/<to> as a copy of the regular file <dir>/<from>, which this extraction wrote before.
Status write_reference_copy(int dir, const std::string& from, const std::string& to) {
  int fd = ::openat(dir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return entry_error(ERAR_EREFERENCE);
  UniqueFd source(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return entry_error(ERAR_EREFERENCE);
  UniqueFd file;
  if (create_file_at(dir, to, file)) return entry_error(ERAR_ECREATE);
  if (copy_fd_content(source.get(), file.get())) return entry_error(ERAR_EWRITE);
  return {};
}

// In the copy of the process, with the caller's locale scope.
Result<ExtractedTree> extract_rar_here(const fs::path& archive, const fs::path& dest) {
  UniqueFd base;
  if (auto ec = open_dir(dest, base)) return make_error(ec.message());

  RarSink sink;
  ExtractedTree tree;
  std::string arc_name = archive.string();
  RAROpenArchiveDataEx open_data{};
  open_data.ArcName = arc_name.data();
  open_data.OpenMode = RAR_OM_EXTRACT;
  open_data.Callback = rar_callback;
  open_data.UserData = reinterpret_cast<LPARAM>(&sink);
  RarHandle rar;
  rar.handle = RAROpenArchiveEx(&open_data);
  if (rar.handle == nullptr || open_data.OpenResult != ERAR_SUCCESS) {
    int code = open_data.OpenResult != ERAR_SUCCESS ? static_cast<int>(open_data.OpenResult) : ERAR_EOPEN;
    return make_error("无法打开 RAR 压缩包: " + rar_result_text(code, RarStage::Open) +
                      "\n\n该文件可能已损坏或受密码保护。");
  }
  // A later volume begins inside a file of the volume before it: read alone, it fails on that file's checksum.
  if ((open_data.Flags & ROADF_VOLUME) && !(open_data.Flags & ROADF_FIRSTVOLUME))
    return make_error("RAR 分卷压缩包须从第一卷安装: " + path_text(archive.filename()) +
                      "\n\n这是分卷压缩包的后续卷，旁边找不到它的第一卷。请把所有分卷放在同一文件夹中，从第一卷（如 "
                      ".part1.rar）安装，或把所有分卷一同拖入。");

  // Cleared once: the header is large, and the library fills every field it reports.
  auto header_storage = std::make_unique<RARHeaderDataEx>();
  RARHeaderDataEx& header = *header_storage;
  std::memset(&header, 0, sizeof header);
  std::vector<wchar_t> redir_name(4096);
  for (;;) {
    header.CmtBuf = nullptr;
    header.CmtBufSize = 0;
    redir_name[0] = 0;
    header.RedirName = redir_name.data();
    header.RedirNameSize = static_cast<unsigned>(redir_name.size());
    int r = RARReadHeaderEx(rar.handle, &header);
    if (r == ERAR_END_ARCHIVE) return tree;
    if (r != ERAR_SUCCESS) return make_error("读取 RAR 头部失败: " + rar_result_text(r, RarStage::Header));

    std::string name = header.FileNameW[0] ? wide_to_utf8(header.FileNameW) : lossy_utf8(header.FileName);
    auto parts = safe_entry_parts(name);
    EntryKind kind = rar_entry_kind(header);
    bool safe_name = parts && !parts->empty();
    note_skipped(kind, parts.has_value(), tree.skipped);
    if (safe_name && kind.is_file && header.RedirType != 0) {
      // The library would write the file from the earlier one itself; that one lies in our folder, so the copy is
      // made here. A file reference without its file cannot be written; a hard link without it is left out.
      redir_name.back() = 0;
      std::optional<size_t> source = earlier_file(tree, wide_to_utf8(redir_name.data()));
      if (source) {
        std::string from_stored = ExtractedTree::stored_name(*source);
        if (auto st = write_reference_copy(base.get(), from_stored, tree.add_file(*parts)); !st) return st;
      } else if (header.RedirType == kRedirFileCopy) {
        return entry_error(ERAR_EREFERENCE);
      } else {
        ++tree.skipped.hard_links;
      }
      r = RARProcessFile(rar.handle, RAR_SKIP, nullptr, nullptr);
      if (r != ERAR_SUCCESS) return entry_error(r);
      continue;
    }
    if (!safe_name || !kind.is_file) {
      if (safe_name && kind.is_dir) tree.folders.push_back(join_parts(*parts));
      r = RARProcessFile(rar.handle, RAR_SKIP, nullptr, nullptr);
      if (r != ERAR_SUCCESS) return entry_error(r);
      continue;
    }

    UniqueFd file;
    if (create_file_at(base.get(), tree.add_file(*parts), file)) return entry_error(ERAR_ECREATE);
    sink.fd = file.get();
    sink.offset = 0;
    sink.write_failed = false;
    // Testing decompresses and checks the entry, handing its data to the callback, without writing a file.
    r = RARProcessFile(rar.handle, RAR_TEST, nullptr, nullptr);
    sink.fd = -1;
    if (sink.write_failed) return entry_error(ERAR_EWRITE);
    if (r != ERAR_SUCCESS) return entry_error(r);
  }
}

}  // namespace

Result<ExtractedTree> extract_rar(const fs::path& archive, const fs::path& dest) {
  // Made before the fork: the copy then needs no locale of its own (a lock that another thread held at the fork
  // would stay held in the copy).
  Utf8LocaleScope utf8;
  // The paths of a whole archive's entries, with room to spare.
  constexpr size_t kMaxOutcomeBytes = 256u << 20;
  ChildRun run = run_in_child([&] { return encode_extraction(extract_rar_here(archive, dest)); }, kMaxOutcomeBytes);
  switch (run.end) {
    case ChildRun::End::Finished:
      if (auto outcome = decode_extraction(run.output)) return std::move(*outcome);
      return make_error("解压 RAR 失败: 解压进程的结果不完整");
    case ChildRun::End::Crashed:
      return make_error("解压 RAR 失败: RAR 解压库读取该文件时崩溃（信号 " + std::to_string(run.signal) +
                        "）\n\n该文件可能已损坏。");
    case ChildRun::End::Failed: break;
  }
  return make_error("解压 RAR 失败: 解压进程异常结束: " + run.error);
}

}  // namespace aslt
