/*
 * Runs SQL Server statements over ODBC and turns results and driver diagnostics into the program's
 * own types. A statement goes through run, which rewrites its @pN markers, binds the values and
 * executes it; query or execute then walks the results and frees the statement handle. Driver
 * failures after connecting pass through fail, which collects the diagnostics and decides whether
 * the connection is broken. Once broken_ is set, run refuses further work. The handles and
 * parameter buffers belong to one connection, while the ODBC environment is shared by the process.
 */
#include "model/sql_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <fmt/format.h>

#include <cctype>
#include <cstring>
#include <mutex>

namespace portico::model {

namespace {

constexpr SQLLEN kTextChunkUnits = 4096;          // UTF-16 units per SQLGetData call
constexpr SQLULEN kNvarcharMaxUnits = 4000;       // beyond this a text is sent as nvarchar(max)
constexpr const char* kStatementFacility = "SQL Server: ";
constexpr const char* kPingStatement = "SELECT 1";
constexpr const char* kBeginTogether = "SET XACT_ABORT ON;\nBEGIN TRANSACTION;\n";
// execute_together joins this to the opening text and the caller's statements in one batch, so the
// commit needs no further round trip.
constexpr const char* kCommitTogether = "COMMIT TRANSACTION;";
// The count is tested first because XACT_ABORT may already have rolled the transaction back, and a
// rollback with none open is itself an error.
constexpr const char* kRollbackOpen = "IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION";

// ---- UTF-8 <-> UTF-16 ------------------------------------------------------------

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // A byte that starts no complete sequence becomes U+FFFD and advances by one, so the loop
    // makes progress on malformed or cut-off input.
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (byte < 0x80) {
      cp = byte;
    } else if ((byte >> 5) == 0x6 && i + 1 < text.size()) {
      // The lead byte gives the high bits and each following byte six more: C3 A9 gives (3 << 6) |
      // 0x29, which is U+00E9.
      cp = ((byte & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if ((byte >> 4) == 0xE && i + 2 < text.size()) {
      cp = ((byte & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else if ((byte >> 3) == 0x1E && i + 3 < text.size()) {
      cp = ((byte & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      // Code points beyond the 16-bit range are split into a surrogate pair: U+1F600 leaves
      // 0xF600, whose upper bits give D83D and lower ten bits DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void append_utf8(std::string& out, const SQLWCHAR* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    char32_t cp = units[i];
    // A high surrogate directly followed by a low one is joined into a single code point, and the
    // extra increment consumes the second unit. Without it the low half would be encoded again.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
}

std::vector<SQLWCHAR> to_sqlwchar(std::string_view text) {
  std::u16string wide = to_utf16(text);
  std::vector<SQLWCHAR> out(wide.begin(), wide.end());
  // Callers pass these buffers with SQL_NTS, so the driver finds the end by this terminator.
  out.push_back(0);
  return out;
}

// ---- ODBC environment -------------------------------------------------------------

class OdbcEnvironment {
 public:
  // The static local is built on first use, and the language makes that safe when several threads
  // connect at once. If the allocation failed, later calls keep returning the null handle, which
  // open reports as an error.
  static SQLHENV get() {
    static OdbcEnvironment instance;
    return instance.env_;
  }
  ~OdbcEnvironment() {
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

 private:
  OdbcEnvironment() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
      env_ = SQL_NULL_HENV;
      return;
    }
    // ODBC requires the version to be declared before a connection handle is allocated from the
    // environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  SQLHENV env_ = SQL_NULL_HENV;
};

// Diagnostics of a handle: the messages without their "[vendor][component]" tags,
// joined by "; ", and whether one of them says the link is gone.
struct Diagnostics {
  std::string text;
  bool link_lost = false;
  bool timed_out = false;
};

Diagnostics read_diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  Diagnostics diag;
  // Diagnostic records are numbered from 1, and one failure may leave several; the loop ends when
  // the driver has no more to give.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, message,
                                  static_cast<SQLSMALLINT>(sizeof message / sizeof message[0]), &length);
    if (!SQL_SUCCEEDED(rc)) break;
    std::string sqlstate;
    append_utf8(sqlstate, state, 5);
    // SQLSTATE class 08 covers connection failures, and the HYT states are timeouts. fail uses
    // both flags to decide whether the connection can still be used.
    if (sqlstate.rfind("08", 0) == 0) diag.link_lost = true;
    if (sqlstate.rfind("HYT", 0) == 0) diag.timed_out = true;
    std::string text;
    // The driver reports the full message length even when it had to truncate, so the count is
    // limited to what the buffer can hold besides its terminator.
    std::size_t units = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
                                              sizeof message / sizeof message[0] - 1);
    append_utf8(text, message, units);
    // Strips leading tags one at a time, so "[A][B]Login failed" becomes "Login failed". An
    // unclosed bracket ends the loop and leaves the text as it is.
    while (!text.empty() && text.front() == '[') {
      std::size_t close = text.find(']');
      if (close == std::string::npos) break;
      text.erase(0, close + 1);
    }
    if (text.empty()) continue;
    if (!diag.text.empty()) diag.text += "; ";
    diag.text += text;
  }
  if (diag.text.empty()) diag.text = "unknown driver error";
  return diag;
}

std::string scrub(std::string text, const std::string& secret) {
  constexpr std::size_t kShortestScrubbed = 3;  // shorter ones would mangle ordinary words
  if (secret.size() < kShortestScrubbed) return text;
  // The search resumes after the three asterisks just written, so a secret made up of asterisks
  // cannot match its own replacement for ever.
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
    text.replace(at, secret.size(), "***");
  return text;
}

SqlType column_type(SQLSMALLINT odbc_type) {
  switch (odbc_type) {
    case SQL_INTEGER: return SqlType::Int;
    case SQL_BIGINT: return SqlType::BigInt;
    case SQL_SMALLINT: return SqlType::SmallInt;
    case SQL_TINYINT: return SqlType::TinyInt;
    case SQL_BIT: return SqlType::Bit;
    case SQL_DECIMAL:
    case SQL_NUMERIC: return SqlType::Decimal;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: return SqlType::Float;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: return SqlType::Text;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATETIME:
    case SQL_TIMESTAMP: return SqlType::DateTime;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return SqlType::Binary;
    // Types without a case, such as time or uniqueidentifier, are still readable: read_value
    // fetches them as text.
    default: return SqlType::Other;
  }
}

}  // namespace

// ---- handles ----------------------------------------------------------------------

struct SqlConnection::Handles {
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  bool connected = false;
  // Bound parameter buffers; they must stay put until the statement has run.
  std::vector<SQLINTEGER> ints;
  std::vector<std::vector<SQLWCHAR>> texts;
  std::vector<SQLLEN> lengths;

  // Resetting the handle to null makes repeated calls harmless and tells fail to read diagnostics
  // from the connection instead.
  void free_statement() {
    if (stmt != SQL_NULL_HSTMT) {
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      stmt = SQL_NULL_HSTMT;
    }
  }
  // ODBC demands this order: statement first, then disconnect, then the connection handle. The
  // connected flag skips the disconnect when open failed before the login succeeded.
  ~Handles() {
    free_statement();
    if (dbc != SQL_NULL_HDBC) {
      if (connected) SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
  }
};

SqlConnection::SqlConnection(std::unique_ptr<Handles> handles, std::string target)
    : handles_(std::move(handles)), target_(std::move(target)), opened_at_(std::chrono::steady_clock::now()) {}

// Defaulted here rather than in the header because destroying the unique_ptr needs the complete
// Handles type.
SqlConnection::~SqlConnection() = default;

// Allocates a connection handle, sets the login timeout and connects without prompting. Each early
// return lets the unique_ptr clean up whatever was allocated so far. A SqlConnection object exists
// only once the login has succeeded.
SqlResult<std::unique_ptr<SqlConnection>> SqlConnection::open(const SqlConnectConfig& config,
                                                               const std::string& odbc_driver,
                                                               std::chrono::seconds login_timeout) {
  const std::string where = "SQL Server connect to " + config.target() + ": ";
  SQLHENV env = OdbcEnvironment::get();
  if (env == SQL_NULL_HENV) return SqlError{SqlErrorKind::Connect, where + "no ODBC environment"};
  auto handles = std::make_unique<Handles>();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &handles->dbc))) {
    handles->dbc = SQL_NULL_HDBC;
    return SqlError{SqlErrorKind::Connect, where + "no ODBC connection handle"};
  }
  // ODBC takes a login timeout of 0 as waiting without limit, so zero and negative settings become
  // one second.
  auto seconds = static_cast<SQLULEN>(std::max<std::int64_t>(login_timeout.count(), 1));
  SQLSetConnectAttr(handles->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
  std::vector<SQLWCHAR> text = to_sqlwchar(odbc_connection_string(config, odbc_driver));
  SQLRETURN rc = SQLDriverConnectW(handles->dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT);
  std::fill(text.begin(), text.end(), 0);  // the copy held the password
  if (!SQL_SUCCEEDED(rc)) {
    Diagnostics diag = read_diagnostics(SQL_HANDLE_DBC, handles->dbc);
    // Driver messages may quote parts of the connection string, so the password is masked before
    // the text leaves this function.
    return SqlError{SqlErrorKind::Connect, scrub(where + diag.text, config.password)};
  }
  handles->connected = true;
  return std::unique_ptr<SqlConnection>(new SqlConnection(std::move(handles), config.target()));
}

// Builds the error for a failed driver call and cleans up after it. `sent` says whether the
// statement may have reached the server; combined with a lost link or a timeout it marks the error
// unconfirmed, meaning the caller cannot tell whether the statement took effect. A failed
// parameter binding passes false, because nothing had been executed.
SqlError SqlConnection::fail(const std::string& what, bool sent) {
  // Diagnostics must be read before anything else touches the handles: another ODBC call on a
  // handle replaces them, and freeing the statement discards them.
  Diagnostics diag = handles_->stmt != SQL_NULL_HSTMT ? read_diagnostics(SQL_HANDLE_STMT, handles_->stmt)
                                                      : read_diagnostics(SQL_HANDLE_DBC, handles_->dbc);
  // Asks the driver as well, since a dead link does not have to show up as a class 08 state. If
  // the driver cannot answer, the diagnostics alone decide.
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (SQL_SUCCEEDED(SQLGetConnectAttr(handles_->dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
      dead == SQL_CD_TRUE)
    diag.link_lost = true;
  // A statement that ran out of time leaves the session in an unknown state: drop it too.
  if (diag.link_lost || diag.timed_out) broken_ = true;
  handles_->free_statement();
  SqlError error{SqlErrorKind::Statement, kStatementFacility + (what.empty() ? "" : what + ": ") + diag.text};
  error.unconfirmed = sent && (diag.link_lost || diag.timed_out);
  return error;
}

// Prepares and executes one statement, leaving its handle open for query or execute to read from.
// Any earlier statement is freed first, so a connection carries one at a time. A marker error
// returns before a handle is allocated and leaves the connection usable.
SqlResult<void> SqlConnection::run(std::string_view sql, const SqlParams& params) {
  handles_->free_statement();
  if (broken_) return SqlError{SqlErrorKind::Statement, std::string(kStatementFacility) + "the connection is broken"};
  auto markers = to_odbc_markers(sql, params.size());
  if (!markers) return markers.error();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, handles_->dbc, &handles_->stmt))) {
    handles_->stmt = SQL_NULL_HSTMT;
    return fail("no statement handle", false);
  }
  if (statement_timeout_.count() > 0)
    SQLSetStmtAttr(handles_->stmt, SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(statement_timeout_.count())), 0);
  // Holds one zero-based parameter index per marker in textual order, since ODBC's ? is
  // positional. "@p2, @p1, @p2" gives 1, 0, 1, so a value named twice is bound twice.
  const auto& order = markers->order;
  // All three vectors reach their final size before the first bind. The driver keeps the addresses
  // and reads them at execution, so growing a vector inside the loop would leave earlier bindings
  // dangling.
  handles_->ints.assign(order.size(), 0);
  handles_->texts.assign(order.size(), {});
  handles_->lengths.assign(order.size(), 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const SqlParam& param = params[order[i]];
    auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLRETURN rc;
    if (param.is_int()) {
      handles_->ints[i] = param.as_int();
      handles_->lengths[i] = 0;
      rc = SQLBindParameter(handles_->stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                            &handles_->ints[i], 0, &handles_->lengths[i]);
    } else {
      std::u16string wide = to_utf16(param.as_text());
      auto& buffer = handles_->texts[i];
      buffer.assign(wide.begin(), wide.end());
      buffer.push_back(0);
      SQLULEN units = wide.size();
      // The length is in bytes and leaves out the terminator: "abc" with two-byte units gives 6.
      handles_->lengths[i] = static_cast<SQLLEN>(units * sizeof(SQLWCHAR));
      // Size 0 is what requests nvarchar(max), so an empty text is declared with size 1 instead.
      // Three units give 3, and 5000 units give 0.
      SQLULEN column_size = units == 0 ? 1 : units > kNvarcharMaxUnits ? 0 : units;
      rc = SQLBindParameter(handles_->stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, column_size, 0,
                            buffer.data(), static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)),
                            &handles_->lengths[i]);
    }
    // The message uses the caller's own parameter number from order, not the position of the ?
    // marker.
    if (!SQL_SUCCEEDED(rc)) return fail(fmt::format("binding @p{}", order[i] + 1), false);
  }
  std::vector<SQLWCHAR> text = to_sqlwchar(markers->text);
  SQLRETURN rc = SQLExecDirectW(handles_->stmt, text.data(), SQL_NTS);
  // SQL_NO_DATA is not a failure here: ODBC returns it when an update or delete matched no rows.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) return fail("");
  return {};
}

