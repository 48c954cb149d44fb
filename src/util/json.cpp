#include "util/json.h"

namespace aslt {

std::optional<json> parse_json(std::string_view text) {
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<ojson> parse_ojson(std::string_view text) {
  ojson value = ojson::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string dump_pretty(const json& value) { return value.dump(2, ' ', false, json::error_handler_t::replace); }
std::string dump_pretty(const ojson& value) { return value.dump(2, ' ', false, ojson::error_handler_t::replace); }
std::string dump_compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string dump_compact(const ojson& value) { return value.dump(-1, ' ', false, ojson::error_handler_t::replace); }

std::string_view strip_bom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace aslt
