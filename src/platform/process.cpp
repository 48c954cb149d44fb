/*
 * Starts child programs with posix_spawnp from an argument vector and an edited copy of the
 * environment. spawn_process leaves the child running with its outputs in files. run_process reads
 * both output pipes with poll until they close or the time limit passes, kills the child on
 * time-out, reaps it and fills a ProcessResult. Both go through spawn_with, whose callback adds
 * the output redirections after standard input is tied to /dev/null.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

extern char** environ;

namespace aslt {
namespace {

// With DEBUG=1 and LANG=x inherited and changes {DEBUG: nothing, LANG: "C"}, DEBUG is gone and
// LANG=C is appended after the other entries.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    if (!changes.count(kv.substr(0, kv.find('=')))) out.push_back(std::move(kv));
  }
  for (const auto& [k, v] : changes)
    if (v) out.push_back(k + "=" + *v);
  return out;
}

// The pointers aim into v's strings, so v must outlive them and stay unchanged; the trailing null
// ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts the program with standard input from /dev/null; `outputs` sets where standard output and error go.
// Returns the pid, or -1 when it could not be started (with the reason in `error`, when asked for).
pid_t spawn_with(const ProcessSpec& spec, const std::function<void(posix_spawn_file_actions_t&)>& outputs,
                 int* error = nullptr) {
  if (spec.argv.empty()) {
    if (error) *error = ENOENT;
    return -1;
  }
  std::vector<std::string> argv = spec.argv, env = environment_with(spec.env_changes);
  auto a = pointers(argv), e = pointers(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  outputs(fa);
  // File actions run in order, so output files with relative names are opened from the parent's
  // folder before this change of folder.
  if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, spec.cwd.c_str());
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data());
  if (rc != 0) {
    pid = -1;
    if (error) *error = rc;
  }
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

void output_to(posix_spawn_file_actions_t& fa, int fd, const std::filesystem::path& file) {
  if (file.empty()) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", O_WRONLY, 0);
  else posix_spawn_file_actions_addopen(&fa, fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

}  // namespace

std::optional<int> spawn_process(const ProcessSpec& spec, const std::filesystem::path& out_file,
                                 const std::filesystem::path& err_file) {
  pid_t pid = spawn_with(spec, [&](posix_spawn_file_actions_t& fa) {
    output_to(fa, 1, out_file);
    output_to(fa, 2, err_file);
  });
  if (pid < 0) return std::nullopt;
  return pid;
}

ProcessResult run_process(const ProcessSpec& spec) {
  ProcessResult r;
  int out[2] = {-1, -1}, err[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of the child; only the dup2 copies on 1 and 2 survive there.
  if (spec.capture_output && (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)) {
    r.start_error = std::strerror(errno);
    return r;
  }
  auto start = std::chrono::steady_clock::now();
  int spawn_error = 0;
  pid_t pid = spawn_with(spec, [&](posix_spawn_file_actions_t& fa) {
    if (spec.capture_output) {
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
      posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    } else {
      output_to(fa, 1, {});
      output_to(fa, 2, {});
    }
  }, &spawn_error);
  // The parent drops its write ends so reads reach end of file once the child's side closes.
  if (spec.capture_output) {
    close(out[1]);
    close(err[1]);
  }
  if (pid < 0) {
    if (spec.capture_output) {
      close(out[0]);
      close(err[0]);
    }
    r.start_error = std::strerror(spawn_error);
    return r;
  }
  r.started = true;

  auto deadline = start + std::chrono::milliseconds(spec.timeout_ms);
  auto left_ms = [&]() -> int {
    if (spec.timeout_ms < 0) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With a 2000 ms limit and 1500 ms gone, this gives 500. Past the deadline it gives 0, which
    // the loops take as time up, and -1 makes poll wait without end.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  };
  if (spec.capture_output) {
    // Both pipes are drained together, so a child that fills one while we wait on the other cannot stall.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
      int wait = left_ms();
      if (wait == 0) {
        kill(pid, SIGKILL);
        r.timed_out = true;
        break;
      }
      // A poll time-out is caught by the next left_ms check, and an interrupted poll is repeated.
      // poll skips negative fds, so closed pipes drop out.
      if (poll(fds, 2, wait) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[8192];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_fds;
        } else {
          std::string& kept = i == 0 ? r.out : r.err;
          // With a limit of 10 and 8 bytes kept, a read of 5 keeps 2; later reads still drain the
          // pipe, so the child is not held up by a full pipe.
          if (kept.size() < spec.max_output_bytes)
            kept.append(buf, std::min(static_cast<size_t>(n), spec.max_output_bytes - kept.size()));
        }
      }
    }
    for (auto& f : fds)
      if (f.fd >= 0) close(f.fd);
  }
  // A child may close its outputs and still run: the limit holds until it has ended.
  if (spec.timeout_ms >= 0 && !r.timed_out) {
    while (left_ms() > 0) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != 0) {
        // Reaped here; report it below without waiting again.
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
        // This path leaves peak_rss_kb at 0, since waitpid gives no usage.
        return r;
      }
      usleep(5000);
    }
    kill(pid, SIGKILL);
    r.timed_out = true;
  }
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and gives its resource usage; an interrupted wait is repeated.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_rss_kb = usage.ru_maxrss;
  // A child ended by a signal, including a time-out kill, leaves exit_code empty.
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  return r;
}

}  // namespace aslt
