/*
 * Builds a MyMemory request from a trimmed text and a checked target language, sends it once and
 * turns the JSON reply into a TranslateResult. A failure at any stage returns success false with
 * an error text.
 */
#include "translate/translate.h"

#include "util/json_fields.h"
#include "util/text.h"
#include "util/utf8.h"

namespace aslt {
namespace {

// The largest reply body accepted: 4 << 20 bytes, 4 MiB.
constexpr size_t kMaxReplyBytes = size_t{4} << 20;

TranslateResult failure(std::string error) { return TranslateResult{false, std::nullopt, std::move(error)}; }

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string translate_base() { return loopback_base_or("ASLTMM_TRANSLATE_BASE", kTranslateBase); }

bool is_valid_language_code(std::string_view code) {
  // An empty code, or one over 35 characters, fails before its characters are checked. For
  // example, "zh-CN" passes but "zh_CN" fails on the underscore.
  if (code.empty() || code.size() > 35) return false;
  for (char c : code)
    if (!is_ascii_alnum(c) && c != '-') return false;
  return true;
}

std::string source_language_for(std::string_view target) {
  // The target is compared in lowercase, so "ZH-TW" gives "en" and "ja" gives "zh-CN".
  return ascii_lower(target).starts_with("zh") ? "en" : "zh-CN";
}

std::string translation_target(std::string_view text, std::string_view source, std::string_view target) {
  // Only the text is percent-encoded; the languages go in unescaped, so callers must check them
  // first.
  std::string out = "/get?q=" + percent_encode(text) + "&langpair=";
  out.append(source);
  out.push_back('|');
  out.append(target);
  return out;
}

TranslateResult read_translation_reply(const Result<HttpResponse>& reply) {
  if (!reply.ok()) return failure(reply.error());
  if (reply->body_error) return failure(*reply->body_error);
  Result<JsonDocument> doc = parse_json_document(reply->body);
  if (!doc.ok()) return failure("error decoding response body: " + doc.error());
  const json& body = doc->value;
  std::optional<int64_t> status = json_member(body, "responseStatus", json_i64<json>);
  // A missing or non-integer status is nullopt and fails with responseDetails or the fixed
  // message.
  if (status == 200) {
    // A 200 without an object responseData or its text is still a success, with translated empty.
    const json* data = body.is_object() && body.contains("responseData") ? &body["responseData"] : nullptr;
    std::optional<std::string> text = data ? json_member(*data, "translatedText", json_text<json>) : std::nullopt;
    return TranslateResult{true, std::move(text), std::nullopt};
  }
  std::optional<std::string> details = json_member(body, "responseDetails", json_text<json>);
  return failure(details.value_or("Translation failed"));
}

TranslateResult translate_text(std::string_view text, const std::optional<std::string>& target_lang,
                               const std::string& base, std::chrono::milliseconds timeout) {
  std::string trimmed = trim_unicode(text);
  // Text of whitespace only fails here and sends no request.
  if (trimmed.empty()) return failure("Empty content");
  std::string target = target_lang.value_or("zh-CN");
  if (!is_valid_language_code(target)) return failure("Invalid target language");

  HttpRequest request;
  request.url = base + translation_target(trimmed, source_language_for(target), target);
  request.timeout = timeout;
  // Plain http is allowed only for a loopback base.
  request.allow_plain_http = is_loopback_base(base);
  request.max_body = kMaxReplyBytes;
  return read_translation_reply(http_send(request));
}

ojson translate_result_json(const TranslateResult& result) {
  ojson out = ojson::object();
  out["success"] = result.success;
  out["translated"] = or_null(result.translated);
  out["error"] = or_null(result.error);
  return out;
}

}  // namespace aslt
