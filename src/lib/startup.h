#pragma once
// The start-up decisions that need no window: which mode a command line selects, and the lines of launch.log.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "util/result.h"

namespace aslt {

enum class StartMode { App, SteamQueryUgc, SteamUnsubscribe };

struct ModeChoice {
  StartMode mode = StartMode::App;
  std::string item_id;  // for the helper modes
};

// A helper mode only for exactly three arguments (program, switch, id); anything else starts the application.
ModeChoice choose_mode(const std::vector<std::string>& args);

// Debug notation of a text: in double quotes; backslash and quote escaped; control characters as printable_text
// writes them, so that no logged text can start a new line.
std::string debug_quoted(const std::string& text);

// An argument that holds an nxm: link (any letter case) is cut before its first "?", so its download key is never
// logged.
std::string redact_link_query(const std::string& arg);

// The arguments in list notation: "[", each in debug notation (nxm: links cut before their "?"), ", " between, "]".
std::string debug_arg_list(const std::vector<std::string>& args);

// "Ok(\"…\")" or "Err(…)".
std::string debug_outcome(const Result<std::string>& outcome);

// The four lines of launch.log, each ended by a line feed.
std::string launch_log_text(int64_t unix_seconds, const Result<std::string>& exe, const Result<std::string>& cwd,
                            const std::vector<std::string>& args);

// The line reported when the shell cannot be built: "<product> error: <error>".
std::string shell_failure_line(const std::string& error);

// Appends a line to an existing file; never creates it.
void append_line_if_exists(const std::filesystem::path& file, const std::string& line);

// Tunes the allocator for the program's large, short-lived lists: a scan's reply carries every cover as a data URL
// (tens of MB) and is freed once sent. Archive work allocates and frees a compressor's buffers for every entry. By
// default freed memory goes back to the system and the next scan or entry faults every page in again (a backup of
// many small files ran three times slower than `zip`); blocks up to 16 MiB stay on the heap, and up to 64 MiB of
// freed memory is kept for reuse.
void tune_allocator();

// Creates the data folder (errors ignored) and rewrites launch.log in it; a file that cannot be written is skipped.
void write_launch_log(const std::filesystem::path& data_dir, const std::vector<std::string>& args);

}  // namespace aslt
