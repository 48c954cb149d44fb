/*
 * Sends one HTTP request per call through its own libcurl easy handle. http_send points the body
 * and header callbacks at a Transfer, which caps the body at max_body. A failure becomes an error
 * when no final status arrived, and a body_error otherwise. libcurl's global setup runs once, on
 * first use. take_header_line restarts the list at each status line, so only the final reply's
 * headers remain. Helpers also check loopback base URLs and percent-encode text and request
 * addresses.
 */
#include "util/http.h"

#include <curl/curl.h>

#include <cstdlib>

#include "util/text.h"

namespace aslt {
namespace {

CURLcode global_init_code() {
  // A function-local static, so curl_global_init runs once and every later call gets the same code
  // back.
  static CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

// Only spaces and tabs go at the front; the end also loses CR and LF. For example, "
// text/html\r\n" becomes "text/html".
std::string trim_blanks(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
  return std::string(s.substr(a, b - a));
}

// Shared with the callbacks through the WRITEDATA and HEADERDATA pointer; too_large tells
// http_send why the transfer stopped.
struct Transfer {
  HttpResponse response;
  size_t max_body = 0;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Returning fewer bytes than were given makes libcurl abort with a write error. For example,
  // with max_body 10, 8 bytes held and 4 arriving, 12 exceeds 10 and nothing is appended.
  if (t->response.body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;
  }
  t->response.body.append(data, n);
  return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  take_header_line(std::string_view(data, n), t->response.headers);
  return n;
}

// Removes the URL's query from a message, in case the HTTP layer ever quotes the address.
std::string without_query(std::string message, const std::string& url) {
  // A query that is empty (a trailing '?') is left alone, since finding an empty string always
  // succeeds and the loop below would never end.
  size_t q = url.find('?');
  if (q == std::string::npos || q + 1 >= url.size()) return message;
  std::string query = url.substr(q + 1);
  for (size_t at; (at = message.find(query)) != std::string::npos;) message.replace(at, query.size(), "…");
  return message;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

void take_header_line(std::string_view line, std::vector<HttpHeader>& headers) {
  if (line.starts_with("HTTP/")) {
    // A new status line (after an interim 1xx reply or a redirect): only the final reply's headers count.
    headers.clear();
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  HttpHeader h;
  // Names are stored lower-cased, so header() only has to lower-case the name it is asked for.
  for (char c : line.substr(0, colon)) h.name.push_back(ascii_lower(c));
  h.value = trim_blanks(line.substr(colon + 1));
  headers.push_back(std::move(h));
}

const std::string* HttpResponse::header(std::string_view name) const {
  for (const HttpHeader& h : headers) {
    if (h.name.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = h.name[i] == ascii_lower(name[i]);
    if (same) return &h.value;
  }
  return nullptr;
}

Status http_init() {
  CURLcode code = global_init_code();
  if (code != CURLE_OK) return make_error(curl_easy_strerror(code));
  return {};
}

Result<HttpResponse> http_send(const HttpRequest& request) {
  Status ready = http_init();
  if (!ready.ok()) return ready;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return make_error("curl_easy_init failed");

  Transfer t;
  t.max_body = request.max_body;
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  // libcurl then uses no signals, for its timeouts included.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.allow_plain_http ? "http" : "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A loopback server is reached directly, never through a proxy named in the environment.
  if (request.allow_plain_http) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  if (request.body) {
    // POSTFIELDS keeps the pointer rather than a copy, and the body outlives curl_easy_perform.
    // The explicit size lets the body hold NUL bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  // POST is implied by POSTFIELDS; any other method, such as PUT or DELETE, is sent as a custom
  // verb.
  if (request.method != "GET" && request.method != "POST")
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  else if (request.method == "GET")
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);

  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  // Read before cleanup; it stays 0 when no status line arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);

  // The size cap is reported first, then libcurl's detailed error buffer, then the generic text
  // for the code.
  if (code != CURLE_OK) {
    std::string message;
    if (t.too_large) message = "reply larger than " + std::to_string(request.max_body) + " bytes";
    else if (errbuf[0] != '\0') message = errbuf;
    else message = curl_easy_strerror(code);
    message = without_query(std::move(message), request.url);
    // Below 200 means no final reply began (0, or only an interim 1xx), so the call fails.
    // Otherwise the status is kept and the partial body is dropped.
    if (status < 200) return make_error(std::move(message));
    t.response.body.clear();
    t.response.body_error = std::move(message);
  }
  t.response.status = status;
  return std::move(t.response);
}

bool is_loopback_base(std::string_view base) {
  for (std::string_view host : {std::string_view("http://127.0.0.1:"), std::string_view("http://localhost:")}) {
    if (!base.starts_with(host)) continue;
    std::string_view port = base.substr(host.size());
    // At most five digits, so strtol cannot overflow; "65536" passes this check but fails the
    // range check.
    if (!all_digits(port) || port.size() > 5) return false;
    long n = std::strtol(std::string(port).c_str(), nullptr, 10);
    return n >= 1 && n <= 65535;
  }
  return false;
}

std::string loopback_base_or(const char* env_name, const std::string& fixed) {
  const char* value = std::getenv(env_name);
  if (value != nullptr && is_loopback_base(value)) return value;
  return fixed;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char c) {
  out.push_back('%');
  // High nibble then low nibble, in upper case: byte 0xE2 gives "%E2".
  out.push_back(kHexDigits[c >> 4]);
  out.push_back(kHexDigits[c & 0xF]);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string percent_encode(std::string_view text) {
  std::string out;
  // As unsigned char, bytes from 0x80 stay positive for the shifts in append_escaped.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                 c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}

std::string encode_url_for_request(std::string_view url) {
  // The scheme and the host are left alone: only what follows them carries names.
  size_t start = 0;
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    start = url.find_first_of("/?#", scheme + 3);
    if (start == std::string_view::npos) return std::string(url);
  }
  constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
  std::string out(url.substr(0, start));
  for (size_t i = start; i < url.size(); ++i) {
    const char c = url[i];
    const unsigned char byte = static_cast<unsigned char>(c);
    // i + 2 < size makes sure both digits exist: "%41" stays, but a trailing "%4" or "%zz" becomes
    // "%25…".
    const bool escaped_already = c == '%' && i + 2 < url.size() && is_hex_digit(url[i + 1]) && is_hex_digit(url[i + 2]);
    // The first test covers control bytes and space; DEL and every byte from 0x80 follow, so a
    // UTF-8 name comes out as one "%XX" per byte.
    if (byte <= 0x20 || byte >= 0x7F || kUnsafe.find(c) != std::string_view::npos || (c == '%' && !escaped_already)) {
      append_escaped(out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace aslt
