/*
 * Makes, opens and deletes the per-job download folders under the cache folder.
 * open_download_folder walks cache, then asltmm, then downloads, then a digest of the key, one
 * level at a time through directory descriptors via open_child_dir. This way no link below the
 * cache folder is followed, and the two lowest levels are checked to belong to the effective user
 * and are tightened to 0700. discard_download_folder and sweep_download_folders remove by path,
 * and only after checking that asltmm and downloads are real folders rather than links.
 * clean_download_name strips characters a file name should not carry.
 */
#include "nexus/download_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "config/paths.h"
#include "nexus/file_digest.h"

namespace aslt {
namespace {

// Opens (making it when missing) the folder <dir>/<name> without following a link; with `private_to_user`, it must
// be ours and is kept 0700.
Result<UniqueFd> open_child_dir(int dir, const char* name, bool private_to_user, const std::filesystem::path& shown) {
  // An existing folder is accepted; mkdirat's mode is also reduced by the umask, and for private
  // folders the check below corrects the bits.
  if (::mkdirat(dir, name, 0700) != 0 && errno != EEXIST) return make_error(shown.string() + ": " + std::strerror(errno));
  // O_NOFOLLOW makes a link at this name fail to open instead of being entered.
  UniqueFd fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return make_error(shown.string() + ": " + std::strerror(errno));
  if (!private_to_user) return fd;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return make_error(shown.string() + ": " + std::strerror(errno));
  if (st.st_uid != ::geteuid()) return make_error(shown.string() + ": belongs to another user");
  // Only group or other bits trigger a change: 0755 becomes 0700, while 0700 is left alone.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
    return make_error(shown.string() + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

std::string clean_download_name(std::string_view name, int64_t unix_seconds) {
  std::string out;
  for (char c : name)
    if (c != '\0' && std::strchr("\"*/:<>?\\|", c) == nullptr) out.push_back(c);
  // "." and ".." would name a folder rather than a file, so they get the fallback name too.
  if (out.empty() || out == "." || out == "..") return "nexus-" + std::to_string(unix_seconds) + ".zip";
  return out;
}

// A hex digest, so any key maps to a fixed-length name with no separators in it.
std::string download_folder_name(std::string_view instance_key) { return md5_hex(instance_key); }

Result<DownloadFolder> open_download_folder(const std::filesystem::path& cache_dir, std::string_view instance_key) {
  std::error_code ec;
  // The cache folder itself is made with ordinary path calls, which follow links.
  std::filesystem::create_directories(cache_dir, ec);
  if (ec) return make_error(cache_dir.string() + ": " + ec.message());
  UniqueFd cache;
  if (std::error_code e = open_dir(cache_dir, cache)) return make_error(cache_dir.string() + ": " + e.message());
  // The web view keeps its own cache in asltmm (0755); only downloads and below are private.
  Result<UniqueFd> app = open_child_dir(cache.get(), "asltmm", false, cache_dir / "asltmm");
  if (!app.ok()) return app;
  const std::filesystem::path downloads_path = cache_dir / "asltmm" / "downloads";
  Result<UniqueFd> downloads = open_child_dir(app->get(), "downloads", true, downloads_path);
  if (!downloads.ok()) return downloads;
  const std::string folder = download_folder_name(instance_key);
  Result<UniqueFd> job = open_child_dir(downloads->get(), folder.c_str(), true, downloads_path / folder);
  if (!job.ok()) return job;
  return DownloadFolder{downloads_path / folder, std::move(*job)};
}

namespace {

// <cache>/asltmm/downloads when it is a real folder (no link on the way from the cache folder).
std::optional<std::filesystem::path> downloads_folder(const std::filesystem::path& cache_dir) {
  std::error_code ec;
  std::filesystem::path app = cache_dir / "asltmm";
  std::filesystem::path downloads = app / "downloads";
  // symlink_status does not follow a final link, so a link at either name counts as not a folder,
  // and nothing is removed.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(app, ec)) ||
      !std::filesystem::is_directory(std::filesystem::symlink_status(downloads, ec)))
    return std::nullopt;
  return downloads;
}

}  // namespace

void discard_download_folder(const std::filesystem::path& cache_dir, std::string_view instance_key) {
  std::optional<std::filesystem::path> downloads = downloads_folder(cache_dir);
  if (!downloads) return;
  std::error_code ec;
  std::filesystem::remove_all(*downloads / download_folder_name(instance_key), ec);
}

size_t sweep_download_folders(const std::filesystem::path& cache_dir) {
  std::optional<std::filesystem::path> downloads = downloads_folder(cache_dir);
  if (!downloads) return 0;
  size_t removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(*downloads, ec)) {
    std::error_code rec;
    // A folder is counted only when something was removed and no error was reported.
    if (std::filesystem::remove_all(entry.path(), rec) > 0 && !rec) ++removed;
  }
  return removed;
}

std::optional<std::filesystem::path> download_cache_dir() { return user_cache_dir(); }

}  // namespace aslt
