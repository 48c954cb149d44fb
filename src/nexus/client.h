#pragma once
// The client of the Nexus Mods web API and its key: the key check, the client with its default headers, the
// addresses and the domain check. Every request runs on the calling (worker) thread.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/http.h"
#include "util/result.h"

namespace aslt {

inline constexpr const char* kNexusApiBase = "https://api.nexusmods.com";
inline constexpr const char* kNexusSiteBase = "https://www.nexusmods.com";
inline constexpr const char* kNexusUserAgent = "ASLTModManager/1.0.0 (+https://github.com/aslt/asltmm)";
inline constexpr std::chrono::milliseconds kNexusTimeout{20000};

// The API and site addresses: the built-in hosts, or a loopback test server named by ASLTMM_NEXUS_API_BASE /
// ASLTMM_NEXUS_SITE_BASE.
std::string nexus_api_base();
std::string nexus_site_base();

// An HTTP client for one key: the default headers "apikey", "Accept" and "User-Agent", in this order, on every
// request. Built for one command or flow and dropped with it.
struct NexusClient {
  std::string base;  // no trailing slash
  std::vector<std::string> headers;
  std::chrono::milliseconds timeout = kNexusTimeout;
  std::string key;  // the trimmed key of the "apikey" header
  // The headers of the last reply that refused a request for too many requests (429), so that the caller can stop
  // asking and tell when to ask again. One client serves one command run on one thread.
  mutable std::optional<std::vector<HttpHeader>> rate_limit_refusal;

  Result<HttpResponse> get(const std::string& path) const;
  Result<HttpResponse> post_json(const std::string& path, const std::string& body) const;

  // The text with the key masked, for lines that quote what the service sent back (a reply may echo the key).
  std::string masked(std::string_view text) const;
};

// What a request answered with 401 says where a refused key must not pass for "nothing found".
inline constexpr const char* kKeyRefusedText = "Nexus 拒绝了 API Key（HTTP 401），请到设置页检查";
inline constexpr long kKeyRefusedStatus = 401;

// Every occurrence of the key in the text, as it stands and as a JSON text would escape it, becomes "***".
std::string mask_api_key(std::string_view text, std::string_view key);

// The stored key unchanged, or the "not configured" message when it is unset or empty.
Result<std::string> require_api_key(const std::optional<std::string>& stored);

// The key without surrounding white space, or the message that names its first offending character.
Result<std::string> check_api_key(std::string_view key);
Result<NexusClient> build_nexus_client(std::string_view key);

// A domain goes into request addresses only when it is ASCII letters, digits, "-" and "_".
Status check_game_domain(std::string_view domain);

}  // namespace aslt
