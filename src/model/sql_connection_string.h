// Reading the ADO.NET-style connection strings of `userdb_uri` / `gamedb_uri`
// ("server=host,port;database=..;user id=..;password=..;") into connection settings,
// and turning them into the ODBC connection string of the driver in use.
// Pure functions; any thread.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "model/sql_error.h"

namespace portico::model {

constexpr int kSqlDefaultPort = 1433;
// The SQL Server ODBC driver used when the deployment names none (FreeTDS, by path, so
// no odbcinst.ini entry is needed). The environment variable below overrides it with a
// driver name registered in odbcinst.ini or another library path.
constexpr const char* kSqlDefaultOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so";
constexpr const char* kSqlOdbcDriverEnv = "PORTICO_SQL_ODBC_DRIVER";
// The protocol version asked of FreeTDS.
constexpr const char* kSqlTdsVersion = "7.4";

struct SqlConnectConfig {
  std::string host;               // "server" / "data source"; "tcp:" prefix dropped
  int port = kSqlDefaultPort;     // after "," in the server value
  std::string instance;           // after "\" in the server value (no port given)
  std::string database;           // "database" / "initial catalog" / "databasename"
  std::string user;               // "user" / "user id" / "uid" / "username"
  std::string password;           // "password" / "pwd"
  bool integrated_security = false;  // "integrated security" / "integratedsecurity"
  std::string application_name;      // "application name" / "applicationname"
  bool trust_server_certificate = false;  // "trustservercertificate"
  std::string trust_server_certificate_ca;  // "trustservercertificateca": a CA file
  bool encrypt = false;                     // "encrypt"

  // The settings as a connection string with the password replaced by "***".
  std::string redacted() const;
  // "host,port/database" for error texts and log lines.
  std::string target() const;
};

// Keys are case-insensitive, surrounding blanks are dropped, values may be quoted with
// ' or " (a doubled quote inside stands for one). A key the list above does not name,
// a pair without "=", a bad port or boolean, or a missing server is a Config error
// (whose text names the key, never a value).
[[nodiscard]] SqlResult<SqlConnectConfig> parse_connection_string(std::string_view text);

// The driver named by kSqlOdbcDriverEnv, or kSqlDefaultOdbcDriver.
std::string default_odbc_driver();

// The ODBC connection string for `driver`. Every value is braced, so a value cannot add
// attributes of its own. Holds the password: never log it.
std::string odbc_connection_string(const SqlConnectConfig& config, const std::string& driver);

}  // namespace portico::model
