#include "mods/cover.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>

#include "mods/folders.h"
#include "platform/dialogs.h"
#include "util/files.h"
#include "util/safe_write.h"
#include "util/text.h"

namespace aslt {
namespace {

const char* const kUnsupported = "不支持的图片格式";
const char* const kTooLarge = "图片超过 8 MiB";
const char* const kCopyFailed = "复制图片失败: ";
const char* const kDeleteFailed = "删除头图失败: ";

std::string cover_name(const std::string& base, std::string_view extension) {
  return base + "." + std::string(extension);
}

struct CoverRead {
  enum State { Read, Missing, TooLarge, Failed } state = Failed;
  size_t size = 0;    // bytes read, at the start of the caller's buffer
  std::string error;  // the system's text when Failed
};

CoverRead failed(std::string error) { return CoverRead{CoverRead::Failed, 0, std::move(error)}; }

// Reads a cover into the buffer, which grows as needed and is never shrunk, so that it can serve read after read
// without fresh memory. Only a regular file is read (through links; a FIFO never blocks the open), its size checked
// before a byte is read, and never more than that size. A dangling link or a missing file counts as missing.
CoverRead read_cover_file(const fs::path& path, std::string& buffer) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? CoverRead{CoverRead::Missing, 0, {}} : failed(last_errno().message());
  UniqueFd file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return failed(last_errno().message());
  if (S_ISDIR(st.st_mode)) return failed(std::make_error_code(std::errc::is_a_directory).message());
  if (!S_ISREG(st.st_mode)) return failed("not a regular file");
  if (static_cast<uint64_t>(st.st_size) > kMaxCoverBytes) return CoverRead{CoverRead::TooLarge, 0, {}};
  size_t want = static_cast<size_t>(st.st_size);
  if (buffer.size() < want) buffer.resize(want);
  size_t got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, buffer.data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(last_errno().message());
    if (n == 0) break;  // the file shrank since it was measured
    got += static_cast<size_t>(n);
  }
  return CoverRead{CoverRead::Read, got, {}};
}

// The extension of a picked file, lower-cased (ASCII); empty when it has none.
std::string picked_extension(const fs::path& picked) {
  std::string ext = picked.filename().extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return ascii_lower(ext);
}

std::string temporary_name(const std::string& final_name) {
  static std::atomic<uint64_t> counter{std::random_device{}()};
  return "." + final_name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

// Writes the bytes to a fresh file beside the cover and renames it over <name>: a link of that name is replaced,
// never written through.
Status write_cover(const fs::path& folder, const std::string& name, std::string_view bytes) {
  UniqueFd dir;
  if (auto ec = open_dir(folder, dir)) return make_error(ec.message());
  std::string tmp = temporary_name(name);
  UniqueFd file;
  if (auto ec = create_file_at(dir.get(), tmp, file)) return make_error(ec.message());
  std::error_code ec = write_all_at(file.get(), bytes.data(), bytes.size(), 0);
  if (!ec && ::fsync(file.get()) != 0) ec = last_errno();
  if (!ec && ::close(file.release()) != 0) ec = last_errno();
  if (!ec && ::renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0) ec = last_errno();
  if (ec) {
    ::unlinkat(dir.get(), tmp.c_str(), 0);
    return make_error(ec.message());
  }
  return {};
}

}  // namespace

std::optional<std::string_view> cover_media_type(std::string_view extension) {
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "webp") return "image/webp";
  if (extension == "gif") return "image/gif";
  return std::nullopt;
}

std::string cover_data_url(std::string_view media_type, std::string_view bytes) {
  std::string url = "data:" + std::string(media_type) + ";base64,";
  size_t at = url.size();
  size_t encoded = 4 * ((bytes.size() + 2) / 3);
  url.resize(at + encoded + 1);  // EVP_EncodeBlock ends its output with a NUL
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(url.data() + at), reinterpret_cast<const unsigned char*>(bytes.data()),
                  static_cast<int>(bytes.size()));
  url.resize(at + encoded);
  return url;
}

