// Logging in to the server through the ODBC driver: right and wrong credentials, a refused
// login, a database that does not exist. No error text shows a password.
#include "sql_test_env.h"

using namespace portico::model;

namespace {

class SqlLogin : public sqltest::StandinSuite {};

TEST_F(SqlLogin, RightCredentialsOpenAWorkingConnection) {
  auto connection = connect("userdb");
  ASSERT_TRUE(connection);
  auto rows = connection->query("select count(*) from chr_log_info");
  ASSERT_TRUE(rows) << rows.error().text;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().get_i32(0).value(), 3);
}

TEST_F(SqlLogin, FailuresAreConnectErrorsWithTheServersTextAndNoPassword) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    std::string database;
    std::string says;
  };
  // The unknown user and unknown database rows send the real password, so the leak check covers
  // that one as well as the made-up one.
  const Case cases[] = {
      {"wrong password", sql().user(), "Wrong-pw-123", "userdb", "Login failed for user 'portico'."},
      {"unknown user", "intruder", sql().password(), "userdb", "Login failed for user 'intruder'."},
      {"unknown database", sql().user(), sql().password(), "nosuchdb", "Cannot open database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SqlConnectConfig settings = config("userdb");
    settings.user = c.user;
    settings.password = c.password;
    settings.database = c.database;
    auto opened = SqlConnection::open(settings, default_odbc_driver(), std::chrono::seconds(10));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, SqlErrorKind::Connect);
    EXPECT_NE(opened.error().text.find(c.says), std::string::npos) << opened.error().text;
    EXPECT_EQ(opened.error().text.find(c.password), std::string::npos) << opened.error().text;
  }
}

TEST_F(SqlLogin, RefusedLoginsFailUntilTheServerAcceptsAgain) {
  sql().set_refuse_logins(true);
  auto refused = SqlConnection::open(config("userdb"), default_odbc_driver(), std::chrono::seconds(10));
  // Logins are accepted again before the first assertion, since a failed ASSERT returns at once
  // and would leave the shared server refusing the tests that follow.
  sql().set_refuse_logins(false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("Login failed for user 'portico'."), std::string::npos);
  EXPECT_EQ(refused.error().text.find(sql().password()), std::string::npos);
  EXPECT_TRUE(connect("userdb"));
}

TEST_F(SqlLogin, NoServerOnThePortIsAConnectError) {
  SqlConnectConfig settings = config("userdb");
  const testsupport::ReservedPort dead;  // nothing listens there
  settings.port = dead.port();
  auto opened = SqlConnection::open(settings, default_odbc_driver(), std::chrono::seconds(5));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, SqlErrorKind::Connect);
  EXPECT_NE(opened.error().text.find("SQL Server connect to 127.0.0.1"), std::string::npos) << opened.error().text;
}

TEST_F(SqlLogin, TheDatabaseOfTheConnectionStringIsTheOneUsed) {
  auto game = connect("gamedb");
  ASSERT_TRUE(game);
  EXPECT_TRUE(game->query("select count(*) from tb_item"));
  // The first test reads this table through userdb, so "Invalid object name" here shows that the
  // session really is in gamedb.
  auto missing = game->query("select count(*) from chr_log_info");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, SqlErrorKind::Statement);
  EXPECT_NE(missing.error().text.find("Invalid object name"), std::string::npos) << missing.error().text;
  // A statement the server rejects does not mark the connection broken, so it can still be used.
  EXPECT_FALSE(game->broken());
}

}  // namespace
