#include "platform/process_list_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace aslt {
namespace {

// argv[0] longer than this is not looked at further; no program name comes near it.
constexpr size_t kMaxCmdline = 64 * 1024;

// Reads up to `max` bytes of a /proc file below the root; stops early at a NUL when `stop_at_nul` is set.
// False when the file cannot be opened or read (the process has gone).
bool read_proc_file(int root_fd, const std::string& rel, size_t max, bool stop_at_nul, std::string& out) {
  out.clear();
  int fd = ::openat(root_fd, rel.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buf[4096];
  bool ok = true;
  while (out.size() < max) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (stop_at_nul && std::memchr(buf, '\0', static_cast<size_t>(n))) break;
  }
  ::close(fd);
  return ok;
}

bool all_digits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// Whether some thread of the process has not ended. The first thread's state stands for the process in
// /proc/<pid>/stat, and it reads "zombie" once that thread has exited even while others still run; the threads'
// own states are in /proc/<pid>/task/<tid>/stat.
bool any_thread_alive(int root_fd, const std::string& pid) {
  int task_fd = ::openat(root_fd, (pid + "/task").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (task_fd < 0) return false;
  DIR* tasks = ::fdopendir(task_fd);
  if (!tasks) {
    ::close(task_fd);
    return false;
  }
  bool alive = false;
  std::string stat;
  while (!alive) {
    dirent* e = ::readdir(tasks);
    if (!e) break;
    if (!all_digits(e->d_name)) continue;
    if (read_proc_file(::dirfd(tasks), std::string(e->d_name) + "/stat", 4096, false, stat)) {
      char state = stat_state(stat);
      alive = state != 0 && !is_ended_state(state);
    }
  }
  ::closedir(tasks);
  return alive;
}

}  // namespace

char stat_state(std::string_view stat) {
  size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return 0;
  for (size_t i = close + 1; i < stat.size(); ++i)
    if (stat[i] != ' ') return stat[i];
  return 0;
}

bool is_ended_state(char state) { return state == 'Z' || state == 'X'; }

std::string_view argv0_base_name(std::string_view cmdline) {
  std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));
  size_t sep = argv0.find_last_of("/\\");
  return sep == std::string_view::npos ? argv0 : argv0.substr(sep + 1);
}

ProcProcessList::ProcProcessList(std::filesystem::path proc_root) : root_(std::move(proc_root)) {}

bool ProcProcessList::any_named(std::string_view fragment) {
  // Names are compared as bytes: turning them into text first (invalid bytes replaced) cannot make or break a
  // match of a well-formed fragment.
  DIR* dir = ::opendir(root_.c_str());
  if (!dir) return false;
  int root_fd = ::dirfd(dir);
  bool found = false;
  std::string comm, cmdline, stat;
  while (!found) {
    errno = 0;
    dirent* e = ::readdir(dir);
    if (!e) break;
    if (!all_digits(e->d_name)) continue;
    std::string pid = e->d_name;
    bool named = false;
    if (read_proc_file(root_fd, pid + "/comm", 256, false, comm)) {
      if (!comm.empty() && comm.back() == '\n') comm.pop_back();
      named = comm.find(fragment) != std::string::npos;
    }
    if (!named && read_proc_file(root_fd, pid + "/cmdline", kMaxCmdline, true, cmdline))
      named = argv0_base_name(cmdline).find(fragment) != std::string_view::npos;
    // Only a candidate costs the state check; an entry that vanished meanwhile does not count.
    if (named && read_proc_file(root_fd, pid + "/stat", 4096, false, stat))
      found = !is_ended_state(stat_state(stat)) || any_thread_alive(root_fd, pid);
  }
  ::closedir(dir);
  return found;
}

}  // namespace aslt