Result<CoverLocation> cover_location(const std::string& game_path, const ToggleModInfo& info) {
  // A Workshop item lies in Steam's folder, never in ours; a mods folder of the same name is another mod.
  if (info.is_workshop) return make_error(kModFolderNotFound + info.folder_name);
  if (info.is_folder) {
    std::optional<fs::path> found = find_folder_mod(game_path, info.folder_name, info.enabled);
    if (!found) return make_error(kModFolderNotFound + info.folder_name);
    return CoverLocation{*found, "cover"};
  }
  std::optional<FileModPlace> found = find_file_mod(game_path, info.files, info.folder_name, info.enabled);
  if (!found || !found->stem || !is_safe_component(*found->stem)) return make_error(kModFilesNotFound);
  return CoverLocation{found->dir, *found->stem + ".cover"};
}

void attach_cover(ModInfo& mod) {
  const fs::path& folder = mod.native_path;
  std::string base = mod.is_folder ? "cover" : mod.native_folder_name + ".cover";
  for (std::string_view ext : kCoverExtensions) {
    std::string name = cover_name(base, ext);
    // A folder mod's record lists its folder's entries: names it lacks need no look at the disk.
    if (mod.is_folder && std::find(mod.files.begin(), mod.files.end(), name) == mod.files.end()) continue;
    // One buffer for every cover a scan reads: a cover then costs no memory but its data URL.
    thread_local std::string buffer;
    CoverRead cover = read_cover_file(folder / name, buffer);
    if (cover.state == CoverRead::Missing) continue;
    if (cover.state == CoverRead::Read)
      mod.cover_image = cover_data_url(*cover_media_type(ext), std::string_view(buffer).substr(0, cover.size));
    return;  // the first cover that exists is the mod's, shown or not
  }
}

Status set_cover_from(const CoverLocation& where, const fs::path& picked) {
  std::string ext = picked_extension(picked);
  if (!cover_media_type(ext)) return make_error(kUnsupported);
  std::string bytes;
  CoverRead pick = read_cover_file(picked, bytes);
  if (pick.state == CoverRead::TooLarge) return make_error(kTooLarge);
  if (pick.state == CoverRead::Missing)
    return make_error(kCopyFailed + std::make_error_code(std::errc::no_such_file_or_directory).message());
  if (pick.state == CoverRead::Failed) return make_error(kCopyFailed + pick.error);
  bytes.resize(pick.size);
  std::string name = cover_name(where.base, ext);
  if (Status written = write_cover(where.folder, name, bytes); !written)
    return make_error(kCopyFailed + written.error());
  // Only now the other covers go, so that the new one is the mod's (failures leave them, as the scan then shows).
  for (std::string_view other : kCoverExtensions) {
    if (other == ext) continue;
    fs::path old = where.folder / cover_name(where.base, other);
    std::error_code ec;
    if (entry_exists(old)) fs::remove(old, ec);
  }
  return {};
}

Status clear_cover(const CoverLocation& where) {
  for (std::string_view ext : kCoverExtensions) {
    fs::path cover = where.folder / cover_name(where.base, ext);
    if (!entry_exists(cover)) continue;
    std::error_code ec;
    fs::remove(cover, ec);
    if (ec) return make_error(kDeleteFailed + ec.message());
  }
  return {};
}

ModResult set_mod_cover(const std::string& game_path, const ToggleModInfo& info, Dialogs* dialogs,
                        const ScanSteps& steps) {
  Result<CoverLocation> where = cover_location(game_path, info);
  if (!where) return ModResult::failure(where.error());
  std::vector<std::string> picked;
  if (dialogs) {
    FileFilter images{"Images", std::vector<std::string>(kCoverExtensions.begin(), kCoverExtensions.end())};
    picked = dialogs->pick_files("选择头图", {images}, false, StartIn::Default);
  }
  if (picked.empty()) return ModResult::failure("Cancelled");
  if (Status set = set_cover_from(*where, picked.front()); !set) return ModResult::failure(set.error());
  return ModResult::ok(scan_mods(game_path, steps));
}

ModResult clear_mod_cover(const std::string& game_path, const ToggleModInfo& info, const ScanSteps& steps) {
  Result<CoverLocation> where = cover_location(game_path, info);
  if (!where) return ModResult::failure(where.error());
  if (Status cleared = clear_cover(*where); !cleared) return ModResult::failure(cleared.error());
  return ModResult::ok(scan_mods(game_path, steps));
}

}  // namespace aslt
