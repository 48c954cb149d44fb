/*
 * Start-up helpers that need no window. choose_mode reads the command line. The launch.log writer
 * builds its text from the executable path, the working folder and the arguments, each in quoted
 * debug notation with nxm: queries cut off. The file writes use raw descriptors and ignore write
 * failures.
 */
#include "lib/startup.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "lib/version.h"
#include "util/files.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {

ModeChoice choose_mode(const std::vector<std::string>& args) {
  // Exactly three arguments with a known switch pick a helper mode. "prog --steam-query-ugc 123"
  // gives SteamQueryUgc with id "123", while a fourth argument falls back to the application.
  if (args.size() == 3) {
    if (args[1] == "--steam-unsubscribe") return {StartMode::SteamUnsubscribe, args[2]};
    if (args[1] == "--steam-query-ugc") return {StartMode::SteamQueryUgc, args[2]};
  }
  return {};
}

std::string debug_quoted(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    // Escaping comes before printable_text, so the escapes that printable_text writes for control
    // characters are not doubled.
    if (c == '\\' || c == '"') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return "\"" + printable_text(escaped) + "\"";
}

std::string redact_link_query(const std::string& arg) {
  // Looks for "nxm:" anywhere in the lower-cased argument, so a link inside a longer argument is
  // also cut at the first "?".
  if (ascii_lower(arg).find("nxm:") == std::string::npos) return arg;
  auto q = arg.find('?');
  return q == std::string::npos ? arg : arg.substr(0, q);
}

std::string debug_outcome(const Result<std::string>& outcome) {
  if (outcome.ok()) return "Ok(" + debug_quoted(outcome.value()) + ")";
  return "Err(" + outcome.error() + ")";
}

std::string launch_log_text(int64_t unix_seconds, const Result<std::string>& exe, const Result<std::string>& cwd,
                            const std::vector<std::string>& args) {
  // A negative clock reading is written as 0.
  std::string out = "[" + std::to_string(unix_seconds < 0 ? 0 : unix_seconds) + "] App starting...\n";
  out += "  exe: " + debug_outcome(exe) + "\n";
  out += "  cwd: " + debug_outcome(cwd) + "\n";
  out += "  args: " + debug_arg_list(args) + "\n";
  return out;
}

std::string debug_arg_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += debug_quoted(lossy_utf8(redact_link_query(args[i])));
  }
  return out + "]";
}

std::string shell_failure_line(const std::string& error) {
  return std::string(version::kProductName) + " error: " + error;
}

void append_line_if_exists(const std::filesystem::path& file, const std::string& line) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);  // no O_CREAT: never creates the file
  if (fd < 0) return;
  std::string text = line + "\n";
  ssize_t n = ::write(fd, text.data(), text.size());
  (void)n;  // a log line that cannot be written is dropped
  ::close(fd);
}

namespace {

std::string os_error_debug(int err) {
  // Shapes an errno as, for example, "Os { code: 2, message: \"No such file or directory\" }".
  return "Os { code: " + std::to_string(err) + ", message: " + debug_quoted(std::strerror(err)) + " }";
}

Result<std::string> current_exe() {
  std::error_code ec;
  // On Linux the /proc/self/exe link names the running executable.
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error(os_error_debug(ec.value()));
  return path_text(p);
}

Result<std::string> current_dir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  if (ec) return make_error(os_error_debug(ec.value()));
  return path_text(p);
}

}  // namespace

void write_launch_log(const std::filesystem::path& data_dir, const std::vector<std::string>& args) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  int fd = ::open((data_dir / "launch.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  std::string text = launch_log_text(now.count(), current_exe(), current_dir(), args);
  // Each line is written on its own; a failed write does not stop the next.
  size_t start = 0;
  while (start < text.size()) {
    // The text ends with a line feed, so from any start before the end find always finds one, and
    // end - start spans one line including its feed.
    size_t end = text.find('\n', start) + 1;
    ssize_t n = ::write(fd, text.data() + start, end - start);
    (void)n;  // the next line is still tried
    start = end;
  }
  ::close(fd);
}

void tune_allocator() {
  // Sizes are in bytes. Setting these thresholds explicitly also turns off glibc's dynamic
  // adjustment of the mmap threshold.
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

}  // namespace aslt
