#pragma once
// One mod archive fetched into the downloads folder: up to five requests with waits of 1, 2, 4 and 8 s between
// them, an interrupted transfer resumed with a range request that is checked (If-Range, Content-Range), progress
// to the page at most every 100 ms, and the job's pause and cancel flags obeyed before each request, during the
// waits, while a transfer stalls and while paused.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lib/command.h"
#include "nexus/download_registry.h"
#include "nexus/download_transport.h"

namespace aslt {

// The failure text of a download whose cancel flag was seen.
inline constexpr const char* kCancelledText = "__cancelled__";

struct DownloadFailure {
  std::string message;
  bool retryable = false;
};

// The written file's path, or the failure.
struct DownloadResult {
  std::optional<std::filesystem::path> path;
  DownloadFailure failure;
  bool ok() const { return path.has_value(); }
};

// The clocks and the sleep of one download; tests give fake ones.
struct DownloadClock {
  std::function<WallTime()> wall;                              // progress times, the fallback file name
  std::function<std::chrono::steady_clock::time_point()> steady;  // waits and the stall rule
  std::function<void(std::chrono::milliseconds)> sleep;
};
DownloadClock real_download_clock();

// What a download uses besides its arguments.
struct DownloadEnv {
  EventSink* events = nullptr;            // nexus://download-progress
  std::shared_ptr<DownloadTransport> transport;
  DownloadClock clock = real_download_clock();
  std::function<void(const std::string&)> log;  // "[nexus]" lines
  std::optional<std::filesystem::path> cache_dir;  // the downloads folder goes below it; none: no download
  ActiveDownloads* flags_registry = nullptr;       // where a download without given flags registers its own
};

// The program's: the context's event sink, libcurl, the real clocks, standard error, the user's cache folder and
// the process's registry.
DownloadEnv real_download_env(const CommandContext& ctx);

// Downloads the address into <downloads>/<key folder>/<the cleaned file name>. With flags, the caller registered
// them for the key (and removes them); without, the download registers the key's own for its duration and fails
// when another job of the key runs.
DownloadResult download_to_temp(const DownloadEnv& env, const std::string& instance_key, const std::string& url,
                                const std::string& file_name, SharedFlags flags = nullptr);

// A transfer that brings less than 1 KiB/s over 60 s of unpaused time has stalled.
inline constexpr uint64_t kStallBytes = 60 * 1024;
inline constexpr std::chrono::seconds kStallWindow{60};

// A web address inside a text loses its query (up to the next blank), so no download token reaches a log.
std::string without_url_queries(const std::string& text);

}  // namespace aslt