namespace {

// Reads column `index` (1-based) of the current row.
SqlResult<SqlValue> read_value(SQLHSTMT stmt, SQLUSMALLINT index, const SqlColumn& column) {
  SQLLEN indicator = 0;
  SQLRETURN rc = SQL_SUCCESS;
  // Captures the indicator by reference, so it has to be called after SQLGetData has filled it in.
  // NULL becomes monostate whatever the column type.
  auto null_or = [&](auto value) -> SqlValue {
    if (indicator == SQL_NULL_DATA) return std::monostate{};
    return value;
  };
  switch (column.type) {
    case SqlType::Int: {
      SQLINTEGER v = 0;
      rc = SQLGetData(stmt, index, SQL_C_SLONG, &v, sizeof v, &indicator);
      if (SQL_SUCCEEDED(rc)) return null_or(static_cast<std::int32_t>(v));
      break;
    }
    case SqlType::BigInt: {
      SQLBIGINT v = 0;
      rc = SQLGetData(stmt, index, SQL_C_SBIGINT, &v, sizeof v, &indicator);
      if (SQL_SUCCEEDED(rc)) return null_or(static_cast<std::int64_t>(v));
      break;
    }
    case SqlType::SmallInt: {
      SQLSMALLINT v = 0;
      rc = SQLGetData(stmt, index, SQL_C_SSHORT, &v, sizeof v, &indicator);
      if (SQL_SUCCEEDED(rc)) return null_or(static_cast<std::int16_t>(v));
      break;
    }
    case SqlType::TinyInt: {
      SQLCHAR v = 0;
      rc = SQLGetData(stmt, index, SQL_C_UTINYINT, &v, sizeof v, &indicator);
      if (SQL_SUCCEEDED(rc)) return null_or(static_cast<std::uint8_t>(v));
      break;
    }
    case SqlType::Bit: {
      SQLCHAR v = 0;
      rc = SQLGetData(stmt, index, SQL_C_BIT, &v, sizeof v, &indicator);
      if (SQL_SUCCEEDED(rc)) return null_or(v != 0);
      break;
    }
    case SqlType::Float: {
      SQLDOUBLE v = 0;
      rc = SQLGetData(stmt, index, SQL_C_DOUBLE, &v, sizeof v, &indicator);
      if (SQL_SUCCEEDED(rc)) return null_or(static_cast<double>(v));
      break;
    }
    case SqlType::Decimal: {
      // Decimals are fetched as characters, which keeps each digit; a double would round long
      // values. Precision and scale come from the column description.
      SQLCHAR v[96] = {};
      rc = SQLGetData(stmt, index, SQL_C_CHAR, v, sizeof v, &indicator);
      if (SQL_SUCCEEDED(rc))
        return null_or(SqlDecimal{reinterpret_cast<const char*>(v), column.precision, column.scale});
      break;
    }
    case SqlType::DateTime: {
      SQL_TIMESTAMP_STRUCT v{};
      rc = SQLGetData(stmt, index, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &indicator);
      if (SQL_SUCCEEDED(rc))
        return null_or(SqlDateTime{v.year, v.month, v.day, v.hour, v.minute, v.second, v.fraction});
      break;
    }
    case SqlType::Binary: {
      std::string bytes;
      unsigned char chunk[4096];
      // Each call returns the next piece of the value. The indicator holds the bytes that remained
      // before the call, or SQL_NO_TOTAL, so a larger figure means a full chunk: 10000 bytes
      // arrive as 4096, 4096 and 1808.
      for (;;) {
        rc = SQLGetData(stmt, index, SQL_C_BINARY, chunk, sizeof chunk, &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) break;
        if (indicator == SQL_NULL_DATA) return SqlValue{std::monostate{}};
        std::size_t got = (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(sizeof chunk))
                              ? sizeof chunk
                              : static_cast<std::size_t>(indicator);
        bytes.append(reinterpret_cast<const char*>(chunk), got);
        if (rc == SQL_SUCCESS) break;
      }
      if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return SqlValue{std::move(bytes)};
      break;
    }
    case SqlType::Text:
    case SqlType::Other: {
      std::string text;
      // The extra unit is for the terminator the driver writes into each piece, which leaves
      // kTextChunkUnits of text per call.
      std::vector<SQLWCHAR> chunk(kTextChunkUnits + 1);
      const auto chunk_bytes = static_cast<SQLLEN>(chunk.size() * sizeof(SQLWCHAR));
      for (;;) {
        rc = SQLGetData(stmt, index, SQL_C_WCHAR, chunk.data(), chunk_bytes, &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) break;
        if (indicator == SQL_NULL_DATA) return SqlValue{std::monostate{}};
        // The indicator is in bytes and counts what was left before this call. With two-byte
        // units, a 5000-unit text first reports 10000, more than the buffer, so 4096 units are
        // taken; the second call reports 1808 and yields the last 904.
        std::size_t units = (indicator == SQL_NO_TOTAL || indicator >= chunk_bytes)
                                ? kTextChunkUnits
                                : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
        append_utf8(text, chunk.data(), units);
        // Plain success means the value is complete, whereas success with info means it was
        // truncated and another piece follows.
        if (rc == SQL_SUCCESS) break;
      }
      if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return SqlValue{std::move(text)};
      break;
    }
  }
  // The message gives a zero-based index although ODBC counts from 1. query passes this text to
  // fail, which adds the driver's diagnostics.
  return SqlError{SqlErrorKind::Statement, fmt::format("reading column {} `{}`", index - 1, column.name)};
}

}  // namespace

