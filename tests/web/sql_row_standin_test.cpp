// read_sql_row over rows that came through the ODBC driver from the SQL Server stand-in:
// the column types it sees are the ones the server declares, not ones a test builds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

#include "model/row_reader.h"
#include "model/sql_connection.h"
#include "model/sql_connection_string.h"
#include "tds_standin.h"

namespace {

using namespace portico::model;

class SqlRowThroughDriver : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new testsupport::TdsStandin(); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }

  std::vector<SqlRow> query(const std::string& sql, const SqlParams& params) {
    auto config = parse_connection_string(standin_->connection_string("userdb"));
    EXPECT_TRUE(config) << config.error().text;
    auto conn = SqlConnection::open(*config, default_odbc_driver(), std::chrono::seconds(10));
    EXPECT_TRUE(conn) << conn.error().text;
    if (!conn) return {};
    auto rows = (*conn)->query(sql, params);
    EXPECT_TRUE(rows) << rows.error().text;
    return rows ? *rows : std::vector<SqlRow>{};
  }

  static testsupport::TdsStandin* standin_;
};

testsupport::TdsStandin* SqlRowThroughDriver::standin_ = nullptr;

TEST_F(SqlRowThroughDriver, IntColumnsReadOtherTypesAndNullsGiveZero) {
  const std::string sql =
      "select int_col, bigint_col, smallint_col, decimal_col, nvarchar_col from dbo.type_samples where id = @p1";
  struct Case {
    int id;
    std::size_t column;
    std::int32_t expected;
  } cases[] = {
      {1, 0, std::numeric_limits<std::int32_t>::min()},  // int
      {1, 1, 0},                                          // bigint: another type
      {1, 2, 0},                                          // smallint: another type
      {1, 3, 0},                                          // decimal: another type
      {1, 4, 0},                                          // nvarchar: another type
      {1, 5, 0},                                          // beyond the row
      {2, 0, 0},                                          // NULL int
  };
  for (const auto& c : cases) {
    auto rows = query(sql, {SqlParam(c.id)});
    ASSERT_EQ(rows.size(), 1u) << "id " << c.id;
    EXPECT_EQ(read_sql_row(rows[0], c.column), c.expected) << "id " << c.id << " column " << c.column;
  }
}

TEST_F(SqlRowThroughDriver, BalancesOfAnAccountRow) {
  auto rows = query("select webyuanbao, webgold from dbo.chr_log_info where id_loginid = @p1",
                    {SqlParam(std::string("a1"))});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(read_sql_row(rows[0], 0), 500);
  EXPECT_EQ(read_sql_row(rows[0], 1), 300);
}

}  // namespace
