#pragma once
// Typed reads of JSON values: a value of another JSON type (or out of range) gives nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace aslt {

// A JSON integer within the signed 64-bit range; fractions, texts and larger numbers give nothing.
template <typename J>
std::optional<int64_t> json_i64(const J& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.template get<int64_t>();
  if (v.is_number_unsigned() && v.template get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return static_cast<int64_t>(v.template get<uint64_t>());
  return std::nullopt;
}

// A non-negative JSON integer within the unsigned 64-bit range.
template <typename J>
std::optional<uint64_t> json_u64(const J& v) {
  if (v.is_number_unsigned()) return v.template get<uint64_t>();
  if (v.is_number_integer() && v.template get<int64_t>() >= 0) return static_cast<uint64_t>(v.template get<int64_t>());
  return std::nullopt;
}

template <typename J>
std::optional<std::string> json_text(const J& v) {
  if (v.is_string()) return v.template get<std::string>();
  return std::nullopt;
}

template <typename J>
std::optional<bool> json_bool(const J& v) {
  if (v.is_boolean()) return v.template get<bool>();
  return std::nullopt;
}

// The member `key` of an object read by `read`; nothing when `obj` is no object or lacks the key.
template <typename J, typename F>
auto json_member(const J& obj, const char* key, F read) -> decltype(read(obj)) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  return read(*it);
}

// An optional value as JSON: null when unset.
template <typename T>
ojson or_null(const std::optional<T>& v) {
  return v ? ojson(*v) : ojson(nullptr);
}

// A list of records as a JSON array, each element made by to_json.
template <typename T, typename F>
ojson json_list(const std::vector<T>& items, F to_json) {
  ojson list = ojson::array();
  for (const T& item : items) list.push_back(to_json(item));
  return list;
}

}  // namespace aslt
