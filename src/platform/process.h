#pragma once
// Running a program: an argument vector (never a shell), both outputs drained together, an optional time limit.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace aslt {

struct ProcessSpec {
  std::vector<std::string> argv{};  // argv[0] is looked up on PATH when it has no "/"
  // Changes to the inherited environment: a value sets the variable, nothing removes it.
  std::map<std::string, std::optional<std::string>> env_changes{};
  std::filesystem::path cwd{};  // empty: the current folder
  int timeout_ms = -1;        // killed after this long; -1 waits without limit
  bool capture_output = true;  // otherwise both outputs go to /dev/null
  size_t max_output_bytes = SIZE_MAX;  // of each output, the rest is read and dropped
};

struct ProcessResult {
  bool started = false;
  std::string start_error;  // the system's reason when it could not be started
  std::optional<int> exit_code;  // nothing when it was ended by a signal (a time-out included)
  bool timed_out = false;
  std::string out, err;
  double seconds = 0;
  long peak_rss_kb = 0;
};

ProcessResult run_process(const ProcessSpec& spec);

// Starts a program without waiting for it (capture_output and timeout_ms are not used): its outputs go to the files
// named, created or truncated, or to /dev/null for an empty name. Returns its pid; the caller reaps it.
std::optional<int> spawn_process(const ProcessSpec& spec, const std::filesystem::path& out_file = {},
                                 const std::filesystem::path& err_file = {});

}  // namespace aslt
