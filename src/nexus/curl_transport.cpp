// The download transport over libcurl's multi interface, so that the loop can pause the reception, and look at
// its flags every 100 ms even while nothing arrives.
#include <arpa/inet.h>
#include <curl/curl.h>

#include <cstring>

#include "nexus/download_transport.h"
#include "util/text.h"

namespace aslt {
namespace {

constexpr long kConnectTimeoutMs = 30000;
constexpr long kMaxRedirects = 10;
constexpr long kBufferBytes = 256 * 1024;

// True for http:// addresses of 127.0.0.1, localhost or [::1]: the only ones served without TLS.
bool is_loopback_http(const std::string& url) {
  CURLU* u = curl_url();
  bool loopback = false;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      std::string h = ascii_lower(host);
      loopback = ascii_lower(scheme) == "http" && (h == "127.0.0.1" || h == "localhost" || h == "[::1]");
    }
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return loopback;
}

bool is_loopback_ip(const char* ip) {
  in_addr v4{};
  if (inet_pton(AF_INET, ip, &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, ip, &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

struct Transfer {
  CURL* easy = nullptr;
  TransferReader* reader = nullptr;
  TransferHead head;
  bool head_given = false;
  bool final_head = false;  // the headers of a reply that is not followed further have all arrived
  bool stopped = false;
  bool plain_http = false;

  // Hands the final reply's head to the reader once; false when the reader stops there.
  bool give_head() {
    if (head_given) return !stopped;
    head_given = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    if (reader->on_head(head) == ReadOn::Stop) stopped = true;
    return !stopped;
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    bool located = false;
    for (const HttpHeader& h : t->head.headers) located = located || h.name == "location";
    bool followed = status >= 300 && status < 400 && located;
    t->final_head = status >= 200 && !followed;
  }
  take_header_line(line, t->head.headers);
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!t->give_head()) return 0;
  if (t->reader->on_chunk(std::string_view(data, n)) == ReadOn::Stop) {
    t->stopped = true;
    return 0;
  }
  return n;
}

// Plain HTTP is served only by a loopback peer, whatever a name or a redirect resolved to.
int on_connected(void* user, char* remote_ip, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->plain_http) return CURL_PREREQFUNC_OK;
  const char* scheme = nullptr;
  curl_easy_getinfo(t->easy, CURLINFO_SCHEME, &scheme);
  if (scheme && ascii_lower(scheme) == "https") return CURL_PREREQFUNC_OK;
  return is_loopback_ip(remote_ip) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

class CurlTransport : public DownloadTransport {
 public:
  Status ready() override {
    static CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) return make_error(curl_easy_strerror(code));
    return {};
  }

  TransferEnd fetch(const TransferRequest& request, TransferReader& reader) override {
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (easy == nullptr || multi == nullptr) {
      if (easy) curl_easy_cleanup(easy);
      if (multi) curl_multi_cleanup(multi);
      return {TransferEnd::Kind::Failed, {CURLE_FAILED_INIT, "curl_easy_init failed"}};
    }
    Transfer t;
    t.easy = easy;
    t.reader = &reader;
    t.plain_http = is_loopback_http(request.url);
    char errbuf[CURL_ERROR_SIZE] = {0};

    // No header of the client's own: curl's "Accept" is taken out, and none is added but the range.
    curl_slist* headers = curl_slist_append(nullptr, "Accept:");
    if (request.from > 0) {
      headers = curl_slist_append(headers, ("Range: bytes=" + std::to_string(request.from) + "-").c_str());
      if (request.if_range) headers = curl_slist_append(headers, ("If-Range: " + *request.if_range).c_str());
    }
    const char* protocols = t.plain_http ? "http,https" : "https";
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kBufferBytes);
    if (t.plain_http) curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_multi_add_handle(multi, easy);

    bool paused = false;
    CURLcode result = CURLE_OK;
    for (;;) {
      int running = 0;
      curl_multi_perform(multi, &running);
      if (t.stopped) break;
      if (running == 0) {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left))
          if (msg->msg == CURLMSG_DONE) result = msg->data.result;
        break;
      }
      ReadOn next = reader.poll();
      if (next == ReadOn::Stop) {
        t.stopped = true;
        break;
      }
      bool pause = next == ReadOn::Pause;
      if (pause != paused) {
        // Unpausing may hand over held data at once, and the reader may stop on it.
        curl_easy_pause(easy, pause ? CURLPAUSE_RECV : CURLPAUSE_CONT);
        paused = pause;
        if (t.stopped) break;
      }
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }

    TransferEnd end;
    if (!t.stopped && result != CURLE_OK) {
      // A reply whose head came but whose body failed: the reader still judges its status first. A redirect whose
      // next hop failed is no such reply.
      if (t.final_head) t.give_head();
      end.kind = TransferEnd::Kind::Failed;
      end.error = {static_cast<int>(result), errbuf[0] ? std::string(errbuf) : curl_easy_strerror(result)};
    } else if (!t.stopped) {
      t.give_head();  // a reply without a body
    }
    if (t.stopped) end = TransferEnd{TransferEnd::Kind::Stopped, {}};
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    return end;
  }
};

}  // namespace

std::unique_ptr<DownloadTransport> make_curl_transport() { return std::make_unique<CurlTransport>(); }

bool is_transient_message(std::string_view text) {
  static constexpr const char* kPhrases[] = {
      "incompletemessage", "connection closed",      "connection reset", "connection aborted", "broken pipe",
      "decoding response body", "unexpected eof", "os error 10054",   "os error 10053",
  };
  std::string lower = ascii_lower(text);
  for (const char* p : kPhrases)
    if (lower.find(p) != std::string::npos) return true;
  return false;
}

bool is_transient_error(const TransferError& error) {
  switch (static_cast<CURLcode>(error.code)) {
    // A time-out.
    case CURLE_OPERATION_TIMEDOUT:
    // The connection could not be made.
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    // Sending the request, or receiving or decoding the reply, broke off.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      return true;
    default:
      return is_transient_message(error.text);
  }
}

}  // namespace aslt
