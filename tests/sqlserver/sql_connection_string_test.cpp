// Reading the service's ADO.NET connection strings and rewriting @pN markers.
#include <gtest/gtest.h>

#include "model/sql_connection.h"
#include "model/sql_connection_string.h"

using namespace portico::model;

namespace {

// Checks two text conversions that need no server. parse_connection_string turns an ADO.NET string
// into a config or a Config error, and that config in turn gives the redacted text, the target
// name and the ODBC connection string. to_odbc_markers swaps @pN names for ? and records which
// value each ? takes. The case tables are walked in loops that stop at the first failed ASSERT,
// with SCOPED_TRACE naming the row. The tests share nothing but these constant tables.
struct ParseCase {
  const char* name;
  const char* text;
  const char* host;
  int port;
  const char* database;
  const char* user;
  const char* password;
};

// Keys match in either case and under several synonyms, and blanks around names and values are
// dropped: "SERVER = db3 , 99 " gives host db3 and port 99. A tcp: prefix is cut off, a missing
// port becomes kSqlDefaultPort, and a key that is absent leaves an empty string.
const ParseCase kParsed[] = {
    {"plain", "server=db1,1500;database=Acc;user id=sa;password=pw;", "db1", 1500, "Acc", "sa", "pw"},
    {"synonyms", "Data Source=tcp:db2;Initial Catalog=G;UID=u;PWD=p", "db2", kSqlDefaultPort, "G", "u", "p"},
    {"more synonyms", "SERVER = db3 , 99 ; DatabaseName=x; username=n; Password=q;", "db3", 99, "x", "n", "q"},
    {"user key", "server=h;user=v;databasename=d", "h", kSqlDefaultPort, "d", "v", ""},
    {"quoted with ; and doubled quote", "server=h;password=\"a;b\"\"c\";user id='it''s'", "h", kSqlDefaultPort, "",
     "it's", "a;b\"c"},
    {"flags", "server=h;integrated security=SSPI;encrypt=false;trustservercertificate=true;"
              "trustservercertificateca=/etc/ca.pem;application name=portico", "h", kSqlDefaultPort, "", "", ""},
};

TEST(SqlConnectionString, ReadsTheListedKeys) {
  for (const auto& c : kParsed) {
    SCOPED_TRACE(c.name);
    auto config = parse_connection_string(c.text);
    ASSERT_TRUE(config) << config.error().text;
    EXPECT_EQ(config->host, c.host);
    EXPECT_EQ(config->port, c.port);
    EXPECT_EQ(config->database, c.database);
    EXPECT_EQ(config->user, c.user);
    EXPECT_EQ(config->password, c.password);
  }
  // The flags row is picked by its position, so a row inserted above it must move this index too.
  auto flags = parse_connection_string(kParsed[5].text);
  ASSERT_TRUE(flags);
  EXPECT_TRUE(flags->integrated_security);
  EXPECT_FALSE(flags->encrypt);
  EXPECT_TRUE(flags->trust_server_certificate);
  EXPECT_EQ(flags->trust_server_certificate_ca, "/etc/ca.pem");
  EXPECT_EQ(flags->application_name, "portico");
}

struct BadCase {
  const char* name;
  const char* text;
  const char* names;  // what the error text must mention
};

// Each text holds Secret99, so the leak check below has something to find in each row. Port 70000
// is above 65535, the highest TCP port. The stray pair is named by its position, "pair 2", because
// repeating its text would show the secret.
const BadCase kRefused[] = {
    {"unknown key", "server=h;password=Secret99;max pool size=5", "max pool size"},
    {"no server", "database=d;password=Secret99", "server"},
    {"bad port", "server=h,70000;password=Secret99", "server"},
    {"port not a number", "server=h,abc;password=Secret99", "server"},
    {"bad flag", "server=h;encrypt=maybe;password=Secret99", "encrypt"},
    {"pair without =", "server=h;Secret99;user id=u", "pair 2"},
    {"unclosed quote", "server=h;password='Secret99", "password"},
};

TEST(SqlConnectionString, RefusesWhatItCannotReadWithoutShowingThePassword) {
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    auto config = parse_connection_string(c.text);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().kind, SqlErrorKind::Config);
    EXPECT_NE(config.error().text.find(c.names), std::string::npos) << config.error().text;
    EXPECT_EQ(config.error().text.find("Secret99"), std::string::npos) << config.error().text;
  }
}