// Returns the rows of the first result that has columns, or an empty vector if there is none.
// Statements before it that merely report a row count are skipped, so a batch may write first and
// select afterwards.
SqlResult<std::vector<SqlRow>> SqlConnection::query(std::string_view sql, const SqlParams& params) {
  auto started = run(sql, params);
  if (!started) return started.error();
  SQLHSTMT stmt = handles_->stmt;
  std::vector<SqlRow> rows;
  for (;;) {
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count))) return fail("");
    if (count > 0) break;
    SQLRETURN more = SQLMoreResults(stmt);
    if (more == SQL_NO_DATA) {
      handles_->free_statement();
      return rows;
    }
    if (!SQL_SUCCEEDED(more)) return fail("");
  }
  SQLSMALLINT count = 0;
  SQLNumResultCols(stmt, &count);
  // The column descriptions are shared by every row of the result, so they are built once and
  // outlive the statement handle through the rows.
  auto columns = std::make_shared<std::vector<SqlColumn>>();
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeColW(stmt, i, name, 255, &name_length, &type, &size, &digits, &nullable)))
      return fail("describing the result");
    SqlColumn column;
    // The reported name length is clamped at both ends, so a negative or overlong figure cannot
    // read outside the buffer.
    append_utf8(column.name, name, std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(name_length, 0)), 255));
    column.type = column_type(type);
    column.precision = static_cast<int>(size);
    column.scale = digits;
    columns->push_back(std::move(column));
  }
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return fail("");
    std::vector<SqlValue> values;
    values.reserve(columns->size());
    // Columns are read from left to right because a driver need not support SQLGetData in any
    // other order.
    for (std::size_t i = 0; i < columns->size(); ++i) {
      auto value = read_value(stmt, static_cast<SQLUSMALLINT>(i + 1), (*columns)[i]);
      if (!value) return fail(value.error().text);
      values.push_back(std::move(*value));
    }
    rows.emplace_back(columns, std::move(values));
  }
  // Later results are drained so that an error in them is not lost.
  for (;;) {
    SQLRETURN more = SQLMoreResults(stmt);
    if (more == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(more)) return fail("");
  }
  handles_->free_statement();
  return rows;
}

