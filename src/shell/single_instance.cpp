/*
 * Keeps one instance per user through an exclusive flock on instance.lock. The process that gets
 * the lock listens on instance.sock and serves later starts one at a time on a detached thread. A
 * process that cannot get the lock sends its size-fitted, length-prefixed arguments and working
 * folder to that socket and needs an "ok" back before a deadline.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "config/paths.h"
#include "lib/deep_link.h"
#include "util/json.h"

namespace aslt {
namespace {

constexpr const char* kInstanceFolder = "com.aslt.mod-manager";

// Sends all n bytes across short writes and signals. MSG_NOSIGNAL makes a closed peer an error
// instead of SIGPIPE, and a send timeout also ends in false.
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads exactly n bytes; an end of stream, an error or a receive timeout before that gives false.
bool read_all(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

void set_timeouts(int fd, std::chrono::milliseconds limit) {
  // A zero timeval would mean no timeout, so limits under 1 ms become 1 ms; 2500 ms becomes 2 s
  // and 500000 µs.
  if (limit < std::chrono::milliseconds(1)) limit = std::chrono::milliseconds(1);
  timeval tv{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path plus its terminating zero must fit sun_path; the copy includes the zero.
  if (path.native().size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

// Without HOME: the cache folder in the home folder of the user's account.
std::optional<std::filesystem::path> account_cache_dir() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir || pw.pw_dir[0] != '/')
    return std::nullopt;
  return std::filesystem::path(pw.pw_dir) / ".cache";
}

// Serves one connection: only a peer of our own uid, one length-prefixed message of bounded size.
void serve_connection(int fd, const std::function<void(HandOver)>& on_message) {
  // Connections are served one at a time on the accept thread, so these timeouts bound how long a
  // stalled peer can hold it.
  set_timeouts(fd, std::chrono::seconds(2));
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    ::close(fd);
    return;
  }
  uint32_t size = 0;
  std::string body;
  // The length prefix is in host byte order, since the sender is on the same machine; a size over
  // the cap ends the connection without reading the body.
  if (read_all(fd, reinterpret_cast<char*>(&size), sizeof size) && size <= kHandOverMaxBytes) {
    body.resize(size);
    if (read_all(fd, body.data(), size)) {
      if (auto h = decode_hand_over(body)) {
        // The acknowledgement is sent and the socket closed before on_message runs, so the sender
        // does not wait for the handler.
        write_all(fd, "ok", 2);
        ::close(fd);
        on_message(std::move(*h));
        return;
      }
    }
  }
  ::close(fd);
}

// Sends our hand-over to a listening instance; true when it acknowledged within `limit` (connecting, sending and
// the answer each wait at most that long).
bool send_hand_over(const std::filesystem::path& sock, const HandOver& me, std::chrono::milliseconds limit) {
  auto addr = socket_address(sock);
  if (!addr) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  set_timeouts(fd, limit);
  bool ok = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) == 0) {
    std::string body = encode_hand_over(me);
    if (body.size() <= kHandOverMaxBytes) {
      uint32_t size = static_cast<uint32_t>(body.size());
      char ack[2];
      ok = write_all(fd, reinterpret_cast<char*>(&size), sizeof size) && write_all(fd, body.data(), body.size()) &&
           read_all(fd, ack, 2) && std::memcmp(ack, "ok", 2) == 0;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string encode_hand_over(const HandOver& h) {
  json j = {{"args", json::array()}, {"cwd", h.cwd}};
  for (const auto& a : h.args) j["args"].push_back(a);
  return dump_compact(j);
}

HandOver fit_hand_over(const HandOver& h) {
  if (encode_hand_over(h).size() <= kHandOverMaxBytes) return h;
  // The running instance raises its window and dispatches the first nxm:// argument; the rest is only counted.
  HandOver used{{}, h.cwd};
  if (!h.args.empty()) used.args.push_back(h.args.front());
  if (std::optional<std::string> link = first_nxm_arg(h.args)) used.args.push_back(*link);
  if (encode_hand_over(used).size() <= kHandOverMaxBytes) return used;
  // A link that alone exceeds the cap is none the instance could use; what is left still raises its window.
  used.args.resize(used.args.empty() ? 0 : 1);
  if (encode_hand_over(used).size() <= kHandOverMaxBytes) return used;
  // If even the first argument and the folder are over the cap, an empty hand-over is sent.
  return HandOver{};
}

std::optional<HandOver> decode_hand_over(const std::string& bytes) {
  if (bytes.size() > kHandOverMaxBytes) return std::nullopt;
  auto j = parse_json(bytes);
  if (!j || !j->is_object()) return std::nullopt;
  auto args = j->find("args");
  auto cwd = j->find("cwd");
  if (args == j->end() || !args->is_array() || cwd == j->end() || !cwd->is_string()) return std::nullopt;
  HandOver h;
  for (const auto& a : *args) {
    // One non-string argument rejects the whole message rather than being skipped.
    if (!a.is_string()) return std::nullopt;
    h.args.push_back(a.get<std::string>());
  }
  h.cwd = cwd->get<std::string>();
  return h;
}

Result<std::filesystem::path> instance_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path dir;
  // Only an absolute runtime folder counts. Otherwise the cache folder comes from user_cache_dir,
  // then from the account's home.
  if (runtime && runtime[0] == '/') {
    dir = std::filesystem::path(runtime) / kInstanceFolder;
  } else {
    std::optional<std::filesystem::path> cache = user_cache_dir();
    if (!cache) cache = account_cache_dir();
    if (!cache) return make_error("no runtime or cache folder for the single-instance lock");
    // A cache folder made here is private, as the desktop makes it.
    std::error_code ec;
    if (std::filesystem::create_directories(*cache, ec)) ::chmod(cache->c_str(), 0700);
    dir = *cache / kInstanceFolder;
  }
  // An existing entry is accepted here; the checks below decide whether it may be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error("cannot create " + dir.string() + ": " + std::strerror(errno));
  struct stat st {};
  // lstat does not follow links, so a symbolic link in the folder's place fails the directory
  // check, as does a folder owned by another uid.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return make_error(dir.string() + " is not a private folder of this user");
  // Group and other permission bits are removed, and failing to remove them is an error.
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return make_error(dir.string() + " is not private");
  return dir;
}

Result<SingleInstance::Role> SingleInstance::start(const std::filesystem::path& dir, const HandOver& me,
                                                   std::function<void(HandOver)> on_message,
                                                   std::chrono::milliseconds wait) {
  const auto lock_path = dir / "instance.lock";
  const auto sock_path = dir / "instance.sock";
  // O_NOFOLLOW refuses a link at the lock path. The primary never closes this descriptor, since
  // closing it would release the lock.
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return make_error("cannot open " + lock_path.string() + ": " + std::strerror(errno));

  // The holder of the lock is the running instance; it keeps the lock (and this descriptor) until it exits. It may
  // still be setting up its socket, or be frozen: it is tried until one deadline, never longer.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  const HandOver sent = fit_hand_over(me);
  // Each round tries the hand-over with the time left, then sleeps at most 100 ms. If the holder
  // exits meanwhile, the next flock succeeds and this start becomes the primary. With the 4000 ms
  // default and no socket yet, each connect fails at once and about 40 rounds pass before the
  // error.
  while (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() > 0 && send_hand_over(sock_path, sent, left)) {
      ::close(lock_fd);
      return Role::HandedOver;
    }
    left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      ::close(lock_fd);
      return make_error("another instance holds the lock but does not answer");
    }
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(100)));
  }

  ::unlink(sock_path.c_str());  // a stale socket of an instance that ended
  auto addr = socket_address(sock_path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!addr || fd < 0) return make_error("cannot create the instance socket");
  if (::bind(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd, 8) != 0) {
    std::string msg = std::strerror(errno);
    ::close(fd);
    return make_error("cannot listen on " + sock_path.string() + ": " + msg);
  }
  ::chmod(sock_path.c_str(), 0600);
  // The detached thread owns the listening descriptor. It ends only on an accept error other than
  // EINTR or ECONNABORTED.
  std::thread([fd, on_message = std::move(on_message)] {
    for (;;) {
      int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      serve_connection(c, on_message);
    }
  }).detach();
  return Role::Primary;
}

}  // namespace aslt
