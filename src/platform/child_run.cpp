#include "platform/child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace aslt {
namespace {

ChildRun failed(std::string why) {
  ChildRun run;
  run.error = std::move(why);
  return run;
}

// The copy's exit codes besides 0, told apart from a sanitizer's own report (which leaves with 1).
constexpr int kWriteFailed = 2;
constexpr int kThrew = 3;

[[noreturn]] void run_copy(const std::function<std::string()>& body, int out) {
  // The copy must not outlive the program that waits for it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A fault ends the copy by its own signal, with no handler (a sanitizer's included) writing a report first: the
  // caller tells the crash by that signal.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
  std::string bytes;
  try {
    bytes = body();
  } catch (...) {
    ::_exit(kThrew);
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(out, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(kWriteFailed);
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::_exit(0);
}

}  // namespace

ChildRun run_in_child(const std::function<std::string()>& body, size_t max_output) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return failed(std::strerror(errno));
  pid_t pid = ::fork();
  if (pid < 0) {
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return failed(std::strerror(err));
  }
  if (pid == 0) {
    ::close(fds[0]);
    run_copy(body, fds[1]);
  }
  ::close(fds[1]);

  std::string output;
  bool too_long = false;
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output.size() + static_cast<size_t>(n) > max_output) {
      too_long = true;
      ::kill(pid, SIGKILL);
      break;
    }
    output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (too_long) return failed("output over " + std::to_string(max_output) + " bytes");
  if (WIFSIGNALED(status)) {
    ChildRun run;
    run.end = ChildRun::End::Crashed;
    run.signal = WTERMSIG(status);
    return run;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return failed("exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  ChildRun run;
  run.end = ChildRun::End::Finished;
  run.output = std::move(output);
  return run;
}

}  // namespace aslt
