#pragma once
// The texts an argument is rejected with, and the parser of a record argument built from a record reader.
#include <any>
#include <string>

#include "lib/command.h"
#include "util/json.h"
#include "util/result.h"

namespace aslt {

// The rejection text for an argument of the wrong type or out of range.
std::string invalid_arg_text(const std::string& key, const std::string& command, const std::string& detail);

// The JSON reader's description of a value of the wrong type: "invalid type: <what it is>, expected <expected>".
std::string invalid_type_text(const json& value, const std::string& expected);

// The JSON reader's description of a value out of range: "invalid value: <what it is>, expected <expected>".
std::string invalid_value_text(const std::string& what, const std::string& expected);

// A record argument read by `read`, whose error text is the detail of the invalid-args rejection.
template <typename T>
RecordParser record_parser(Result<T> (*read)(const json& value)) {
  return [read](const json& value, const std::string& key, const std::string& command) -> Result<std::any> {
    Result<T> parsed = read(value);
    if (!parsed) return make_error(invalid_arg_text(key, command, parsed.error()));
    return std::any(std::move(parsed).value());
  };
}

}  // namespace aslt
