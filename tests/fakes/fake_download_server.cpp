/*
 * A loopback HTTP file server for download tests. The listener hands each accepted connection to
 * serve, which records the request and, under the lock, finds a redirect or a served file and
 * advances that file's counters, so that its first requests fail and later ones may be cut short.
 * send_file answers with the whole file or a byte range, and send_body streams it with sendfile,
 * trimming, pacing or stalling it as the DownloadBehaviour asks. serving_ counts connections being
 * handled, for wait_idle.
 */
#include "fakes/fake_download_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <ctime>
#include <thread>

namespace aslt::fakes {
namespace {

std::string hex(uint64_t v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  return std::string(buf, end);
}

std::string http_date(time_t t) {
  tm parts{};
  gmtime_r(&t, &parts);
  char buf[64];
  // Last-Modified and the If-Range comparison both use this string, so one formatting keeps them
  // equal.
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return buf;
}

std::optional<uint64_t> number(std::string_view s) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Empty text, any sign, overflow and trailing characters give nothing: "12" gives 12, "12a"
  // gives nothing.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

struct ByteRange {
  uint64_t first = 0;
  std::optional<uint64_t> last;
};

// "bytes=N-" or "bytes=N-M"; anything else counts as no range.
std::optional<ByteRange> parse_range(const std::optional<std::string>& header) {
  if (!header || !header->starts_with("bytes=")) return std::nullopt;
  std::string_view spec = std::string_view(*header).substr(6);
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::optional<uint64_t> first = number(spec.substr(0, dash));
  if (!first) return std::nullopt;
  ByteRange r{*first, std::nullopt};
  // An empty end leaves last open: "bytes=100-" runs to the end of the file, while "bytes=5-3"
  // counts as no range.
  if (dash + 1 < spec.size()) {
    r.last = number(spec.substr(dash + 1));
    if (!r.last || *r.last < r.first) return std::nullopt;
  }
  return r;
}

void send_status(int fd, int status, const std::vector<std::pair<std::string, std::string>>& headers,
                 const std::string& body) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + http_reason(status) + "\r\n";
  for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
  out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  send_all(fd, out);
}

// Waits until the client leaves (or the server stops).
void hold_until_closed(int fd, const LoopbackListener& listener) {
  char buf[256];
  // Polls in 50 ms steps so a stopping listener is noticed; recv returning 0 or an error means the
  // client left.
  while (!listener.stopping()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
  }
}

}  // namespace

FakeDownloadServer::FakeDownloadServer() {
  listener_ = std::make_unique<LoopbackListener>([this](int fd) { serve(fd); });
}

FakeDownloadServer::~FakeDownloadServer() { listener_->stop(); }

std::string FakeDownloadServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + path;
}

void FakeDownloadServer::add_file(const std::string& path, std::filesystem::path file, DownloadBehaviour behaviour) {
  std::lock_guard<std::mutex> g(lock_);
  // Replacing an entry restarts its request and drop counts.
  files_[path] = Served{std::move(file), behaviour, 0, 0};
}

void FakeDownloadServer::set_behaviour(const std::string& path, DownloadBehaviour behaviour) {
  std::lock_guard<std::mutex> g(lock_);
  // operator[] makes a default entry for a path never added; the counts restart so fail_first and
  // drops apply afresh.
  Served& s = files_[path];
  s.behaviour = behaviour;
  s.requests = 0;
  s.dropped = 0;
}

void FakeDownloadServer::add_redirect(const std::string& from, std::string to, int status) {
  std::lock_guard<std::mutex> g(lock_);
  redirects_[from] = {std::move(to), status};
}

std::vector<FakeHttpRequest> FakeDownloadServer::requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

