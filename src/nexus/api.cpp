/*
 * Talks to the Nexus REST API. It builds a client from a checked key, sends GET and POST requests
 * through http_send, and turns JSON replies and rate-limit headers into plain structs, then back
 * into camel-case JSON. Each fetch_ function checks the game domain before putting it into a path,
 * sends one request through rest_get_json and hands the parsed body to the matching read_
 * function. The read_ functions take any parsed JSON and fall back to empty values, while errors
 * come from the fetch layer worded by each request's own texts.
 */
#include "nexus/api.h"

#include <algorithm>

#include "nexus/json_fields.h"
#include "config/commands.h"
#include "config/config.h"
#include "util/files.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {
namespace {

constexpr const char* kKeyNotSet = "尚未配置 Nexus API Key（请到设置页粘贴）";

// The failure texts of one REST request.
struct RequestTexts {
  // Each is a fill template whose single {} takes the transport error, the HTTP status or the
  // parse error.
  const char* transport;
  const char* status;
  const char* parse;
};

constexpr RequestTexts kModInfoTexts{"请求失败: {}", "Nexus API HTTP {}", "解析失败: {}"};
constexpr RequestTexts kFilesTexts{"请求失败: {}", "Nexus files.json HTTP {}", "解析失败: {}"};
constexpr RequestTexts kDownloadLinkTexts{"download_link 请求失败: {}", "download_link HTTP {}",
                                          "download_link 解析失败: {}"};

// Any status outside 200..299 counts as a failure.
bool is_success(long status) { return status >= 200 && status <= 299; }

// GET, status check, JSON body: each failure worded by the request's own texts.
Result<json> rest_get_json(const NexusClient& client, const std::string& path, const RequestTexts& texts) {
  // Transport errors, other statuses and unparsable bodies each fail with their own text; a 404
  // under kModInfoTexts gives "Nexus API HTTP 404".
  Result<HttpResponse> reply = client.get(path);
  if (!reply.ok()) return make_error(fill(texts.transport, {reply.error()}));
  if (!is_success(reply->status)) return make_error(fill(texts.status, {std::to_string(reply->status)}));
  Result<JsonDocument> doc = parse_json_document(reply->body);
  if (!doc.ok()) return make_error(fill(texts.parse, {doc.error()}));
  return std::move(doc->value);
}

// The domain is put in unescaped, so callers check it first. Domain "x" and id 42 give
// /v1/games/x/mods/42.
std::string mod_path(const std::string& domain, uint64_t mod_id) {
  return "/v1/games/" + domain + "/mods/" + std::to_string(mod_id);
}

}  // namespace

// Each base can be replaced through the named environment variable, as loopback_base_or decides;
// otherwise the built-in base is used.
std::string nexus_api_base() { return loopback_base_or("ASLTMM_NEXUS_API_BASE", kNexusApiBase); }
std::string nexus_site_base() { return loopback_base_or("ASLTMM_NEXUS_SITE_BASE", kNexusSiteBase); }

Result<HttpResponse> NexusClient::get(const std::string& path) const {
  HttpRequest request;
  request.url = base + path;
  request.headers = headers;
  request.timeout = timeout;
  // Plain HTTP is allowed only when the base is a loopback address.
  request.allow_plain_http = is_loopback_base(base);
  return http_send(request);
}

Result<HttpResponse> NexusClient::post_json(const std::string& path, const std::string& body) const {
  HttpRequest request;
  request.method = "POST";
  request.url = base + path;
  request.headers = headers;
  // The header is added to this request's copy of the headers, so the client's own list is left
  // unchanged.
  request.headers.push_back("content-type: application/json");
  request.body = body;
  request.timeout = timeout;
  request.allow_plain_http = is_loopback_base(base);
  return http_send(request);
}

// An empty stored key counts as not set.
Result<std::string> require_api_key(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return make_error(kKeyNotSet);
  return *stored;
}

Result<std::string> require_api_key() { return require_api_key(load_config().nexus_api_key); }

