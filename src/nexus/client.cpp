/*
 * Builds the Nexus client from a checked key and sends its requests: send puts the client's
 * default headers ahead of the request's own and allows plain HTTP only toward a loopback base. It
 * also keeps the headers of a rate-limited reply on the client for the caller. Keys are checked
 * and masked here too.
 */
#include "nexus/client.h"

#include "config/config.h"
#include "nexus/rate_limit.h"
#include "util/files.h"
#include "util/json.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {

namespace {

constexpr const char* kKeyNotSet = "尚未配置 Nexus API Key（请到设置页粘贴）";

// Sends with the client's default headers first, and notes a refusal for too many requests.
Result<HttpResponse> send(const NexusClient& client, HttpRequest request) {
  // Defaults go first, so a POST's content-type follows the three default headers.
  request.headers.insert(request.headers.begin(), client.headers.begin(), client.headers.end());
  request.timeout = client.timeout;
  request.allow_plain_http = is_loopback_base(client.base);
  Result<HttpResponse> reply = http_send(request);
  // The refusal is stored through a const client, so the member must be mutable; nothing here
  // clears it, so a later success leaves it in place.
  if (reply.ok() && reply->status == kRateLimitedStatus) client.rate_limit_refusal = reply->headers;
  return reply;
}

}  // namespace

std::string nexus_api_base() { return loopback_base_or("ASLTMM_NEXUS_API_BASE", kNexusApiBase); }
std::string nexus_site_base() { return loopback_base_or("ASLTMM_NEXUS_SITE_BASE", kNexusSiteBase); }

Result<HttpResponse> NexusClient::get(const std::string& path) const {
  HttpRequest request;
  request.url = base + path;
  return send(*this, std::move(request));
}

Result<HttpResponse> NexusClient::post_json(const std::string& path, const std::string& body) const {
  HttpRequest request;
  request.method = "POST";
  request.url = base + path;
  request.headers.push_back("content-type: application/json");
  request.body = body;
  return send(*this, std::move(request));
}

std::string NexusClient::masked(std::string_view text) const { return mask_api_key(text, key); }

std::string mask_api_key(std::string_view text, std::string_view key) {
  std::string out(text);
  // An empty key is returned unchanged, since an empty form would match everywhere.
  if (key.empty()) return out;
  // The escaped form first: it is the longer one when they differ.
  std::string escaped = dump_compact(json(std::string(key)));
  // Quotes stripped: what is left is the key as it appears inside JSON text.
  escaped = escaped.substr(1, escaped.size() - 2);
  for (const std::string& form : {escaped, std::string(key)}) {
    // The search resumes three bytes after a match, past the "***" just written: key "ab" in
    // "xabab" gives "x******".
    for (size_t at = out.find(form); at != std::string::npos; at = out.find(form, at + 3))
      out.replace(at, form.size(), "***");
  }
  return out;
}

Result<std::string> require_api_key(const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return make_error(kKeyNotSet);
  return *stored;
}

Result<std::string> check_api_key(std::string_view raw) {
  std::string key = trim_unicode(raw);
  if (key.empty()) return make_error("API Key 不能为空");
  if (std::optional<KeyCharFault> fault = find_key_char_fault(key)) {
    std::string position = std::to_string(fault->position);
    if (fault->blank)
      return make_error(fill("API Key 第 {} 个字符是空白字符，请检查是否多复制了空格或换行", {position}));
    std::string shown;
    append_utf8(shown, fault->character);
    return make_error(fill("API Key 第 {} 个字符 '{}' 不合法（只允许可见 ASCII 字符）", {position, shown}));
  }
  return key;
}

Result<NexusClient> build_nexus_client(std::string_view raw_key) {
  Result<std::string> key = check_api_key(raw_key);
  // A bad key is returned before the HTTP library is initialized.
  if (!key.ok()) return key;
  Status ready = http_init();
  if (!ready.ok()) return make_error(fill("HTTP 客户端初始化失败: {}", {ready.error()}));
  NexusClient client;
  client.base = nexus_api_base();
  client.key = *key;
  client.headers = {"apikey: " + *key, "Accept: application/json", std::string("User-Agent: ") + kNexusUserAgent};
  return client;
}

Status check_game_domain(std::string_view domain) {
  if (domain.empty()) return make_error("Nexus 游戏域名为空");
  // An empty domain is refused first; otherwise the text passes through lossy_utf8 before
  // nexus_domain_problem sees it.
  if (std::optional<std::string> problem = nexus_domain_problem(lossy_utf8(domain))) return make_error(*problem);
  return {};
}

}  // namespace aslt
