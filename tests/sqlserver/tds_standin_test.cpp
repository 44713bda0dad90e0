// The stand-in itself, through raw ODBC calls: parameters of every type it decodes
// (including NULL) reach SQLite as the values sent, prepared statements run, and batches
// with several statements answer each one.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "model/sql_connection_string.h"
#include "tds_standin.h"

namespace {

using testsupport::TdsStandin;

// Owns one environment, one connection and one statement handle, allocated in that order because
// each is made from the one before.
class OdbcHandles {
 public:
  explicit OdbcHandles(const std::string& connection) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The ODBC version must be set before a connection handle is allocated from this environment,
    // or that allocation fails with a sequence error.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    // A failed connect is only recorded here, so a test must assert connected() before it uses
    // stmt().
    connected_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0,
                                                nullptr, SQL_DRIVER_NOPROMPT));
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
  }
  // Children go before parents, and an open connection must be disconnected before its handle can
  // be freed.
  ~OdbcHandles() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  bool connected() const { return connected_; }
  SQLHSTMT stmt() const { return stmt_; }
  // Reads only the first record, and the next call on the statement clears it, so ask right after
  // the failure. With no record the zeroed buffer gives an empty string.
  std::string diagnostics() const {
    SQLCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, state, &native, text, sizeof text, &length);
    return reinterpret_cast<char*>(text);
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  bool connected_ = false;
};

std::string odbc_connection(const TdsStandin& sql) {
  // Braces keep a semicolon inside the password from ending the value. The UTF-8 client charset
  // lets the two bytes of the accented letter in the tests pass unchanged.
  return std::string("DRIVER={") + portico::model::kSqlDefaultOdbcDriver +
         "};SERVER=127.0.0.1;PORT=" + std::to_string(sql.port()) +
         ";TDS_Version=7.4;ClientCharset=UTF-8;DATABASE=userdb;UID=" + sql.user() + ";PWD={" + sql.password() + "};";
}

TEST(TdsStandin, DecodesEveryParameterTypeAndNull) {
  TdsStandin sql;
  OdbcHandles odbc(odbc_connection(sql));
  ASSERT_TRUE(odbc.connected());
  SQLHSTMT stmt = odbc.stmt();

  SQLINTEGER id = 3, int_value = -7;
  // Below the 32-bit minimum of -2147483648, so a decoder that cut it to four bytes would be
  // noticed.
  SQLBIGINT big = -9000000000LL;
  SQLSMALLINT small = 1234;
  // 200 is above 127 and would come out as -56 if the byte were read as signed.
  SQLCHAR tiny = 200, bit = 1;
  SQLCHAR decimal_text[] = "-42.75";
  SQLDOUBLE real = 0.125;
  SQLCHAR latin[] = "caf\xC3\xA9";
  SQL_TIMESTAMP_STRUCT when{2026, 12, 15, 19, 24, 5, 0};
  // The driver reads values and length indicators when the statement executes, not when they are
  // bound, so these variables must outlive SQLExecDirect.
  SQLLEN no_length = 0, null_value = SQL_NULL_DATA, text_length = SQL_NTS;
  SQLINTEGER unused = 0;
  struct Bound {
    SQLSMALLINT c_type, sql_type;
    SQLULEN size;
    SQLSMALLINT digits;
    SQLPOINTER value;
    SQLLEN* length;
  };
  // The order is that of the question marks, of the table's columns and of both expected lists
  // below. The timestamp's size of 23 is the length of "2026-12-15 19:24:05.000", with 3 fraction
  // digits.
  const Bound bound[] = {
      {SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, &no_length},
      {SQL_C_SLONG, SQL_INTEGER, 0, 0, &int_value, &no_length},
      {SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &big, &no_length},
      {SQL_C_SSHORT, SQL_SMALLINT, 0, 0, &small, &no_length},
      {SQL_C_UTINYINT, SQL_TINYINT, 0, 0, &tiny, &no_length},
      {SQL_C_BIT, SQL_BIT, 0, 0, &bit, &no_length},
      {SQL_C_CHAR, SQL_DECIMAL, 10, 2, decimal_text, &text_length},
      {SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &real, &no_length},
      {SQL_C_SLONG, SQL_INTEGER, 0, 0, &unused, &null_value},
      {SQL_C_CHAR, SQL_VARCHAR, 40, 0, latin, &text_length},
      {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &when, &no_length},
  };
  for (SQLUSMALLINT i = 0; i < sizeof bound / sizeof bound[0]; ++i) {
    const Bound& b = bound[i];
    // ODBC numbers parameters from 1, the array from 0.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(stmt, i + 1, SQL_PARAM_INPUT, b.c_type, b.sql_type, b.size, b.digits,
                                               b.value, 0, b.length)));
  }
  SQLCHAR insert[] = "insert into type_samples values (?,?,?,?,?,?,?,?,?,?,?)";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, insert, SQL_NTS))) << odbc.diagnostics();

  EXPECT_EQ(sql.query("userdb", "select * from type_samples where id = 3"),
            (TdsStandin::Rows{{"3", "-7", "-9000000000", "1234", "200", "1", "-42.75", "0.125", std::nullopt,
                               "caf\xC3\xA9", "2026-12-15 19:24:05.000"}}));
  auto received = sql.statements("rpc");
  ASSERT_EQ(received.size(), 1u);
  std::vector<std::string> types;
  for (const auto& param : received[0].params) types.push_back(param.type);
  EXPECT_EQ(types, (std::vector<std::string>{"int", "int", "bigint", "smallint", "tinyint", "bit", "decimal",
                                             "float", "int", "varchar", "datetime2"}));
  // Index 8 is the ninth parameter, bound with SQL_NULL_DATA: it keeps its type "int" but carries
  // no value.
  EXPECT_EQ(received[0].params[8].value, std::nullopt);
}

TEST(TdsStandin, RunsPreparedStatementsAndEveryStatementOfABatch) {
  TdsStandin sql;
  OdbcHandles odbc(odbc_connection(sql));
  ASSERT_TRUE(odbc.connected());
  SQLHSTMT stmt = odbc.stmt();

  SQLCHAR prepared[] = "select propid from chr_log_info where id_loginid = 'a1'";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, prepared, SQL_NTS)));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << odbc.diagnostics();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    SQLINTEGER propid = 0;
    SQLLEN indicator = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &propid, 0, &indicator)));
    EXPECT_EQ(propid, 7);
    // The cursor must be closed before the next round, or SQLExecute fails because a result is
    // still open.
    SQLCloseCursor(stmt);
  }
  // A lower bound, since the driver may send calls of its own besides the two executions.
  EXPECT_GE(sql.statements("rpc").size(), 2u);

  SQLCHAR batch[] = "update chr_log_info set propid = 8 where id_loginid = 'a1'; select propid from chr_log_info "
                    "where id_loginid = 'a1'";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, batch, SQL_NTS))) << odbc.diagnostics();
  SQLLEN affected = -1;
  SQLRowCount(stmt, &affected);
  EXPECT_EQ(affected, 1);
  // The update's row count is the first result, and it has no rows to fetch; this steps to the
  // select's result.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLMoreResults(stmt)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
  SQLINTEGER propid = 0;
  SQLLEN indicator = 0;
  SQLGetData(stmt, 1, SQL_C_SLONG, &propid, 0, &indicator);
  // 8 instead of the earlier 7 shows that the update took effect before the select ran.
  EXPECT_EQ(propid, 8);
}

}  // namespace
