#include "platform/spawner_linux.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace aslt {
namespace {

// Everything below runs between fork and exec, so it uses only async-signal-safe calls and no memory allocation.

void report_errno(int fd, int err) {
  const char* p = reinterpret_cast<const char*>(&err);
  size_t left = sizeof err;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Leaves only 0, 1 and 2 open across exec; `keep` (close-on-exec itself) stays until then to report a failure.
void close_inherited(int keep, int max_fd) {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd = 3; fd < max_fd; ++fd)
    if (fd != keep) ::close(fd);
}

void reset_signals() {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void run_program(const char* program, char* const* argv, const char* cwd, int null_fd, int err_fd,
                              int max_fd) {
  reset_signals();
  if (::chdir(cwd) != 0) {
    report_errno(err_fd, errno);
    ::_exit(127);
  }
  for (int target = 0; target < 3; ++target) {
    if (::dup2(null_fd, target) < 0) {
      report_errno(err_fd, errno);
      ::_exit(127);
    }
  }
  close_inherited(err_fd, max_fd);
  ::execve(program, argv, environ);
  report_errno(err_fd, errno);
  ::_exit(127);
}

int descriptor_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY || r.rlim_cur > (1u << 20)) return 1 << 20;
  return static_cast<int>(r.rlim_cur);
}

Status system_error(int err) { return make_error(std::strerror(err)); }

// Moves a descriptor above the standard streams, so that putting /dev/null on 0, 1 and 2 cannot overwrite it.
int above_streams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace

Status ForkSpawner::start_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& cwd) {
  if (!program.is_absolute()) return system_error(EINVAL);
  // Everything the children need is built before the fork.
  std::vector<std::string> argv_text;
  argv_text.push_back(program.string());
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string program_text = program.string(), cwd_text = cwd.empty() ? std::string(".") : cwd.string();
  int max_fd = descriptor_limit();

  int null_fd = above_streams(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_fd < 0) return system_error(errno);
  int pipe_fd[2];
  if (::pipe2(pipe_fd, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(null_fd);
    return system_error(err);
  }
  pipe_fd[0] = above_streams(pipe_fd[0]);
  pipe_fd[1] = above_streams(pipe_fd[1]);
  if (pipe_fd[0] < 0 || pipe_fd[1] < 0) {
    int err = errno;
    for (int fd : {null_fd, pipe_fd[0], pipe_fd[1]})
      if (fd >= 0) ::close(fd);
    return system_error(err);
  }

  pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    pid_t game = ::fork();
    if (game < 0) {
      report_errno(pipe_fd[1], errno);
      ::_exit(1);
    }
    if (game > 0) ::_exit(0);
    run_program(program_text.c_str(), argv.data(), cwd_text.c_str(), null_fd, pipe_fd[1], max_fd);
  }
  int fork_err = errno;
  ::close(pipe_fd[1]);
  ::close(null_fd);
  if (middle < 0) {
    ::close(pipe_fd[0]);
    return system_error(fork_err);
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes at the program's exec (close-on-exec) or carries the errno of what failed before it.
  int child_err = 0;
  size_t got = 0;
  while (got < sizeof child_err) {
    ssize_t n = ::read(pipe_fd[0], reinterpret_cast<char*>(&child_err) + got, sizeof child_err - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(pipe_fd[0]);
  if (got == sizeof child_err) return system_error(child_err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return system_error(ECHILD);
  return {};
}

}  // namespace aslt
