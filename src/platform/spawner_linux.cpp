#include "platform/spawner_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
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

Error system_error(int err) { return make_error(std::strerror(err)); }

// The started program through its pidfd: readable once the process has ended.
class PidfdProgram : public StartedProgram {
 public:
  explicit PidfdProgram(int fd) : fd_(fd) {}
  ~PidfdProgram() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool has_ended() override {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
  }

 private:
  int fd_;
};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    (void)::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

// Reads exactly `size` bytes unless the pipe closes first; the count read.
size_t read_full(int fd, void* into, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, static_cast<char*>(into) + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Moves a descriptor above the standard streams, so that putting /dev/null on 0, 1 and 2 cannot overwrite it.
int above_streams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

}  // namespace

Result<std::shared_ptr<StartedProgram>> ForkSpawner::start_detached(const std::filesystem::path& program,
                                                                    const std::vector<std::string>& args,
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

  // err: the errno of a failure before exec; pid: the program's pid from the intermediate child, which then waits
  // on hold until its end of `hold` closes, so that the pid names the program while the pidfd is opened.
  int fds[7] = {-1, -1, -1, -1, -1, -1, -1};
  int& null_fd = fds[0];
  int* err_pipe = fds + 1;
  int* pid_pipe = fds + 3;
  int* hold_pipe = fds + 5;
  auto close_all = [&] {
    for (int& fd : fds)
      if (fd >= 0) ::close(fd), fd = -1;
  };
  null_fd = above_streams(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_fd < 0) return system_error(errno);
  for (int* p : {err_pipe, pid_pipe, hold_pipe}) {
    if (::pipe2(p, O_CLOEXEC) != 0) {
      int err = errno;
      close_all();
      return system_error(err);
    }
    p[0] = above_streams(p[0]);
    p[1] = above_streams(p[1]);
    if (p[0] < 0 || p[1] < 0) {
      int err = errno;
      close_all();
      return system_error(err);
    }
  }

  pid_t middle = ::fork();
  if (middle == 0) {
    ::setsid();
    ::close(hold_pipe[1]);
    ::close(pid_pipe[0]);
    pid_t game = ::fork();
    if (game < 0) {
      report_errno(err_pipe[1], errno);
      ::_exit(1);
    }
    if (game > 0) {
      (void)!::write(pid_pipe[1], &game, sizeof game);
      char byte;
      while (::read(hold_pipe[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    run_program(program_text.c_str(), argv.data(), cwd_text.c_str(), null_fd, err_pipe[1], max_fd);
  }
  int fork_err = errno;
  for (int* fd : {&err_pipe[1], &pid_pipe[1], &hold_pipe[0], &null_fd}) ::close(*fd), *fd = -1;
  if (middle < 0) {
    close_all();
    return system_error(fork_err);
  }
  pid_t game = -1;
  int pidfd = -1;
  if (read_full(pid_pipe[0], &game, sizeof game) == sizeof game && game > 0) pidfd = open_pidfd(game);
  auto followed = std::make_shared<PidfdProgram>(pidfd);
  ::close(hold_pipe[1]), hold_pipe[1] = -1;
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes at the program's exec (close-on-exec) or carries the errno of what failed before it.
  int child_err = 0;
  size_t got = read_full(err_pipe[0], &child_err, sizeof child_err);
  close_all();
  if (got == sizeof child_err) return system_error(child_err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return system_error(ECHILD);
  return std::shared_ptr<StartedProgram>(std::move(followed));
}

}  // namespace aslt
