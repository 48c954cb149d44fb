#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "util/json.h"

namespace aslt {
namespace {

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

void set_timeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

// Serves one connection: only a peer of our own uid, one length-prefixed message of bounded size.
void serve_connection(int fd, const std::function<void(HandOver)>& on_message) {
  set_timeouts(fd, 2);
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    ::close(fd);
    return;
  }
  uint32_t size = 0;
  std::string body;
  if (read_all(fd, reinterpret_cast<char*>(&size), sizeof size) && size <= kHandOverMaxBytes) {
    body.resize(size);
    if (read_all(fd, body.data(), size)) {
      if (auto h = decode_hand_over(body)) {
        write_all(fd, "ok", 2);
        ::close(fd);
        on_message(std::move(*h));
        return;
      }
    }
  }
  ::close(fd);
}

// Sends our hand-over to a listening instance; true when it acknowledged.
bool send_hand_over(const std::filesystem::path& sock, const HandOver& me) {
  auto addr = socket_address(sock);
  if (!addr) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  set_timeouts(fd, 5);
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

std::optional<HandOver> decode_hand_over(const std::string& bytes) {
  if (bytes.size() > kHandOverMaxBytes) return std::nullopt;
  auto j = parse_json(bytes);
  if (!j || !j->is_object()) return std::nullopt;
  auto args = j->find("args");
  auto cwd = j->find("cwd");
  if (args == j->end() || !args->is_array() || cwd == j->end() || !cwd->is_string()) return std::nullopt;
  HandOver h;
  for (const auto& a : *args) {
    if (!a.is_string()) return std::nullopt;
    h.args.push_back(a.get<std::string>());
  }
  h.cwd = cwd->get<std::string>();
  return h;
}

Result<std::filesystem::path> instance_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path dir = (runtime && runtime[0] == '/')
                                  ? std::filesystem::path(runtime) / "com.aslt.mod-manager"
                                  : std::filesystem::path("/tmp") / ("com.aslt.mod-manager-" + std::to_string(getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return make_error("cannot create " + dir.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return make_error(dir.string() + " is not a private folder of this user");
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return make_error(dir.string() + " is not private");
  return dir;
}

Result<SingleInstance::Role> SingleInstance::start(const std::filesystem::path& dir, const HandOver& me,
                                                   std::function<void(HandOver)> on_message) {
  const auto lock_path = dir / "instance.lock";
  const auto sock_path = dir / "instance.sock";
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return make_error("cannot open " + lock_path.string() + ": " + std::strerror(errno));

  // The holder of the lock is the running instance; it keeps the lock (and this descriptor) until it exits.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) break;
    if (send_hand_over(sock_path, me)) {
      ::close(lock_fd);
      return Role::HandedOver;
    }
    // The running instance may still be setting up its socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (attempt == 49) {
      ::close(lock_fd);
      return make_error("another instance holds the lock but does not answer");
    }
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
