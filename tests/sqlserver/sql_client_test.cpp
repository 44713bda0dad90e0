/*
 * Sends a login lookup, an update and a select over type_samples through a pooled connection to
 * TdsStandin, then prints the statements it recorded; only the success of the calls and the
 * lookup's single row are checked.
 */
#include <gtest/gtest.h>

#include "model/sql_pool.h"
#include "tds_standin.h"

using namespace portico::model;

TEST(Scratch, Basic) {
  testsupport::TdsStandin sql;
  auto pool = SqlPool::build(sql.connection_string("userdb"));
  ASSERT_TRUE(pool) << pool.error().text;
  auto conn = (*pool)->get();
  ASSERT_TRUE(conn) << conn.error().text;
  auto rows = conn->query("SELECT * From chr_log_info WHERE id_loginid = @p1 and id_passwd = @p2", {"a1", "secret1"});
  ASSERT_TRUE(rows) << rows.error().text;
  EXPECT_EQ(rows->size(), 1u);
  // EXPECT lets the test go on with no rows, so front() needs its own check.
  if (!rows->empty()) std::cout << rows->front().debug() << "\n";
  auto counts = conn->execute("update dbo.chr_log_info set dbo.chr_log_info.webgold = dbo.chr_log_info.webgold - @p1 where id_loginid = @p2", {30, "a1"});
  ASSERT_TRUE(counts) << counts.error().text;
  for (auto c : *counts) std::cout << "count " << c << "\n";
  auto all = conn->query("select * from type_samples");
  ASSERT_TRUE(all) << all.error().text;
  std::cout << debug(*all) << "\n";
  for (auto& s : sql.statements()) {
    std::cout << s.kind << " | " << s.proc << " | " << s.sql;
    for (auto& p : s.params) std::cout << " | " << p.type << "=" << p.value.value_or("NULL");
    std::cout << "\n";
  }
}
