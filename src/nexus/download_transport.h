#pragma once
// One GET of a download, as the download loop sees it: the reply's head, then its body piece by piece, while the
// loop is asked often whether to go on, pause or stop. The program's transport is libcurl's; tests script one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/http.h"
#include "util/result.h"

namespace aslt {

struct TransferRequest {
  std::string url;
  uint64_t from = 0;                    // above 0: "Range: bytes=<from>-"
  std::optional<std::string> if_range;  // sent with the range only
};

// The final reply's status and headers (redirects already followed).
struct TransferHead {
  long status = 0;
  std::vector<HttpHeader> headers;  // names lower-cased
};

enum class ReadOn { Continue, Pause, Stop };

// The download loop's side of a transfer. on_head comes once, before any body; poll comes at least every 200 ms
// while the transfer runs, also while nothing arrives and while paused.
class TransferReader {
 public:
  virtual ~TransferReader() = default;
  virtual ReadOn on_head(const TransferHead& head) = 0;  // Continue or Stop
  virtual ReadOn on_chunk(std::string_view data) = 0;     // Continue or Stop
  virtual ReadOn poll() = 0;                              // Continue, Pause or Stop
};

// A failure of the transport: libcurl's code (CURLcode) and its text.
struct TransferError {
  int code = 0;
  std::string text;
};

struct TransferEnd {
  enum class Kind {
    Complete,  // the body ended normally
    Stopped,   // the reader said Stop
    Failed,    // the network or the protocol failed
  };
  Kind kind = Kind::Complete;
  TransferError error;  // when Failed
};

class DownloadTransport {
 public:
  virtual ~DownloadTransport() = default;
  // The client can be used; otherwise why not.
  virtual Status ready() = 0;
  virtual TransferEnd fetch(const TransferRequest& request, TransferReader& reader) = 0;
};

// libcurl, a client of its own: no default headers (no key, no user agent, no Accept, no Accept-Encoding), 30 s
// to connect, at most 10 redirects, HTTPS only (plain HTTP only to a loopback address), no limit on the whole
// request (the download loop judges a stalled transfer itself).
std::unique_ptr<DownloadTransport> make_curl_transport();

// The four kinds of transient failure: a time-out, a connection that could not be made, a failure while the body
// was received or decoded, and the texts of is_transient_message.
bool is_transient_error(const TransferError& error);

// The text, lower-cased, holds one of: "incompletemessage", "connection closed", "connection reset", "connection
// aborted", "broken pipe", "decoding response body", "unexpected eof", "os error 10054", "os error 10053".
bool is_transient_message(std::string_view text);

}  // namespace aslt
