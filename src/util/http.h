#pragma once
// HTTP through libcurl: one request at a time on the calling thread, TLS certificates always verified, redirects
// never followed (a 3xx reply is handed back as it came), a total time limit per request.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace aslt {

struct HttpHeader {
  std::string name;  // lower-cased
  std::string value;  // without surrounding blanks and the line end
};

struct HttpResponse {
  long status = 0;
  std::vector<HttpHeader> headers;  // of the final reply, in the order received
  std::string body;
  // Set when a final reply began (its status is known) but its body could not be read whole: too large, cut off or
  // out of time. It says why; the body is then left empty, so that no part of it is ever taken for the whole.
  std::optional<std::string> body_error;

  // The first header of this name (compared without letter case).
  const std::string* header(std::string_view name) const;
};

// One raw header line of a reply into the list: a status line ("HTTP/…") starts the list of a new reply, "name:
// value" is added (the name lower-cased, blanks and the line end trimmed), anything else is ignored.
void take_header_line(std::string_view line, std::vector<HttpHeader>& headers);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value", sent in this order
  std::optional<std::string> body;   // sent as the request body when set
  std::chrono::milliseconds timeout{20000};  // connection, sending and reading the whole reply
  bool allow_plain_http = false;     // only for the loopback test servers; otherwise HTTPS only
  size_t max_body = size_t{64} << 20;
};

// The HTTP layer's readiness; the error text when libcurl cannot be initialised.
Status http_init();

// The reply, or the transport failure's text (libcurl's message) when no final reply began; a reply whose body
// failed carries body_error instead. The texts never hold the URL's query.
Result<HttpResponse> http_send(const HttpRequest& request);

// A base URL taken from the environment variable `env_name` when it names a loopback HTTP address
// ("http://127.0.0.1:<port>" or "http://localhost:<port>", nothing after the port); otherwise `fixed`. The test
// servers are reached this way, and no setting can send a request anywhere else.
std::string loopback_base_or(const char* env_name, const std::string& fixed);

// True for the loopback addresses that loopback_base_or accepts.
bool is_loopback_base(std::string_view base);

// RFC 3986 percent-encoding: every byte but ASCII letters, digits, "-", ".", "_" and "~" becomes "%XX".
std::string percent_encode(std::string_view text);

// An address as a server wrote it, made one that a request can carry: after the scheme and host, every byte that a
// URL may not hold as it is becomes "%XX" (control bytes, blank, bytes from 0x80, the characters '"', '<', '>', '\\',
// '^', '`', '{', '|' and '}', and a "%" not followed by two hex digits). "%XX" sequences and the reserved characters
// stay as they are, so an address that needs nothing comes back unchanged.
std::string encode_url_for_request(std::string_view url);

}  // namespace aslt
