// Error values and faults, the failure model of every component.
//
// A failure that a caller is expected to handle is returned as an `Error`: a
// text and the errors it wraps. An empty `Error` means success. Sentinel
// errors are created once (usually as function-local statics or globals) and
// compared by identity with `Is`, which looks through every wrapped cause.
//
// A broken internal contract is not an error value: it throws `Fault`
// (see `Panic`), which the host-facing guards catch and log.
//
// Copying an Error copies a shared pointer; creating one allocates, so the
// audio thread only ever hands around errors made in advance.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace base {

class Error {
 public:
  Error() noexcept = default;

  // A new error with no cause; distinct from every other error under Is.
  static Error New(std::string text);
  // An error with the given text that wraps `causes` (empty ones are skipped).
  static Error Wrap(std::string text, std::vector<Error> causes);
  // The non-empty errors of `errs` as one error whose text is theirs, one per
  // line; success when all are empty, the error itself when only one is set.
  static Error Join(std::vector<Error> errs);

  explicit operator bool() const noexcept { return node_ != nullptr; }
  bool ok() const noexcept { return node_ == nullptr; }
  // The error's text; empty for success.
  const std::string& Text() const noexcept;
  // Whether this error is `target` or wraps it, at any depth.
  bool Is(const Error& target) const noexcept;
  // Identity, not text equality.
  friend bool operator==(const Error& a, const Error& b) noexcept { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string text;
    std::vector<std::shared_ptr<const Node>> causes;
  };
  static bool Contains(const Node* node, const Node* target) noexcept;
  std::shared_ptr<const Node> node_;
};

// A value or the error that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  // Success answers the empty error.
  const Error& error() const noexcept {
    static const Error none;
    return ok() ? none : std::get<1>(state_);
  }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Error> state_;
};

// Thrown for a broken internal contract. Never crosses a host entry: the
// bridge guard catches it, logs it and answers the entry's failure value.
class Fault : public std::exception {
 public:
  explicit Fault(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

[[noreturn]] void Panic(std::string message);

}  // namespace base