// Collects the affected-row counts of the batch in order. Results with columns are stepped over
// without being fetched, and an error in any later statement discards the counts gathered so far.
SqlResult<std::vector<std::int64_t>> SqlConnection::execute(std::string_view sql, const SqlParams& params) {
  auto started = run(sql, params);
  if (!started) return started.error();
  SQLHSTMT stmt = handles_->stmt;
  std::vector<std::int64_t> counts;
  for (;;) {
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &columns))) return fail("");
    if (columns == 0) {
      SQLLEN affected = -1;
      // A count of -1 means the driver has none for this statement, so nothing is added; positions
      // in the vector therefore need not match the statements in the text.
      if (SQL_SUCCEEDED(SQLRowCount(stmt, &affected)) && affected >= 0) counts.push_back(affected);
    }
    SQLRETURN more = SQLMoreResults(stmt);
    if (more == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(more)) return fail("");
  }
  handles_->free_statement();
  return counts;
}

// Sends all statements as one transaction in a single batch. They share one parameter list, so @p1
// means the same value in each of them.
SqlResult<std::vector<std::int64_t>> SqlConnection::execute_together(const std::vector<std::string_view>& statements,
                                                                     const SqlParams& params) {
  std::string batch = kBeginTogether;
  for (auto statement : statements) {
    batch.append(statement);
    batch += ";\n";
  }
  batch += kCommitTogether;
  auto counts = execute(batch, params);
  // Errors that XACT_ABORT does not cover (such as a missing table) end the batch with the
  // transaction still open: it must not go back to the pool that way.
  if (!counts && !counts.error().unconfirmed && !broken_) (void)execute(kRollbackOpen);
  return counts;
}

