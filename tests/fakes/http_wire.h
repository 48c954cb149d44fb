#pragma once
// What the fake HTTP servers of the tests share: a listener on 127.0.0.1 that serves each connection on a thread of
// its own, and the reading of one request.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace aslt::fakes {

struct FakeHttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // without the query
  std::string query;   // after "?", undecoded
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
  // The first query parameter of this name, percent-decoded.
  std::optional<std::string> query_param(std::string_view name) const;
};

// One request (its head, and a body as long as its Content-Length) from the connection; nothing when the
// connection ends first or stays silent for `wait`.
std::optional<FakeHttpRequest> read_http_request(int fd, std::chrono::milliseconds wait = std::chrono::seconds(5));

// Sends everything; false when the peer is gone.
bool send_all(int fd, std::string_view data);

// The reason phrase of a status line.
const char* http_reason(int status);

std::vector<std::string> split_text(std::string_view s, char sep);

// Listens on 127.0.0.1 at an ephemeral port; `serve` gets each connection's socket on a thread of its own and
// closes it. stop() (also at destruction) stops accepting and waits for the connections' threads.
class LoopbackListener {
 public:
  explicit LoopbackListener(std::function<void(int fd)> serve);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  void stop();
  uint16_t port() const { return port_; }
  // True once destruction began: long replies should end.
  bool stopping() const { return stopping_; }

 private:
  void accept_loop();

  std::function<void(int)> serve_;
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace aslt::fakes
