// Errors of the SQL Server access layer, and the result type its operations return.
// Nothing in the layer throws across its API: every failure is a SqlError value whose
// text names the failing facility and never holds a password. Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "result.h"

namespace portico::model {

enum class SqlErrorKind {
  Config,       // a connection string that cannot be read, or a bad setting
  Connect,      // the server cannot be reached or refused the login
  PoolTimeout,  // no connection became free within the pool's waiting limit
  Statement,    // the server rejected a statement, or the link failed while it ran
  Column,       // a column index beyond the row
  Conversion,   // a column read as a type it does not hold
};

struct SqlError {
  SqlErrorKind kind = SqlErrorKind::Statement;
  std::string text;  // display text, e.g. "SQL Server: Login failed for user 'sa'."
  // The statement had been sent when the link failed or its time-out ran out: it may have
  // taken effect. False for failures before sending and for the server's own refusals.
  bool unconfirmed = false;

  // "SqlError { kind: Conversion, text: \"...\" }", for log lines.
  std::string debug() const;
};

const char* to_string(SqlErrorKind kind);

// The service's error of a failed SQL step: ErrorCode::Unconfirmed when the statement may
// have run, ErrorCode::Database otherwise; the text is kept for the log.
inline Error to_error(const SqlError& error) {
  return Error{error.text, error.unconfirmed ? ErrorCode::Unconfirmed : ErrorCode::Database};
}

// A value of T or a SqlError. T = void carries only success or the error.
template <class T>
class [[nodiscard]] SqlResult {
 public:
  SqlResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  SqlResult(SqlError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Require ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // Require !ok().
  const SqlError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, SqlError> state_;
};

template <>
class [[nodiscard]] SqlResult<void> {
 public:
  SqlResult() = default;
  SqlResult(SqlError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const SqlError& error() const { return *error_; }

 private:
  std::optional<SqlError> error_;
};

}  // namespace portico::model
