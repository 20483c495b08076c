// An Error is the failure of an operation: a message for the user and, when the
// failure came from a lower step, that step's error kept as its cause. Errors are
// values: every fallible call returns Result<T> and never throws across a module.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ruro {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  // The full text shown to the user, causes included ("load settings row: disk I/O error").
  const std::string& message() const { return message_; }
  // The wrapped error, or nullptr when this error has no cause.
  const Error* cause() const { return cause_.get(); }

  // True when the message of this error or of any of its causes contains text.
  bool Contains(std::string_view text) const;

  // "phrase: cause", keeping cause inside so callers can still inspect it.
  static Error Wrap(std::string_view phrase, Error cause);

  friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

// A failure value for the early return of any Result: `return Fail("no such term")`.
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(Error error) {
  return std::unexpected(std::move(error));
}
// `return Wrap("load settings row", r.error())` wraps with a phrase.
inline std::unexpected<Error> Wrap(std::string_view phrase, Error cause) {
  return std::unexpected(Error::Wrap(phrase, std::move(cause)));
}

}  // namespace ruro
