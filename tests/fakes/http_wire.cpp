/*
 * Wire-level helpers shared by the tests' fake HTTP servers: parsing one request off a socket,
 * sending whole replies, and a loopback listener. The listener's accept thread starts one thread
 * per connection and stores it in connections_ under lock_. stop() raises the atomic stopping_,
 * joins the accept thread and only then the connection threads, so no thread is added while they
 * are collected.
 */
#include "fakes/http_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

#include "util/text.h"

namespace aslt::fakes {
namespace {

// Decodes only complete %XX escapes; a '%' without two hex digits after it, and '+', are copied
// unchanged, so "a%2Fb%2" becomes "a/b%2".
std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

}  // namespace

// Always returns at least one piece: empty input gives one empty string, and "a,,b," gives "a",
// "", "b", "".
std::vector<std::string> split_text(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

const char* http_reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE; a
    // partial send is resumed from where it stopped.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::optional<std::string> FakeHttpRequest::header(std::string_view name) const {
  std::string n = ascii_lower(name);
  for (const auto& [k, v] : headers)
    if (k == n) return v;
  return std::nullopt;
}

std::optional<std::string> FakeHttpRequest::query_param(std::string_view name) const {
  if (query.empty()) return std::nullopt;
  for (const std::string& piece : split_text(query, '&')) {
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    if (piece.substr(0, eq) == name) return percent_decode(piece.substr(eq + 1));
  }
  return std::nullopt;
}

std::optional<FakeHttpRequest> read_http_request(int fd, std::chrono::milliseconds wait) {
  std::string data;
  char buf[8192];
  size_t head_end = std::string::npos;
  // Each read waits up to `wait` on its own, so a slow but steady client can take longer than
  // `wait` in total.
  auto read_more = [&]() {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<size_t>(n));
    return true;
  };
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos)
    if (!read_more()) return std::nullopt;
  FakeHttpRequest req;
  std::vector<std::string> lines = split_text(std::string_view(data).substr(0, head_end), '\n');
  for (auto& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  std::vector<std::string> first = split_text(lines[0], ' ');
  if (first.size() >= 2) {
    req.method = first[0];
    req.target = first[1];
  }
  // Example: target "/a?x=1" gives path "/a" and query "x=1"; without '?' find returns npos and
  // the whole target becomes the path.
  size_t q = req.target.find('?');
  req.path = req.target.substr(0, q);
  if (q != std::string::npos) req.query = req.target.substr(q + 1);
  size_t content_length = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    if (colon == std::string::npos) continue;
    std::string value = lines[i].substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    req.headers.emplace_back(ascii_lower(lines[i].substr(0, colon)), value);
    if (req.headers.back().first == "content-length") content_length = std::stoul(value);
  }
  // If the peer stops early the request is still returned with a shorter body; substr clamps to
  // what arrived, and bytes past Content-Length are dropped.
  while (data.size() < head_end + 4 + content_length)
    if (!read_more()) break;
  req.body = data.substr(head_end + 4, content_length);
  return req;
}

LoopbackListener::LoopbackListener(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw std::runtime_error("fake server: socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0)
    throw std::runtime_error("fake server: bind");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, after the socket and port_ are set, because accept_loop uses them from the new
  // thread.
  acceptor_ = std::thread([this] { accept_loop(); });
}

// The listening socket is closed only after stop() has joined the accept thread, so that thread
// never polls a closed descriptor.
LoopbackListener::~LoopbackListener() {
  stop();
  ::close(listen_fd_);
}

void LoopbackListener::stop() {
  stopping_ = true;
  // The accept loop polls in 50 ms steps, so it sees stopping_ within about that long.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Joined outside the lock; serve functions must return by themselves, for instance by checking
    // stopping(). A second stop() finds nothing to join.
    threads.swap(connections_);
  }
  for (auto& t : threads) t.join();
}

void LoopbackListener::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> g(lock_);
    connections_.emplace_back([this, fd] { serve_(fd); });
  }
}

}  // namespace aslt::fakes
