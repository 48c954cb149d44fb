/*
 * Builds the Nexus Mods REST requests on a NexusClient and turns each reply into a record or a
 * worded failure. Most requests go through rest_get_json, which checks the transport, the status,
 * the body read and the JSON parse in that order, words each failure with the request's own
 * RequestTexts, and leaves the reading of the JSON to the reply readers. validate_key and
 * md5_search_mod_id judge their replies themselves: the first reports a refused status inside a
 * result that still carries the rate limit, the second counts every failure except a refused key
 * as no match. Each request checks its game domain before it builds a path.
 */
#include "nexus/endpoints.h"

#include <functional>

#include "nexus/reply_readers.h"
#include "util/json_fields.h"
#include "util/text.h"

namespace aslt {
namespace {

// The failure texts of one REST request.
struct RequestTexts {
  // Each text has one {} slot, filled by fill: the transport text with the client's error, the
  // status text with the numeric status, the parse text with the body or JSON error.
  const char* transport;
  const char* status;
  const char* parse;
};

constexpr RequestTexts kModInfoTexts{"请求失败: {}", "Nexus API HTTP {}", "解析失败: {}"};
constexpr RequestTexts kFilesTexts{"请求失败: {}", "Nexus files.json HTTP {}", "解析失败: {}"};
constexpr RequestTexts kDownloadLinkTexts{"download_link 请求失败: {}", "download_link HTTP {}",
                                          "download_link 解析失败: {}"};

constexpr const char* kModInfoWithoutMod = "解析失败: 回复中没有 mod 的名称或版本";

// Only 200 through 299 pass; for example 204 passes and 300 or 404 fail.
bool is_success(long status) { return status >= 200 && status <= 299; }

// What a request adds after its status message when the API refused it; nothing when it adds nothing.
using RefusalDetail = std::function<std::optional<std::string>(const HttpResponse& reply)>;

// GET, status check, JSON body: each failure worded by the request's own texts.
Result<json> rest_get_json(const NexusClient& client, const std::string& path, const RequestTexts& texts,
                           const RefusalDetail& detail = {}) {
  Result<HttpResponse> reply = client.get(path);
  if (!reply.ok()) return make_error(fill(texts.transport, {reply.error()}));
  // The status is judged before the body, so a 404 whose body also failed to read still reports
  // "HTTP 404" in its own wording.
  if (!is_success(reply->status)) {
    std::string message = fill(texts.status, {std::to_string(reply->status)});
    // The detail is asked only when one was given; a text it returns follows the status message
    // after ": ", so a refused link reads like "download_link HTTP 403: <message>".
    if (std::optional<std::string> why = detail ? detail(*reply) : std::nullopt) message += ": " + *why;
    return make_error(message);
  }
  // A body that failed to arrive counts as a parse failure, worded with the body error, and no
  // parse is tried.
  if (reply->body_error) return make_error(fill(texts.parse, {*reply->body_error}));
  Result<JsonDocument> doc = parse_json_document(reply->body);
  if (!doc.ok()) return make_error(fill(texts.parse, {doc.error()}));
  return std::move(doc->value);
}

// The API key the client sends.
std::string api_key_of(const NexusClient& client) {
  // The headers are whole "name: value" lines; the key is whatever follows the lower-case prefix,
  // and nothing comes back when no line starts with it.
  constexpr std::string_view kHeader = "apikey: ";
  for (const std::string& h : client.headers)
    if (h.starts_with(kHeader)) return h.substr(kHeader.size());
  return {};
}

// A download link refused as stale, expired or not allowed (400, 403, 410) says why in its "message", and what to
// do about it; neither key is ever repeated.
RefusalDetail download_link_refusal(const NexusClient& client, const NxmLink& link) {
  // The client's key and the link's key are copied into the lambda, so it does not depend on the
  // client or the link staying alive, and read_refusal_message is given both as texts to keep out
  // of what it returns.
  return [secrets = std::vector<std::string>{api_key_of(client), link.key.value_or("")}](const HttpResponse& reply) {
    // Any other status, such as 404 or 500, adds nothing; nor does an unread body or one that is
    // not JSON, so the status message then stands alone.
    if (reply.status != 400 && reply.status != 403 && reply.status != 410) return std::optional<std::string>();
    if (reply.body_error) return std::optional<std::string>();
    Result<JsonDocument> doc = parse_json_document(reply.body);
    if (!doc.ok()) return std::optional<std::string>();
    return read_refusal_message(doc->value, secrets);
  };
}

// For mod 42 this gives "/v1/games/<domain>/mods/42"; the domain goes in unescaped, and every
// caller runs check_game_domain before building it.
std::string mod_path(const std::string& domain, uint64_t mod_id) {
  return "/v1/games/" + domain + "/mods/" + std::to_string(mod_id);
}

}  // namespace

Result<ValidateResult> validate_key(const NexusClient& client) {
  Result<HttpResponse> reply = client.get("/v1/users/validate.json");
  // Only a transport failure is an error here; a refused status comes back as a result.
  if (!reply.ok()) return make_error(fill("请求失败: {}", {reply.error()}));
  ValidateResult result;
  result.rate_limit = read_rate_limit(*reply);
  // The rate limit was read before this check, so a refusal such as 401 still carries it, with ok
  // false and the error text "HTTP 401".
  if (!is_success(reply->status)) {
    result.error = "HTTP " + std::to_string(reply->status);
    return result;
  }
  if (reply->body_error) return make_error(fill("解析响应失败: {}", {*reply->body_error}));
  Result<JsonDocument> doc = parse_json_document(reply->body);
  if (!doc.ok()) return make_error(fill("解析响应失败: {}", {doc.error()}));
  // ok becomes true only once the body has parsed as JSON.
  result.ok = true;
  result.username = json_member(doc->value, "name", json_text<json>);
  result.user_id = json_member(doc->value, "user_id", json_i64<json>);
  result.is_premium = json_member(doc->value, "is_premium", json_bool<json>);
  return result;
}

Result<NexusModInfo> fetch_mod_info(const NexusClient& client, const std::string& domain, uint64_t mod_id) {
  // The domain is checked before any request is made, and its failure is returned as it stands.
  Status domain_ok = check_game_domain(domain);
  if (!domain_ok.ok()) return domain_ok;
  Result<json> reply = rest_get_json(client, mod_path(domain, mod_id) + ".json", kModInfoTexts);
  if (!reply.ok()) return reply;
  // A reply that names no mod is no page data: taken as such it would wipe the stored name and versions, and with
  // them a known update.
  NexusModInfo info = read_mod_info(*reply);
  if (!info.name && !info.version) return make_error(kModInfoWithoutMod);
  return info;
}

Result<std::vector<NexusFileInfo>> fetch_mod_files(const NexusClient& client, const std::string& domain,
                                                   uint64_t mod_id) {
  Status domain_ok = check_game_domain(domain);
  if (!domain_ok.ok()) return domain_ok;
  // The query asks for the main category only.
  Result<json> reply = rest_get_json(client, mod_path(domain, mod_id) + "/files.json?category=main", kFilesTexts);
  if (!reply.ok()) return reply;
  return read_mod_files(*reply);
}

Result<std::optional<NexusFileInfo>> fetch_latest_main_file(const NexusClient& client, const std::string& domain,
                                                            uint64_t mod_id) {
  Result<std::vector<NexusFileInfo>> files = fetch_mod_files(client, domain, mod_id);
  if (!files.ok()) return files;
  // A failed fetch passes through; otherwise the result is a success that may hold no file.
  return latest_main_file(*files);
}

Result<std::string> fetch_download_link(const NexusClient& client, const NxmLink& link) {
  // The key and the expiry must both be present before any request; the key goes into the query
  // percent-encoded and the expiry as a decimal number.
  if (!link.key)
    return make_error("NXM 链接缺少 key 参数（非 Premium 用户必须从浏览器点击 Mod Manager Download）");
  if (!link.expires) return make_error("NXM 链接缺少 expires 参数");
  Status domain_ok = check_game_domain(link.domain);
  if (!domain_ok.ok()) return domain_ok;
  std::string path = mod_path(link.domain, link.mod_id) + "/files/" + std::to_string(link.file_id) +
                     "/download_link.json?key=" + percent_encode(*link.key) +
                     "&expires=" + std::to_string(*link.expires);
  Result<json> reply = rest_get_json(client, path, kDownloadLinkTexts, download_link_refusal(client, link));
  if (!reply.ok()) return reply;
  std::optional<std::string> uri = read_download_link(*reply);
  // A reply that parses but gives no link is a failure of its own.
  if (!uri) return make_error("download_link 返回为空");
  return *uri;
}

Result<std::optional<uint64_t>> md5_search_mod_id(const NexusClient& client, const std::string& domain,
                                                  const std::string& md5_hex) {
  // The input is screened before any request: the digest must be exactly 32 characters of 0-9 and
  // a-f, so upper-case hex counts as no match.
  const std::optional<uint64_t> no_match;
  if (!check_game_domain(domain).ok() || md5_hex.size() != 32) return no_match;
  for (char c : md5_hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return no_match;
  Result<HttpResponse> reply = client.get("/v1/games/" + domain + "/mods/md5_search/" + md5_hex + ".json");
  if (!reply.ok()) return no_match;
  // The refused-key status is checked before the success test, since it is the only failure that
  // becomes an error.
  if (reply->status == kKeyRefusedStatus) return make_error(kKeyRefusedText);
  if (!is_success(reply->status) || reply->body_error) return no_match;
  Result<JsonDocument> doc = parse_json_document(reply->body);
  if (!doc.ok()) return no_match;
  return read_md5_search(doc->value);
}

}  // namespace aslt
