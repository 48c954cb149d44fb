#pragma once
// Where downloads are written: <cache>/asltmm/downloads (mode 0700, ours, never through a link), a folder per job
// key below it, and the file named by the job, cleaned of characters no file name should carry.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"
#include "util/safe_write.h"

namespace aslt {

// The name without '"', '*', '/', ':', '<', '>', '?', '\', '|' and NUL; "nexus-<unix seconds>.zip" when nothing
// is left, or only "." or "..".
std::string clean_download_name(std::string_view name, int64_t unix_seconds);

// The folder of one job key: a digest of the key, so that any key (a mod's path) makes one safe name.
std::string download_folder_name(std::string_view instance_key);

struct DownloadFolder {
  std::filesystem::path path;
  UniqueFd fd;
};

// Opens <cache>/asltmm/downloads/<key folder>, making what is missing. The cache folder itself may be reached
// through links (the user chose it); below it none is followed. downloads and the key folder are made 0700: one
// that belongs to another user fails, one of ours that others may enter is made 0700 again.
Result<DownloadFolder> open_download_folder(const std::filesystem::path& cache_dir, std::string_view instance_key);

// Deletes the folder of one job key with the file in it, once its job has ended.
void discard_download_folder(const std::filesystem::path& cache_dir, std::string_view instance_key);

// Deletes every job's folder: at the start of the program no job runs, and whatever is there is left from a run
// that was cut. The number of folders deleted.
size_t sweep_download_folders(const std::filesystem::path& cache_dir);

// The program's cache folder ($XDG_CACHE_HOME, else ~/.cache); nothing when no home is known.
std::optional<std::filesystem::path> download_cache_dir();

}  // namespace aslt
