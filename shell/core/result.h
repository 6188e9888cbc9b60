// A value or a failure message. Errors travel as return values so nothing is
// ever thrown through a GTK or WebKit callback.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tg {

// The empty result of commands that only succeed or fail.
using Unit = std::monostate;

template <typename T>
class Result {
 public:
  static Result success(T value) { return Result(std::move(value), {}); }
  static Result failure(std::string message) { return Result(std::nullopt, std::move(message)); }

  bool ok() const { return value_.has_value(); }
  const T& value() const { return *value_; }
  T& value() { return *value_; }
  const std::string& error() const { return error_; }

 private:
  Result(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}

  std::optional<T> value_;
  std::string error_;
};

}  // namespace tg