Result<std::string> check_api_key(std::string_view raw) {
  std::string key = trim_unicode(raw);
  if (key.empty()) return make_error("API Key 不能为空");
  size_t position = 0;
  // The position counts characters from 1, not bytes: in "ab\tc" the tab is character 3 and fails
  // as not visible ASCII.
  for (char32_t c : utf8_chars(key)) {
    ++position;
    if (c < 0x20 || c >= 0x7F) {
      std::string shown;
      append_utf8(shown, c);
      return make_error(fill("API Key 第 {} 个字符 '{}' 不合法（只允许可见 ASCII 字符）", {std::to_string(position), shown}));
    }
    // A space passes the range test above, so it needs its own check and its own hint.
    if (c == ' ')
      return make_error(fill("API Key 第 {} 个字符是空白字符，请检查是否多复制了空格或换行", {std::to_string(position)}));
  }
  return key;
}

// The key is checked before http_init is called, so a bad key fails without the HTTP layer being
// set up.
Result<NexusClient> build_nexus_client(std::string_view raw_key) {
  Result<std::string> key = check_api_key(raw_key);
  if (!key.ok()) return make_error(key.error());
  Status ready = http_init();
  if (!ready.ok()) return make_error(fill("HTTP 客户端初始化失败: {}", {ready.error()}));
  NexusClient client;
  client.base = nexus_api_base();
  client.headers = {"apikey: " + *key, "Accept: application/json", std::string("User-Agent: ") + kNexusUserAgent};
  return client;
}

std::string nexus_domain_or_default() { return effective_nexus_domain(load_config()); }

// An empty domain argument falls back to the configured domain, just as a missing one does.
std::string domain_arg_or_default(const std::optional<std::string>& domain) {
  if (domain && !domain->empty()) return *domain;
  return nexus_domain_or_default();
}

Status check_game_domain(std::string_view domain) {
  if (domain.empty()) return make_error("Nexus 游戏域名为空");
  // Apart from emptiness, every rule comes from nexus_domain_problem, applied to a lossy UTF-8
  // copy of the domain.
  if (std::optional<std::string> problem = nexus_domain_problem(lossy_utf8(domain))) return make_error(*problem);
  return {};
}

NexusModInfo read_mod_info(const json& reply) {
  NexusModInfo info;
  auto text = [&](const char* key) { return json_member(reply, key, json_text<json>); };
  auto i64 = [&](const char* key) { return json_member(reply, key, json_i64<json>); };
  info.name = text("name");
  info.summary = text("summary");
  info.author = text("author");
  info.uploaded_by = text("uploaded_by");
  info.version = text("version");
  info.picture_url = text("picture_url");
  info.mod_downloads = i64("mod_downloads");
  info.endorsement_count = i64("endorsement_count");
  info.updated_timestamp = i64("updated_timestamp");
  return info;
}

// Anything other than an object with a files array gives an empty list. Entries without a readable
// file_id are skipped, and the rest keep their order.
std::vector<NexusFileInfo> read_mod_files(const json& reply) {
  std::vector<NexusFileInfo> files;
  if (!reply.is_object()) return files;
  auto list = reply.find("files");
  if (list == reply.end() || !list->is_array()) return files;
  for (const json& entry : *list) {
    std::optional<uint64_t> id = json_member(entry, "file_id", json_u64<json>);
    if (!id) continue;
    NexusFileInfo f;
    f.file_id = *id;
    f.name = json_member(entry, "name", json_text<json>);
    f.version = json_member(entry, "version", json_text<json>);
    f.file_name = json_member(entry, "file_name", json_text<json>);
    f.category_name = json_member(entry, "category_name", json_text<json>);
    f.uploaded_timestamp = json_member(entry, "uploaded_timestamp", json_i64<json>);
    f.size_kb = json_member(entry, "size_kb", json_i64<json>);
    files.push_back(std::move(f));
  }
  return files;
}

