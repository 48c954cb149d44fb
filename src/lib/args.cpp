/*
 * Builds the rejection texts for arguments that cannot be taken. describe names a JSON value by
 * its kind and, for scalars, by its value. The public functions wrap that into fixed sentences
 * that nest, so a type or value text becomes the detail of the invalid-args text.
 */
#include "lib/args.h"

#include "util/utf8.h"

namespace aslt {
namespace {

std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string:
      // A string is shown as the JSON literal of its excerpt, and invalid UTF-8 is replaced
      // instead of thrown on, so a quote or control character cannot break the message.
      return "string " + json(excerpt(v.get_ref<const std::string&>())).dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

std::string invalid_type_text(const json& value, const std::string& expected) {
  return "invalid type: " + describe(value) + ", expected " + expected;
}

std::string invalid_value_text(const std::string& what, const std::string& expected) {
  return "invalid value: " + what + ", expected " + expected;
}

std::string invalid_arg_text(const std::string& key, const std::string& command, const std::string& detail) {
  return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

}  // namespace aslt
