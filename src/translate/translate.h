#pragma once
// Machine translation of one text through the MyMemory web API: GET /get?q=<text>&langpair=<source>|<target>.
// Nothing is cached; every call sends its own request.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "util/http.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

// The translation service. The page's content policy lets it connect here as well (shell/csp.cpp).
inline constexpr const char* kTranslateBase = "https://api.mymemory.translated.net";
// One request, connecting included; a silent server must not hold a worker for good.
inline constexpr std::chrono::milliseconds kTranslateTimeout{30000};

struct TranslateResult {
  bool success = false;
  std::optional<std::string> translated;
  std::optional<std::string> error;
};

// The service's base address; ASLTMM_TRANSLATE_BASE replaces it only with a loopback address (the test server).
std::string translate_base();

// 1 to 35 ASCII letters, digits or "-": the only language codes put into a request.
bool is_valid_language_code(std::string_view code);

// A Chinese target ("zh…", any letter case) translates from English; every other target from Chinese.
std::string source_language_for(std::string_view target);

// The request's path and query for an already trimmed text; the languages go in as they are.
std::string translation_target(std::string_view text, std::string_view source, std::string_view target);

// What the service's reply says: a status of 200 (an integer) is a success, with or without a text.
TranslateResult read_translation_reply(const Result<HttpResponse>& reply);

// Trims the text, checks the target ("zh-CN" when none) and asks the service at `base`.
TranslateResult translate_text(std::string_view text, const std::optional<std::string>& target_lang,
                               const std::string& base, std::chrono::milliseconds timeout = kTranslateTimeout);

// The reply record: success, translated, error.
ojson translate_result_json(const TranslateResult& result);

}  // namespace aslt
