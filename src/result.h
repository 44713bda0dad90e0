// The service's error value and the result of an operation that may fail. Plain values;
// any thread.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace portico {

// What a failure means for the caller, beyond its text.
enum class ErrorCode {
  Refused,      // the operation's own answer (a rule, a missing record): the text is for the client
  Database,     // a database or its client failed, or did not answer in time, before anything was
                // written: the text is internal (log it, answer the route's general failure)
  Unconfirmed,  // a database write whose answer was lost: it may have taken effect (internal text)
  Duplicate,    // an insert found its unique key taken
  NotSent,      // a request to a peer that never left the service: nothing can have been applied
};

// A failure with the display text of the facility that failed.
struct Error {
  std::string text;
  ErrorCode code = ErrorCode::Refused;

  // True for the failures whose text must not reach a client.
  bool internal() const { return code == ErrorCode::Database || code == ErrorCode::Unconfirmed; }
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T&& take() { return std::get<0>(std::move(state_)); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace portico
