#pragma once
// A fake download server for tests and benchmarks: files streamed from disk over plain HTTP on 127.0.0.1, with
// ranges ("bytes=N-" and "bytes=N-M"), If-Range against a strong ETag or Last-Modified, 416 past the end, and the
// faults of real servers on demand: a connection dropped after N bytes, a stall, a range ignored or answered from
// another offset, no length, a slow drip, a failing status for the first requests, redirects. A file changed on
// disk gets a new ETag (size and modification time), as real servers do.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fakes/http_wire.h"

namespace aslt::fakes {

struct DownloadBehaviour {
  bool honour_range = true;        // false: every request gets the whole file with 200
  bool send_length = true;         // false: no Content-Length, the body ends with the connection
  bool send_etag = true;
  bool send_last_modified = true;
  std::optional<uint64_t> drop_after;   // the connection is closed after this many body bytes of a reply...
  int drops = 1;                        // ...for this many replies
  std::optional<uint64_t> stall_after;  // after this many body bytes nothing more is sent, the connection stays
  uint64_t range_shift = 0;             // a 206 starts this many bytes after the asked byte
  size_t drip_bytes = 0;                // the body goes out in pieces this large...
  std::chrono::milliseconds drip_pause{0};  // ...each followed by this pause
  int fail_first = 0;                   // the first requests of the path get fail_status instead
  int fail_status = 503;
};

class FakeDownloadServer {
 public:
  FakeDownloadServer();
  ~FakeDownloadServer();
  FakeDownloadServer(const FakeDownloadServer&) = delete;
  FakeDownloadServer& operator=(const FakeDownloadServer&) = delete;

  uint16_t port() const { return listener_->port(); }
  // "http://127.0.0.1:<port><path>"
  std::string url(const std::string& path) const;

  // Serves the file (read at each request) under the path, e.g. "/files/mod.zip".
  void add_file(const std::string& path, std::filesystem::path file, DownloadBehaviour behaviour = {});
  void set_behaviour(const std::string& path, DownloadBehaviour behaviour);
  // A request for `from` is sent on to `to` (a whole address) with this status.
  void add_redirect(const std::string& from, std::string to, int status = 302);

  std::vector<FakeHttpRequest> requests() const;
  // Body bytes sent so far, over every reply; wait_idle() first to count the replies a client has just read.
  uint64_t body_bytes_sent() const { return body_bytes_; }
  // Waits (up to 5 s) until no connection is being served.
  void wait_idle() const;

 private:
  struct Served {
    std::filesystem::path file;
    DownloadBehaviour behaviour;
    int requests = 0;
    int dropped = 0;
  };
  void serve(int fd);
  void send_file(int fd, const FakeHttpRequest& request, const std::filesystem::path& file,
                 const DownloadBehaviour& b, bool drop);
  bool send_body(int fd, int file_fd, uint64_t from, uint64_t count, const DownloadBehaviour& b, bool drop);

  mutable std::mutex lock_;
  std::map<std::string, Served> files_;
  std::map<std::string, std::pair<std::string, int>> redirects_;
  std::vector<FakeHttpRequest> requests_;
  std::atomic<uint64_t> body_bytes_{0};
  std::atomic<int> serving_{0};
  std::unique_ptr<LoopbackListener> listener_;  // last: made when the rest is ready
};

}  // namespace aslt::fakes
