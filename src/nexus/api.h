#pragma once
// The client of the Nexus Mods web API: the API key check, the client with its default headers, the REST requests
// and the records read from their replies. Every request runs on the calling (worker) thread.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nexus/nxm_link.h"
#include "util/http.h"
#include "util/json.h"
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

  Result<HttpResponse> get(const std::string& path) const;
  Result<HttpResponse> post_json(const std::string& path, const std::string& body) const;
};

// The stored key unchanged, or the "not configured" message when it is unset or empty.
Result<std::string> require_api_key(const std::optional<std::string>& stored);
Result<std::string> require_api_key();

// The key without surrounding white space, or the message that names its first offending character.
Result<std::string> check_api_key(std::string_view key);
Result<NexusClient> build_nexus_client(std::string_view key);

// The game domain of the settings, else "ashenlattice".
std::string nexus_domain_or_default();
// The given domain when present and not empty, else nexus_domain_or_default().
std::string domain_arg_or_default(const std::optional<std::string>& domain);
// A domain goes into request addresses only when it is ASCII letters, digits, "-" and "_".
Status check_game_domain(std::string_view domain);

struct NexusModInfo {
  std::optional<std::string> name, summary, author, uploaded_by, version, picture_url;
  std::optional<int64_t> mod_downloads, endorsement_count, updated_timestamp;
};

struct NexusFileInfo {
  uint64_t file_id = 0;
  std::optional<std::string> name, version, file_name, category_name;
  std::optional<int64_t> uploaded_timestamp, size_kb;
};

struct RateLimitInfo {
  std::optional<int64_t> hourly_limit, hourly_remaining, daily_limit, daily_remaining;
};

struct ValidateResult {
  bool ok = false;
  std::optional<std::string> username;
  std::optional<int64_t> user_id;
  std::optional<bool> is_premium;
  RateLimitInfo rate_limit;
  std::optional<std::string> error;
};

// Reading replies (any JSON value; fields of another type count as absent).
NexusModInfo read_mod_info(const json& reply);
std::vector<NexusFileInfo> read_mod_files(const json& reply);
std::optional<NexusFileInfo> latest_main_file(const std::vector<NexusFileInfo>& files);
std::optional<std::string> read_download_link(const json& reply);
std::optional<uint64_t> read_md5_search(const json& reply);
// A rate-limit header value: an optional sign and decimal digits that fit a signed 64-bit integer.
std::optional<int64_t> parse_rate_limit_value(const std::string* value);
RateLimitInfo read_rate_limit(const HttpResponse& reply);

// Records as the page receives them.
ojson rate_limit_json(const RateLimitInfo& info);
ojson validate_result_json(const ValidateResult& result);
ojson file_entry_json(const NexusFileInfo& file);

// The requests.
Result<ValidateResult> validate_key(const NexusClient& client);
Result<NexusModInfo> fetch_mod_info(const NexusClient& client, const std::string& domain, uint64_t mod_id);
Result<std::vector<NexusFileInfo>> fetch_mod_files(const NexusClient& client, const std::string& domain,
                                                   uint64_t mod_id);
Result<std::optional<NexusFileInfo>> fetch_latest_main_file(const NexusClient& client, const std::string& domain,
                                                            uint64_t mod_id);
Result<std::string> fetch_download_link(const NexusClient& client, const NxmLink& link);
// The mod whose file has this MD5 digest (lower-case hex); every failure counts as no match.
std::optional<uint64_t> md5_search_mod_id(const NexusClient& client, const std::string& domain,
                                          const std::string& md5_hex);

}  // namespace aslt
