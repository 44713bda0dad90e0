// The service's statements, each with its bound values, as the server receives and runs
// them: the texts the server logs, the types the values arrive as, affected-row counts,
// the rows they leave behind, and values that look like SQL staying data.
#include "sql_test_env.h"

using namespace portico::model;
using testsupport::TdsStandin;

namespace {

class SqlStatements : public sqltest::StandinSuite {};

struct StatementCase {
  const char* name;
  const char* database;
  const char* sql;
  // Values in marker order: the first is @p1.
  SqlParams params;
  bool is_query;
  std::size_t rows_or_affected;  // rows of a query, affected rows of a statement
  const char* check;             // read on the server's data afterwards ("" for none)
  // Cells are compared as text, so numbers are written as strings.
  TdsStandin::Rows expected;
};

// Run in order: later cases see what earlier ones wrote (a1 starts with webyuanbao 500,
// webgold 300, propid 7).
const std::vector<StatementCase>& statement_cases() {
  // Rows depend on earlier ones. The gold of a1 goes 300 - 30 = 270 and later 270 + 30 = 300. The
  // update for "nobody" changes no row, so the sum stays at 310, of which 300 belongs to a1.
  // Moving or removing a debit changes these expected values.
  static const std::vector<StatementCase> cases = {
      {"credential check, right password", "userdb",
       "SELECT * From chr_log_info WHERE id_loginid = @p1 and id_passwd = @p2", {"a1", "secret1"}, true, 1, "", {}},
      {"credential check, wrong password", "userdb",
       "SELECT * From chr_log_info WHERE id_loginid = @p1 and id_passwd = @p2", {"a1", "secret"}, true, 0, "", {}},
      {"balance", "userdb", "SELECT webyuanbao,webgold,propid From chr_log_info WHERE id_loginid = @p1", {"a1"}, true,
       1, "", {}},
      {"in the game", "userdb", "SELECT * From LoginTable WHERE user_id = @p1", {"c3"}, true, 1, "", {}},
      {"not in the game", "userdb", "SELECT * From LoginTable WHERE user_id = @p1", {"a1"}, true, 0, "", {}},
      {"debit gold", "userdb",
       "update dbo.chr_log_info set dbo.chr_log_info.webgold = dbo.chr_log_info.webgold - @p1 where id_loginid = @p2",
       {30, "a1"}, false, 1, "select webgold from chr_log_info where id_loginid = 'a1'", {{"270"}}},
      {"debit yuanbao", "userdb",
       "update dbo.chr_log_info set dbo.chr_log_info.webyuanbao = dbo.chr_log_info.webyuanbao - @p1 where "
       "id_loginid = @p2",
       {50, "a1"}, false, 1, "select webyuanbao from chr_log_info where id_loginid = 'a1'", {{"450"}}},
      {"propid lookup", "userdb", "SELECT propid From chr_log_info WHERE id_loginid = @p1", {"a1"}, true, 1, "", {}},
      {"pay table entry", "userdb", "insert into TB_PAYTABLE(payUserIdx,payValue) values(@p1,@p2)", {7, 30}, false, 1,
       "select payUserIdx, payValue from TB_PAYTABLE", {{"7", "30"}}},
      {"billing line", "userdb",
       "insert into tb_billingInfo(logType,LogFrom,logTarget,LogValue) values(4,'VarnexExchage',@p1,@p2)", {"a1", 30},
       false, 1, "select logType, LogFrom, logTarget, LogValue from tb_billingInfo",
       {{"4", "VarnexExchage", "a1", "30"}}},
      {"web gold added", "userdb",
       "update dbo.chr_log_info set dbo.chr_log_info.webgold = dbo.chr_log_info.webgold + @p1 where id_loginid = @p2",
       {30, "a1"}, false, 1, "select webgold from chr_log_info where id_loginid = 'a1'", {{"300"}}},
      {"web gold for nobody", "userdb",
       "update dbo.chr_log_info set dbo.chr_log_info.webgold = dbo.chr_log_info.webgold + @p1 where id_loginid = @p2",
       {30, "nobody"}, false, 0, "select sum(webgold) from chr_log_info", {{"310"}}},
      {"item row", "gamedb",
       "insert into tb_item(item_shopidx,item_idx,item_position,item_durability,ITEM_PARAM) values(@p1,@p2,0,@p3,1)",
       {7, 501, 2}, false, 1, "select * from tb_item", {{"7", "501", "0", "2", "1"}}},
  };
  return cases;
}

TEST_F(SqlStatements, EachStatementRunsWithItsValuesBoundByPosition) {
  auto user = connect("userdb");
  auto game = connect("gamedb");
  ASSERT_TRUE(user && game);
  for (const auto& c : statement_cases()) {
    SCOPED_TRACE(c.name);
    // The item table is in gamedb and the account tables are in userdb, so each case must go out
    // on the connection of its own database.
    SqlConnection& connection = std::string(c.database) == "gamedb" ? *game : *user;
    // Empties the log so that exactly one call can be expected for this case.
    sql().clear_statements();
    if (c.is_query) {
      auto rows = connection.query(c.sql, c.params);
      ASSERT_TRUE(rows) << rows.error().text;
      EXPECT_EQ(rows->size(), c.rows_or_affected);
    } else {
      auto affected = connection.execute(c.sql, c.params);
      ASSERT_TRUE(affected) << affected.error().text;
      // execute returns one count per statement, so a single statement gives a vector of one
      // element.
      EXPECT_EQ(*affected, std::vector<std::int64_t>{static_cast<std::int64_t>(c.rows_or_affected)});
    }
    auto received = sql().statements("rpc");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].database, c.database);
    // The names become ? on our side and are numbered again by position on the way to the server.
    // The texts match because each case uses its markers once and in rising order; a reused or
    // reversed marker would get other numbers.
    EXPECT_EQ(received[0].sql, sqltest::as_sent(c.sql));
    ASSERT_EQ(received[0].params.size(), c.params.size());
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      const SqlParam& sent = c.params[i];
      // Integers must arrive as int and text as nvarchar, which shows that they were bound with
      // their types and not written into the SQL.
      EXPECT_EQ(received[0].params[i].type, sent.is_int() ? "int" : "nvarchar") << "@p" << i + 1;
      EXPECT_EQ(received[0].params[i].value, sent.is_int() ? std::to_string(sent.as_int()) : sent.as_text());
    }
    if (*c.check) { EXPECT_EQ(sql().query(c.database, c.check), c.expected); }
  }
}