// Sorts a copy newest first by upload time, counting a missing time as 0. stable_sort keeps list
// order among equal times, so of two files both at 100 the one earlier in the list wins. Nothing
// here filters by category; fetch_mod_files asks for main files only.
std::optional<NexusFileInfo> latest_main_file(const std::vector<NexusFileInfo>& files) {
  std::vector<NexusFileInfo> sorted = files;
  std::stable_sort(sorted.begin(), sorted.end(), [](const NexusFileInfo& a, const NexusFileInfo& b) {
    return a.uploaded_timestamp.value_or(0) > b.uploaded_timestamp.value_or(0);
  });
  if (sorted.empty()) return std::nullopt;
  return sorted.front();
}

// Only the URI of the first link in the array is used.
std::optional<std::string> read_download_link(const json& reply) {
  if (!reply.is_array() || reply.empty()) return std::nullopt;
  return json_member(reply.front(), "URI", json_text<json>);
}

// Returns the first match's mod.mod_id. An empty array, a first element that is not an object, or
// a missing mod member gives nothing.
std::optional<uint64_t> read_md5_search(const json& reply) {
  if (!reply.is_array() || reply.empty() || !reply.front().is_object()) return std::nullopt;
  auto mod = reply.front().find("mod");
  if (mod == reply.front().end()) return std::nullopt;
  return json_member(*mod, "mod_id", json_u64<json>);
}

// Accepts only an optional sign followed by decimal digits. Any byte outside visible ASCII, an
// empty number or an overflow gives nothing. "-9223372036854775808" is accepted, while
// "9223372036854775808" fails at the final negation.
std::optional<int64_t> parse_rate_limit_value(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  std::string_view s = *value;
  for (char c : s)
    if (c < 0x21 || c > 0x7E) return std::nullopt;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate as a negative number so that INT64_MIN fits.
  int64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // The next value n*10 - digit must not fall below INT64_MIN. (INT64_MIN + digit) / 10
    // truncates toward zero, which for a negative value rounds up, and so gives the smallest n
    // that still fits.
    if (n < (INT64_MIN + digit) / 10) return std::nullopt;
    n = n * 10 - digit;
  }
  if (!negative) {
    if (n == INT64_MIN) return std::nullopt;
    n = -n;
  }
  return n;
}

// A missing or malformed header leaves its field empty, and rate_limit_json then writes it as
// null.
RateLimitInfo read_rate_limit(const HttpResponse& reply) {
  RateLimitInfo info;
  info.hourly_limit = parse_rate_limit_value(reply.header("x-rl-hourly-limit"));
  info.hourly_remaining = parse_rate_limit_value(reply.header("x-rl-hourly-remaining"));
  info.daily_limit = parse_rate_limit_value(reply.header("x-rl-daily-limit"));
  info.daily_remaining = parse_rate_limit_value(reply.header("x-rl-daily-remaining"));
  return info;
}

ojson rate_limit_json(const RateLimitInfo& info) {
  ojson out = ojson::object();
  out["hourlyLimit"] = or_null(info.hourly_limit);
  out["hourlyRemaining"] = or_null(info.hourly_remaining);
  out["dailyLimit"] = or_null(info.daily_limit);
  out["dailyRemaining"] = or_null(info.daily_remaining);
  return out;
}

ojson validate_result_json(const ValidateResult& r) {
  ojson out = ojson::object();
  out["ok"] = r.ok;
  out["username"] = or_null(r.username);
  out["userId"] = or_null(r.user_id);
  out["isPremium"] = or_null(r.is_premium);
  out["rateLimit"] = rate_limit_json(r.rate_limit);
  out["error"] = or_null(r.error);
  return out;
}

ojson file_entry_json(const NexusFileInfo& f) {
  ojson out = ojson::object();
  out["fileId"] = f.file_id;
  out["name"] = or_null(f.name);
  out["version"] = or_null(f.version);
  out["fileName"] = or_null(f.file_name);
  out["categoryName"] = or_null(f.category_name);
  out["uploadedTimestamp"] = or_null(f.uploaded_timestamp);
  out["sizeKb"] = or_null(f.size_kb);
  return out;
}

