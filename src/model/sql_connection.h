// One ODBC connection to SQL Server, owned by a pool (sql_pool.h) or a test.
// Statements are always parameterised: the text names its values @p1, @p2, ... and they
// are bound by position, never spliced into the text. Blocking calls; one thread at a
// time per connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/sql_connection_string.h"
#include "model/sql_error.h"
#include "model/sql_value.h"

namespace portico::model {

class SqlConnection {
 public:
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // Connects and logs in; waits at most `login_timeout`. Errors: Connect, with the
  // driver's text (e.g. "Login failed for user 'sa'.") and the target, no password.
  [[nodiscard]] static SqlResult<std::unique_ptr<SqlConnection>> open(const SqlConnectConfig& config,
                                                                      const std::string& odbc_driver,
                                                                      std::chrono::seconds login_timeout);

  // Runs `sql` with `params` and returns the rows of its first result set (none when it
  // yields no result set). Errors: Statement with the server's text.
  [[nodiscard]] SqlResult<std::vector<SqlRow>> query(std::string_view sql, const SqlParams& params = {});

  // Runs `sql` with `params` and returns the affected-row count of each of its
  // statements that reports one, in order (an update that matches nothing gives 0).
  [[nodiscard]] SqlResult<std::vector<std::int64_t>> execute(std::string_view sql, const SqlParams& params = {});

  // Runs `statements` as one batch in one transaction under XACT_ABORT, so they take
  // effect together or not at all; `params` are shared by all of them (@p1 is the same value
  // in each). Returns the affected-row counts like execute(). A failure answered by the
  // server wrote nothing (an open transaction is rolled back before returning); one whose
  // answer was lost is marked unconfirmed.
  [[nodiscard]] SqlResult<std::vector<std::int64_t>> execute_together(const std::vector<std::string_view>& statements,
                                                                     const SqlParams& params = {});

  // A round trip to the server; a failure marks the connection broken.
  [[nodiscard]] SqlResult<void> ping();

  // Limit of each later statement (0: none). A statement that runs out of it fails with
  // its error marked unconfirmed, and the connection counts as broken.
  void set_statement_timeout(std::chrono::seconds limit) { statement_timeout_ = limit; }

  // True once the link failed or a statement timed out (a pool discards such a connection).
  bool broken() const { return broken_; }
  std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }

 private:
  struct Handles;
  SqlConnection(std::unique_ptr<Handles> handles, std::string target);
  // Runs the statement on a fresh statement handle kept in handles_ until the next call.
  SqlResult<void> run(std::string_view sql, const SqlParams& params);
  // The error of the failed step, from the driver's diagnostics; `sent` when the statement
  // had gone to the server (a lost link or a time-out then leaves its outcome unknown).
  SqlError fail(const std::string& what, bool sent = true);

  std::unique_ptr<Handles> handles_;
  std::string target_;
  bool broken_ = false;
  std::chrono::seconds statement_timeout_{0};
  std::chrono::steady_clock::time_point opened_at_;
};

// Rewrites @p1, @p2, ... (case-insensitive, outside quotes, brackets and comments) into
// ODBC markers and lists, per marker, the index of the parameter it takes. A marker
// beyond `param_count` is a Statement error.
struct SqlMarkers {
  std::string text;
  std::vector<std::size_t> order;
};
[[nodiscard]] SqlResult<SqlMarkers> to_odbc_markers(std::string_view sql, std::size_t param_count);

}  // namespace portico::model