// Any failure marks the connection broken, even one that fail did not classify as a lost link or a
// timeout.
SqlResult<void> SqlConnection::ping() {
  auto rows = query(kPingStatement);
  if (!rows) {
    broken_ = true;
    return rows.error();
  }
  return {};
}

// ---- @pN markers --------------------------------------------------------------------

SqlResult<SqlMarkers> to_odbc_markers(std::string_view sql, std::size_t param_count) {
  SqlMarkers out;
  out.text.reserve(sql.size());
  std::size_t i = 0;
  auto copy_until = [&](std::string_view end) {
    // Copies up to and including the end mark; when it is missing, the rest of the text is copied
    // and the main loop ends.
    std::size_t stop = sql.find(end, i);
    stop = stop == std::string_view::npos ? sql.size() : stop + end.size();
    out.text.append(sql.substr(i, stop - i));
    i = stop;
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '[') {
      // A doubled closing quote inside stays inside: copying to the next one and going on
      // re-enters the literal at the doubled quote.
      char close = c == '[' ? ']' : c;
      out.text += c;
      ++i;
      copy_until(std::string_view(&close, 1));
      continue;
    }
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      copy_until("\n");
      continue;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      out.text += "/*";
      i += 2;
      copy_until("*/");
      continue;
    }
    // Looks at the preceding character so that the tail of a longer name, as in "x@p1" or "@@p1",
    // is not taken for a marker.
    bool word_start = i == 0 || !(std::isalnum(static_cast<unsigned char>(sql[i - 1])) || sql[i - 1] == '_' ||
                                  sql[i - 1] == '@');
    if (c == '@' && word_start && i + 2 < sql.size() && (sql[i + 1] == 'p' || sql[i + 1] == 'P') &&
        std::isdigit(static_cast<unsigned char>(sql[i + 2]))) {
      std::size_t j = i + 2;
      std::size_t number = 0;
      // Stopping at 100000 keeps a long run of digits from overflowing the number.
      while (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j])) && number < 100000)
        number = number * 10 + static_cast<std::size_t>(sql[j++] - '0');
      // "@p1" followed by a letter, digit or underscore is an ordinary variable such as "@p1x",
      // and is copied through unchanged.
      bool word_end = j == sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '_');
      if (word_end) {
        if (number == 0 || number > param_count)
          return SqlError{SqlErrorKind::Statement,
                          fmt::format("{}statement names @p{} but {} values are bound", kStatementFacility, number,
                                      param_count)};
        out.text += '?';
        // Markers count from 1 and the parameter list from 0.
        out.order.push_back(number - 1);
        i = j;
        continue;
      }
    }
    out.text += c;
    ++i;
  }
  return out;
}

}  // namespace portico::model