// A non-2xx reply is not an error: it returns ok false with "HTTP <status>". The rate limits are
// read before the status check, so they are reported either way. Only a transport failure or an
// unparsable 2xx body fails.
Result<ValidateResult> validate_key(const NexusClient& client) {
  Result<HttpResponse> reply = client.get("/v1/users/validate.json");
  if (!reply.ok()) return make_error(fill("请求失败: {}", {reply.error()}));
  ValidateResult result;
  result.rate_limit = read_rate_limit(*reply);
  if (!is_success(reply->status)) {
    result.error = "HTTP " + std::to_string(reply->status);
    return result;
  }
  Result<JsonDocument> doc = parse_json_document(reply->body);
  if (!doc.ok()) return make_error(fill("解析响应失败: {}", {doc.error()}));
  result.ok = true;
  result.username = json_member(doc->value, "name", json_text<json>);
  result.user_id = json_member(doc->value, "user_id", json_i64<json>);
  result.is_premium = json_member(doc->value, "is_premium", json_bool<json>);
  return result;
}

Result<NexusModInfo> fetch_mod_info(const NexusClient& client, const std::string& domain, uint64_t mod_id) {
  Status domain_ok = check_game_domain(domain);
  if (!domain_ok.ok()) return make_error(domain_ok.error());
  Result<json> reply = rest_get_json(client, mod_path(domain, mod_id) + ".json", kModInfoTexts);
  if (!reply.ok()) return make_error(reply.error());
  return read_mod_info(*reply);
}

Result<std::vector<NexusFileInfo>> fetch_mod_files(const NexusClient& client, const std::string& domain,
                                                   uint64_t mod_id) {
  Status domain_ok = check_game_domain(domain);
  if (!domain_ok.ok()) return make_error(domain_ok.error());
  Result<json> reply = rest_get_json(client, mod_path(domain, mod_id) + "/files.json?category=main", kFilesTexts);
  if (!reply.ok()) return make_error(reply.error());
  return read_mod_files(*reply);
}

Result<std::optional<NexusFileInfo>> fetch_latest_main_file(const NexusClient& client, const std::string& domain,
                                                            uint64_t mod_id) {
  Result<std::vector<NexusFileInfo>> files = fetch_mod_files(client, domain, mod_id);
  if (!files.ok()) return make_error(files.error());
  return latest_main_file(*files);
}

// The link must carry both key and expires. The key is percent-encoded into the query, while
// expires goes in as a number.
Result<std::string> fetch_download_link(const NexusClient& client, const NxmLink& link) {
  if (!link.key)
    return make_error("NXM 链接缺少 key 参数（非 Premium 用户必须从浏览器点击 Mod Manager Download）");
  if (!link.expires) return make_error("NXM 链接缺少 expires 参数");
  Status domain_ok = check_game_domain(link.domain);
  if (!domain_ok.ok()) return make_error(domain_ok.error());
  std::string path = mod_path(link.domain, link.mod_id) + "/files/" + std::to_string(link.file_id) +
                     "/download_link.json?key=" + percent_encode(*link.key) +
                     "&expires=" + std::to_string(*link.expires);
  Result<json> reply = rest_get_json(client, path, kDownloadLinkTexts);
  if (!reply.ok()) return make_error(reply.error());
  std::optional<std::string> uri = read_download_link(*reply);
  if (!uri) return make_error("download_link 返回为空");
  return *uri;
}

// Every failure gives nothing and its error text is dropped: a bad domain, a hash that is not
// exactly 32 lowercase hex digits (uppercase is rejected), a failed request or no match.
std::optional<uint64_t> md5_search_mod_id(const NexusClient& client, const std::string& domain,
                                          const std::string& md5_hex) {
  if (!check_game_domain(domain).ok() || md5_hex.size() != 32) return std::nullopt;
  for (char c : md5_hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  Result<json> reply =
      rest_get_json(client, "/v1/games/" + domain + "/mods/md5_search/" + md5_hex + ".json", kModInfoTexts);
  if (!reply.ok()) return std::nullopt;
  return read_md5_search(*reply);
}

}  // namespace aslt
