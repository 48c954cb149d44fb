#pragma once
// A value or an error text: the way results cross module borders (no exceptions).
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace aslt {

struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T>
class Result;

// A failed result of another type passes its error on: `if (!listed) return listed;` in a function that returns
// Result<U>. Passing on a result that holds a value is a broken invariant.
[[noreturn]] void passed_on_a_value();

template <typename T>
class Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}
  template <typename U>
    requires(!std::is_same_v<U, T>)
  Result(const Result<U>& failed) : Result(Error{failed.ok() ? (passed_on_a_value(), "") : failed.error()}) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(data_).message; }

 private:
  std::variant<T, Error> data_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)) {}
  template <typename U>
  Result(const Result<U>& failed) : Result(Error{failed.ok() ? (passed_on_a_value(), "") : failed.error()}) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *error_; }

 private:
  std::optional<std::string> error_;
};

using Status = Result<void>;

}  // namespace aslt