TEST_F(SqlStatements, AffectedRowsAreCountedPerStatement) {
  auto user = connect("userdb");
  ASSERT_TRUE(user);
  auto none = user->execute("update chr_log_info set propid = propid where id_loginid = @p1", {"nobody"});
  ASSERT_TRUE(none) << none.error().text;
  // No matching row still gives a count of 0, not an empty vector.
  EXPECT_EQ(*none, std::vector<std::int64_t>{0});
  // Setting propid to itself leaves the data as it was, yet the server counts the three matched
  // rows.
  auto all = user->execute("update chr_log_info set propid = propid where id_loginid <> @p1", {"nobody"});
  ASSERT_TRUE(all) << all.error().text;
  EXPECT_EQ(*all, std::vector<std::int64_t>{3});
}

TEST_F(SqlStatements, ValuesThatLookLikeSqlReachTheDatabaseAsData) {
  auto user = connect("userdb");
  ASSERT_TRUE(user);
  // The values try to close the literal, start a comment, imitate a @p2 or ? marker, or mix in
  // non-ASCII text. Each must be stored and compared as plain text.
  const std::string hostile[] = {
      "x'); DELETE FROM chr_log_info; --",
      "Robert'); DROP TABLE LoginTable;--",
      "a1' OR '1'='1",
      "@p2 \"; [dbo].[x] /* ? */",
      "N'鱼' + char(39)",
  };
  sql().clear_statements();
  for (const auto& value : hostile) {
    auto affected = user->execute(
        "insert into tb_billingInfo(logType,LogFrom,logTarget,LogValue) values(4,'VarnexExchage',@p1,@p2)",
        {value, 1});
    ASSERT_TRUE(affected) << value << ": " << affected.error().text;
    // Pasted into the SQL, the value with OR '1'='1 would turn the condition into one that matches
    // rows. Bound, it is just an unknown account, so no row comes back.
    auto found = user->query("SELECT * From chr_log_info WHERE id_loginid = @p1 and id_passwd = @p2", {value, value});
    ASSERT_TRUE(found) << found.error().text;
    EXPECT_TRUE(found->empty()) << value;
  }
  for (const auto& value : hostile) {
    std::string doubled;
    // This count is sent as literal SQL, where a quote must be doubled: a1' OR becomes a1'' OR.
    // Finding one row per value shows that it was stored unchanged.
    for (char c : value) doubled += c == '\'' ? std::string("''") : std::string(1, c);
    EXPECT_EQ(sql().query("userdb", "select count(*) from tb_billingInfo where logTarget = '" + doubled + "'"),
              TdsStandin::Rows{{"1"}})
        << value;
  }
  // Both tables keep their row counts, so neither the DELETE nor the DROP inside the values was
  // executed.
  EXPECT_EQ(sql().query("userdb", "select count(*) from chr_log_info"), TdsStandin::Rows{{"3"}});
  EXPECT_EQ(sql().query("userdb", "select count(*) from LoginTable"), TdsStandin::Rows{{"1"}});
  // Looks through the logged calls for any value inside the statement text; values may appear only
  // among the parameters.
  for (const auto& received : sql().statements("rpc"))
    for (const auto& value : hostile) EXPECT_EQ(received.sql.find(value), std::string::npos) << received.sql;
}

TEST_F(SqlStatements, ARejectedStatementIsAnErrorAndTheConnectionGoesOn) {
  auto user = connect("userdb");
  ASSERT_TRUE(user);
  auto rejected = user->query("SELECT nosuchcolumn From chr_log_info WHERE id_loginid = @p1", {"a1"});
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().kind, SqlErrorKind::Statement);
  EXPECT_NE(rejected.error().text.find("SQL Server: "), std::string::npos) << rejected.error().text;
  EXPECT_FALSE(user->broken());
  // The statement names @p2 but just one value is given, so it fails with the marker's name in the
  // error.
  auto unbound = user->query("SELECT * From chr_log_info WHERE id_loginid = @p2", {"a1"});
  ASSERT_FALSE(unbound);
  EXPECT_NE(unbound.error().text.find("@p2"), std::string::npos);
  // Neither failure harms the connection, and the same one answers a valid query.
  auto after = user->query("SELECT propid From chr_log_info WHERE id_loginid = @p1", {"a1"});
  ASSERT_TRUE(after) << after.error().text;
  EXPECT_EQ(after->size(), 1u);
}

TEST_F(SqlStatements, AStatementWithoutAResultSetGivesNoRows) {
  auto user = connect("userdb");
  ASSERT_TRUE(user);
  // An update sent through query succeeds with an empty list, so callers cannot take "no rows" for
  // a failure.
  auto rows = user->query("update chr_log_info set propid = propid where id_loginid = @p1", {"a1"});
  ASSERT_TRUE(rows) << rows.error().text;
  EXPECT_TRUE(rows->empty());
}

}  // namespace