void FakeDownloadServer::wait_idle() const {
  // At most 5000 sleeps of 1 ms, about five seconds; it returns even if connections are still
  // open.
  for (int i = 0; i < 5000 && serving_ > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeDownloadServer::serve(int fd) {
  ++serving_;
  std::optional<FakeHttpRequest> request = read_http_request(fd);
  if (request) {
    std::optional<std::pair<std::string, int>> redirect;
    std::optional<Served> served;
    bool fail = false, drop = false;
    {
      std::lock_guard<std::mutex> g(lock_);
      requests_.push_back(*request);
      // A redirect wins over a file at the same path, though that file's counters still advance.
      if (auto r = redirects_.find(request->path); r != redirects_.end()) redirect = r->second;
      if (auto f = files_.find(request->path); f != files_.end()) {
        Served& s = f->second;
        // Requests count from 1: with fail_first 2, requests 1 and 2 fail and request 3 onward is
        // served.
        fail = ++s.requests <= s.behaviour.fail_first;
        // Only requests that did not fail are dropped, until drops of them have been.
        drop = !fail && s.behaviour.drop_after && s.dropped < s.behaviour.drops;
        if (drop) ++s.dropped;
        served = s;
      }
    }
    if (redirect) {
      send_status(fd, redirect->second, {{"Location", redirect->first}}, "");
    } else if (!served) {
      send_status(fd, 404, {{"Content-Type", "text/plain"}}, "no such file\n");
    } else if (fail) {
      send_status(fd, served->behaviour.fail_status, {{"Content-Type", "text/plain"}}, "unavailable\n");
    } else {
      send_file(fd, *request, served->file, served->behaviour, drop);
    }
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  --serving_;
}

void FakeDownloadServer::send_file(int fd, const FakeHttpRequest& request, const std::filesystem::path& file,
                                   const DownloadBehaviour& b, bool drop) {
  int file_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (file_fd < 0 || ::fstat(file_fd, &st) != 0) {
    if (file_fd >= 0) ::close(file_fd);
    send_status(fd, 404, {}, "");
    return;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  // Size and modification time in nanoseconds form the tag, so a change to either gives a new one.
  const std::string etag = "\"" + hex(size) + "-" + hex(uint64_t(st.st_mtim.tv_sec) * 1000000000u +
                                                        uint64_t(st.st_mtim.tv_nsec)) + "\"";
  const std::string modified = http_date(st.st_mtim.tv_sec);
  std::optional<ByteRange> range = b.honour_range ? parse_range(request.header("range")) : std::nullopt;
  if (std::optional<std::string> if_range = request.header("if-range"); range && if_range) {
    // If-Range matches only a validator this server actually sends; otherwise the whole file goes
    // out with 200.
    const bool same = (b.send_etag && *if_range == etag) || (b.send_last_modified && *if_range == modified);
    if (!same) range.reset();  // the file changed: all of it
  }

  std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "application/octet-stream"}};
  if (b.honour_range) headers.emplace_back("Accept-Ranges", "bytes");
  if (b.send_etag) headers.emplace_back("ETag", etag);
  if (b.send_last_modified) headers.emplace_back("Last-Modified", modified);
  int status = 200;
  uint64_t first = 0, count = size;
  if (range) {
    if (range->first >= size) {
      headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      send_status(fd, 416, headers, "");
      ::close(file_fd);
      return;
    }
    // An open or too large end is clamped to the last byte: bytes=2-99 on a 10-byte file gives
    // 2-9.
    const uint64_t last = std::min(range->last.value_or(size - 1), size - 1);
    // With start 2, range_shift 3 and last 9, the body is bytes 5-9, count 5, and Content-Range
    // says 5-9.
    first = std::min(range->first + b.range_shift, last);
    count = last - first + 1;
    status = 206;
    headers.emplace_back("Content-Range",
                         "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
  }
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + http_reason(status) + "\r\n";
  for (const auto& [k, v] : headers) head += k + ": " + v + "\r\n";
  if (b.send_length) head += "Content-Length: " + std::to_string(count) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (send_all(fd, head)) send_body(fd, file_fd, first, count, b, drop);
  ::close(file_fd);
}

bool FakeDownloadServer::send_body(int fd, int file_fd, uint64_t from, uint64_t count, const DownloadBehaviour& b,
                                   bool drop) {
  uint64_t limit = count;
  // A drop sends at most drop_after bytes, then serve closes the connection.
  if (drop) limit = std::min(limit, *b.drop_after);
  if (b.stall_after) limit = std::min(limit, *b.stall_after);
  off_t offset = static_cast<off_t>(from);
  uint64_t sent = 0;
  while (sent < limit && !listener_->stopping()) {
    // Chunks are up to 4 MiB, or drip_bytes each followed by drip_pause in 10 ms sleeps that end
    // early on stop.
    size_t step = static_cast<size_t>(std::min<uint64_t>(limit - sent, b.drip_bytes ? b.drip_bytes : 4u << 20));
    ssize_t n = ::sendfile(fd, file_fd, &offset, step);
    if (n <= 0) return false;
    sent += static_cast<uint64_t>(n);
    body_bytes_ += static_cast<uint64_t>(n);
    if (b.drip_bytes)
      for (auto waited = std::chrono::milliseconds(0); waited < b.drip_pause && !listener_->stopping();
           waited += std::chrono::milliseconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A stalled body that stopped short keeps the connection open until the client leaves; a dropped
  // one does not.
  if (sent < count && b.stall_after && !drop) hold_until_closed(fd, *listener_);
  return sent == count;
}

}  // namespace aslt::fakes
