// TdsStandin: the SQL Server stand-in (tools/standins/tds_standin.py) for tests. Starts it
// on a free 127.0.0.1 port with the service's schema (data/sql/schema.sql) and a fixture
// (the test's own tables and rows of each database), and stops it
// when the object dies. Through the stand-in's control port a test reads the statements
// the server received, refuses logins, drops connections and reads the data directly.
// Not thread-safe: use one object from the test's thread (the server itself serves any
// number of client connections).
//
//   testsupport::TdsStandin sql;                       // tests/fixtures/sql/standin.sql
//   auto pool = SqlPool::build(sql.connection_string("userdb"));
//   ... run the code under test ...
//   auto rows = sql.query("userdb", "select webgold from chr_log_info where id_loginid = 'a1'");
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "services.h"

namespace testsupport {

class TdsStandin {
 public:
  // One parameter as the server decoded it: its SQL Server type ("int", "nvarchar", ...)
  // and its value as text (std::nullopt for NULL).
  struct Param {
    std::string type;
    std::optional<std::string> value;
  };
  // One logged request. kind: "login" (sql empty), "batch" or "rpc"; proc: the stored
  // procedure of an RPC ("sp_executesql", "sp_prepexec", ...); sql: the statement text as
  // the driver sent it (the driver names parameters @P1, @P2, ...).
  struct Statement {
    std::string kind;
    std::string database;
    std::string proc;
    std::string sql;
    std::vector<Param> params;
  };
  using Rows = std::vector<std::vector<std::optional<std::string>>>;

  // The schema's and the fixture's sections "-- database: <name>" become the databases
  // ("userdb" and "gamedb"; names compared without case), the schema's statements first. Throws std::runtime_error when the server does not
  // come up.
  explicit TdsStandin(std::string fixture = default_fixture(), std::string user = "portico",
                      std::string password = "St4nd-in;pw'1\"x");
  ~TdsStandin();
  TdsStandin(const TdsStandin&) = delete;
  TdsStandin& operator=(const TdsStandin&) = delete;

  static std::string schema_file();      // data/sql/schema.sql
  static std::string default_fixture();  // tests/fixtures/sql/standin.sql

  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  // "server=127.0.0.1,<port>;database=<database>;user id=<user>;password=\"<password>\";"
  // in the form of the service's userdb_uri / gamedb_uri.
  std::string connection_string(const std::string& database) const;
  // The file of JSON lines the server appends every request to.
  const std::string& log_path() const { return log_path_; }

  std::vector<Statement> statements() const;  // in arrival order, logins included
  std::vector<Statement> statements(const std::string& kind) const;
  void clear_statements();
  void set_refuse_logins(bool refuse);
  int drop_connections();  // closes every client connection; returns how many there were
  // The next statement whose text matches `pattern` (a case-insensitive regular expression)
  // runs, then its connection is closed before the answer goes out.
  void drop_after(const std::string& pattern);
  // Stops the server process (stop_process: returns once every thread has stopped) and lets
  // it go on (SIGCONT): a database that does not answer. The control port stops with it.
  void pause();
  void resume();
  // Runs SQLite `sql` on a database's file as it is now; values as text, NULL as nullopt.
  Rows query(const std::string& database, const std::string& sql) const;

 private:
  std::vector<std::string> control(const std::string& command) const;

  std::string user_;
  std::string password_;
  int port_ = 0;
  int control_port_ = 0;
  TempDir data_;
  std::string log_path_;
  ChildProcess process_;
};

}  // namespace testsupport