TEST(SqlConnectionString, RedactedFormHidesThePassword) {
  auto config = parse_connection_string("server=h,1;database=d;user id=u;password=Secret99");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->redacted().find("Secret99"), std::string::npos);
  EXPECT_NE(config->redacted().find("password=***"), std::string::npos);
  EXPECT_EQ(config->target(), "h,1/d");
}

// An ODBC value in braces ends at a single closing brace, so one inside the value is doubled. The
// password x};DRIVER=evil;{ becomes {x}};DRIVER=evil;{} and stays one value.
TEST(SqlConnectionString, OdbcValuesAreBracedSoTheyCannotAddAttributes) {
  auto config = parse_connection_string("server=h,1;database=d;user id=u;password=\"x};DRIVER=evil;{\"");
  ASSERT_TRUE(config);
  std::string odbc = odbc_connection_string(*config, kSqlDefaultOdbcDriver);
  EXPECT_NE(odbc.find("PWD={x}};DRIVER=evil;{};"), std::string::npos) << odbc;
  EXPECT_EQ(odbc.find("DRIVER=evil;D"), std::string::npos);
  EXPECT_NE(odbc.find("PORT=1;"), std::string::npos);
  EXPECT_NE(odbc.find("TDS_Version="), std::string::npos);
  // The driver name decides how the address is written: here host and port share one SERVER value,
  // where the default driver gets a separate PORT attribute.
  std::string other = odbc_connection_string(*config, "ODBC Driver 18 for SQL Server");
  EXPECT_NE(other.find("SERVER={h,1};"), std::string::npos) << other;
}

struct MarkerCase {
  const char* name;
  const char* sql;
  std::size_t params;
  const char* text;
  // Zero-based index of the bound value for each ?, from left to right.
  std::vector<std::size_t> order;
};

// Each ? uses up one value, so a reused name repeats its index: @P2, @p2, @p1 gives 1, 1, 0.
// Digits are read to their end, so @p10 is index 9 and not @p1 followed by a 0.
const MarkerCase kMarkers[] = {
    {"in order", "SELECT a From t WHERE x = @p1 and y = @p2", 2, "SELECT a From t WHERE x = ? and y = ?", {0, 1}},
    {"reversed and reused", "update t set a = @P2 + @p2 where b = @p1", 2, "update t set a = ? + ? where b = ?",
     {1, 1, 0}},
    {"literal, bracket and comments left alone",
     "insert into t values('@p1', [@p1], @p1) -- @p1\n/* @p1 */", 1,
     "insert into t values('@p1', [@p1], ?) -- @p1\n/* @p1 */", {0}},
    {"doubled quote inside a literal", "select 'it''s @p1', @p1", 1, "select 'it''s @p1', ?", {0}},
    {"other names untouched", "select @p1x, @@p1, x@p1, @p10", 10, "select @p1x, @@p1, x@p1, ?", {9}},
};

TEST(SqlMarkers, RewritesParameterNamesOutsideQuotes) {
  for (const auto& c : kMarkers) {
    SCOPED_TRACE(c.name);
    auto markers = to_odbc_markers(c.sql, c.params);
    ASSERT_TRUE(markers) << markers.error().text;
    EXPECT_EQ(markers->text, c.text);
    EXPECT_EQ(markers->order, c.order);
  }
}

// Numbers run from 1 to the count of values. With two values both @p3 and @p0 fall outside that
// range.
TEST(SqlMarkers, AMarkerWithoutAValueIsAnError) {
  auto markers = to_odbc_markers("select @p3", 2);
  ASSERT_FALSE(markers);
  EXPECT_EQ(markers.error().kind, SqlErrorKind::Statement);
  EXPECT_NE(markers.error().text.find("@p3"), std::string::npos);
  EXPECT_FALSE(to_odbc_markers("select @p0", 2));
}

}  // namespace
