// One TDS stand-in per test suite, shared by its tests, and helpers to open connections
// and pools on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/sql_connection.h"
#include "model/sql_pool.h"
#include "tds_standin.h"

namespace sqltest {

class StandinSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sql_ = std::make_unique<testsupport::TdsStandin>(); }
  static void TearDownTestSuite() { sql_.reset(); }

  static testsupport::TdsStandin& sql() { return *sql_; }

  static portico::model::SqlConnectConfig config(const std::string& database) {
    auto parsed = portico::model::parse_connection_string(sql_->connection_string(database));
    EXPECT_TRUE(parsed) << parsed.error().text;
    return *parsed;
  }

  static std::unique_ptr<portico::model::SqlConnection> connect(const std::string& database) {
    auto opened = portico::model::SqlConnection::open(config(database), portico::model::default_odbc_driver(),
                                                      std::chrono::seconds(10));
    EXPECT_TRUE(opened) << opened.error().text;
    return opened ? std::move(*opened) : nullptr;
  }

  static std::shared_ptr<portico::model::SqlPool> pool(const std::string& database,
                                                       portico::model::SqlPoolSettings settings = {}) {
    auto built = portico::model::SqlPool::build(sql_->connection_string(database), std::move(settings));
    EXPECT_TRUE(built) << built.error().text;
    return built ? *built : nullptr;
  }

 private:
  static inline std::unique_ptr<testsupport::TdsStandin> sql_;
};

// The statement text as the driver sends it: our @p1 markers become the driver's @P1.
inline std::string as_sent(std::string sql) {
  for (std::size_t at = sql.find("@p"); at != std::string::npos; at = sql.find("@p", at + 2)) sql[at + 1] = 'P';
  return sql;
}

}  // namespace sqltest
