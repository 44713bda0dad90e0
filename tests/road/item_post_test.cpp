// Item posting against the running service: each delivery with its exact statements and
// parameters, the code claimed once, and the refusals that leave tables and record alone.
#include <gtest/gtest.h>

#include "road_service.h"

namespace item_post_test {

using Rows = testsupport::TdsStandin::Rows;

// All tests share one service, and with it the tables and codes that earlier tests leave behind.
// Each test therefore uses code ids of its own. DeliversEachKindOnce compares whole tables with
// single rows, so it must run before the tests that also deliver pay values or items.
class ItemRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new roadtest::RoadService(); }
  static void TearDownTestSuite() { delete service_; }
  static roadtest::RoadService& svc() { return *service_; }

  // The type picks the delivery: 110 writes a pay row and a billing row, 112 adds to webgold, 0
  // inserts an item. Status 0 marks a code as used, while 1 and 3 can both be redeemed.
  void code(const std::string& id, std::int32_t player, std::int32_t type, std::int32_t status) {
    portico::model::BsonDoc doc;
    BSON_APPEND_UTF8(doc.get(), "exchangeId", id.c_str());
    BSON_APPEND_INT32(doc.get(), "playerId", player);
    BSON_APPEND_INT32(doc.get(), "itemType", type);
    BSON_APPEND_INT32(doc.get(), "status", status);
    svc().direct().insert("PlayerDB_ZRQ5", "exchange", *doc);
  }
  // Reads the record directly from the database, past the service. The conversion accepts any
  // numeric type, so the result does not depend on the width in which the status was written. The
  // value -100 stands for a code not found and matches no status the tests expect.
  std::int64_t code_status(const std::string& id) {
    for (auto& doc : svc().direct().all("PlayerDB_ZRQ5", "exchange")) {
      bson_iter_t it;
      if (bson_iter_init_find(&it, doc.get(), "exchangeId") && id == bson_iter_utf8(&it, nullptr) &&
          bson_iter_init_find(&it, doc.get(), "status"))
        return bson_iter_as_int64(&it);
    }
    return -100;
  }
  // The count is passed as text so that a test can send something that is not a number. Values
  // enter the query unescaped and must be plain characters.
  std::string post(const std::string& account, const std::string& id, const std::string& pay_id,
                   const std::string& count) {
    return roadtest::coded(svc()
                               .request("GET", "/PostItem.aspx?account=" + account + "&exchangeId=" + id +
                                                   "&payId=" + pay_id + "&payCount=" + count)
                               .body);
  }
  // The statements (sql text and parameter values) the SQL stand-in received, logins left out.
  std::vector<std::string> statements() {
    std::vector<std::string> out;
    for (const auto& s : svc().sql().statements()) {
      // Statements without a parameter are dropped as well, so a transaction's own commands do not
      // shift the positions counted from the end below.
      if (s.kind == "login" || s.sql.find("@P") == std::string::npos) continue;
      std::string line = s.database + ": " + s.sql + " [";
      // Gives one comparable line per statement, such as "userdb: <sql> [int:7,int:30]", with NULL
      // for a parameter that has no value.
      for (std::size_t i = 0; i < s.params.size(); ++i)
        line += (i ? "," : "") + s.params[i].type + ":" + s.params[i].value.value_or("NULL");
      out.push_back(line + "]");
    }
    return out;
  }
  Rows rows(const char* db, const char* sql) { return svc().sql().query(db, sql); }
  static roadtest::RoadService* service_;
};
roadtest::RoadService* ItemRoad::service_ = nullptr;

TEST_F(ItemRoad, DeliversEachKindOnce) {
  code("PV", 7, 110, 1);
  code("WG", 7, 112, 1);
  code("IT", 7, 0, 1);
  // The balance is read first and checked as a difference, so the test does not depend on the
  // amount the account starts with.
  auto gold_before = rows("userdb", "select webgold from chr_log_info where id_loginid = 'a1'");

  svc().sql().clear_statements();
  EXPECT_EQ(post("a1", "PV", "1", "30"), "true|0|ok");
  auto pay_statements = statements();
  ASSERT_GE(pay_statements.size(), 2u);
  // Lookups may come before the delivery, so the two inserts are taken from the end of the list:
  // the pay row second to last, the billing row last.
  EXPECT_NE(pay_statements[pay_statements.size() - 2].find("insert into TB_PAYTABLE(payUserIdx,payValue)"),
            std::string::npos);
  // Both rows go in one batch whose values are shared: propid, count, account.
  EXPECT_NE(pay_statements.back().find("values(4,'VarnexExchage',@P3,@P4) [int:7,int:30,nvarchar:a1,int:30]"),
            std::string::npos)
      << pay_statements.back();
  EXPECT_EQ(rows("userdb", "select payUserIdx, payValue from TB_PAYTABLE"), (Rows{{"7", "30"}}));
  EXPECT_EQ(rows("userdb", "select logType, LogFrom, logTarget, LogValue from tb_billingInfo"),
            (Rows{{"4", "VarnexExchage", "a1", "30"}}));
  EXPECT_EQ(code_status("PV"), 0);

  EXPECT_EQ(post("a1", "WG", "1", "30"), "true|0|ok");
  EXPECT_EQ(rows("userdb", "select webgold from chr_log_info where id_loginid = 'a1'"),
            (Rows{{std::to_string(std::stoi(*gold_before[0][0]) + 30)}}));
  EXPECT_EQ(post("a1", "IT", "501", "2"), "true|0|ok");
  // The row joins the code and the request: 7 is the code's playerId, 501 the posted payId, and
  // the count 2 ends up in item_durability.
  EXPECT_EQ(rows("gamedb", "select item_shopidx, item_idx, item_position, item_durability, ITEM_PARAM from tb_item"),
            (Rows{{"7", "501", "0", "2", "1"}}));

  // A code is delivered once.
  EXPECT_EQ(post("a1", "WG", "1", "30"), "false|error|General error: 兑换码已使用!");
  EXPECT_EQ(rows("userdb", "select webgold from chr_log_info where id_loginid = 'a1'"),
            (Rows{{std::to_string(std::stoi(*gold_before[0][0]) + 30)}}));
}

TEST_F(ItemRoad, RefusalsLeaveTablesAndRecordAlone) {
  // Most cases below post R1, which has to stay redeemable: if a refusal claimed it, the next case
  // would be told that the code is already used.
  code("R1", 7, 112, 1);
  code("R0", 7, 112, 0);
  code("B2", 0, 112, 1);
  // Sorted, because the two snapshots are compared row by row and an unordered select promises no
  // order.
  auto gold = rows("userdb", "select id_loginid, webgold from chr_log_info order by id_loginid");
  auto items = rows("gamedb", "select count(*) from tb_item");
  const std::string parse = "false|error|Parse error: Deserialize error.";
  struct Case {
    const char* name;
    std::string account, id, pay_id, count, expected;
  };
  // Counts fail at two points. "25.0" and 2147483648, one above the largest 32-bit integer, cannot
  // be parsed; 0 and -25 can, and are refused by their value. The account cases likewise tell an
  // account without a row from one that has a row but no usable player.
  const Case cases[] = {
      {"zero count", "a1", "R1", "1", "0", "false|error|General error: 兑换数量错误!"},
      {"negative count", "a1", "R1", "1", "-25", "false|error|General error: 兑换数量错误!"},
      {"count not a number", "a1", "R1", "1", "25.0", parse},
      {"count out of range", "a1", "R1", "1", "2147483648", parse},
      {"unknown code", "a1", "NONE", "1", "5", "false|error|General error: 兑换码不存在!"},
      {"delivered code", "a1", "R0", "1", "5", "false|error|General error: 兑换码已使用!"},
      {"another player's code", "c3", "R1", "1", "5", "false|error|General error: 发送失败，账户不存在！"},
      {"account without row", "zz", "R1", "1", "5", "false|error|General error: 账号不存！"},
      {"code of propid 0", "b2", "B2", "1", "5", "false|error|General error: 发送失败，账户不存在！"},
  };
  for (const auto& c : cases) EXPECT_EQ(post(c.account, c.id, c.pay_id, c.count), c.expected) << c.name;
  EXPECT_EQ(rows("userdb", "select id_loginid, webgold from chr_log_info order by id_loginid"), gold);
  EXPECT_EQ(rows("gamedb", "select count(*) from tb_item"), items);
  EXPECT_EQ(code_status("R1"), 1);
  EXPECT_EQ(code_status("B2"), 1);
}

TEST_F(ItemRoad, CodeOfAnotherAccount) {
  // Here a1 has a player, number 7, but the code belongs to 99, which gets its own message and
  // leaves the code unclaimed.
  code("OTHER", 99, 112, 1);
  EXPECT_EQ(post("a1", "OTHER", "1", "5"), "false|error|General error: 兑换码不属于该账号!");
  EXPECT_EQ(code_status("OTHER"), 1);
}

}  // namespace item_post_test

namespace item_post_test {

TEST_F(ItemRoad, AFailedDeliveryGivesTheCodeBack) {
  // Status 3 and not 1, so the check below proves that the former status was restored and not just
  // a fixed one. Type 0 makes the delivery need tb_item.
  code("LOST", 7, 0, 3);
  svc().sql().query("gamedb", "ALTER TABLE tb_item RENAME TO tb_item_away");
  auto reply = post("a1", "LOST", "501", "2");
  // The table gets its name back right after the post and before any check, because the other
  // tests use the same service.
  svc().sql().query("gamedb", "ALTER TABLE tb_item_away RENAME TO tb_item");
  // Only the start of the answer is fixed; the rest is left open.
  EXPECT_EQ(reply.rfind("false|error|General error: ", 0), 0u) << reply;
  EXPECT_EQ(code_status("LOST"), 3) << "the former status is back";
  EXPECT_EQ(post("a1", "LOST", "501", "2"), "true|0|ok") << "and the code can be redeemed later";
  EXPECT_EQ(code_status("LOST"), 0);
}

}  // namespace item_post_test

namespace item_post_test {

// A pay value's two rows take effect together: a refused billing line leaves no pay row
// and gives the code back, however often it is posted; a delivery whose answer was lost
// keeps the code used, so it is not delivered a second time.
TEST_F(ItemRoad, PayValueDeliveryIsAllOrNothing) {
  const std::string failure = "false|error|General error: 服务繁忙，请稍后再试！";
  // Returns the number of pay rows and of billing rows holding this value. The values 500 and 501
  // are posted nowhere else, so each count concerns a single code.
  auto delivered = [&](const char* value) {
    std::string where = std::string(" where payValue = ") + value;
    return std::make_pair(rows("userdb", ("select count(*) from TB_PAYTABLE" + where).c_str()),
                          rows("userdb", ("select count(*) from tb_billingInfo where LogValue = " +
                                          std::string(value)).c_str()));
  };
  const auto none = std::make_pair(Rows{{"0"}}, Rows{{"0"}});
  const auto once = std::make_pair(Rows{{"1"}}, Rows{{"1"}});

  code("REFUSED", 7, 110, 3);
  // The trigger rejects the second of the two inserts. RAISE(ABORT) undoes only the statement that
  // failed, so the pay row written before it disappears only if the whole transaction is rolled
  // back.
  svc().sql().query("userdb",
                    "CREATE TRIGGER refuse_billing BEFORE INSERT ON tb_billingInfo "
                    "BEGIN SELECT RAISE(ABORT, 'billing refused'); END");
  // Three equal answers show that the code is given back each time; had the first attempt kept it,
  // the second would report it as used.
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(post("a1", "REFUSED", "1", "500"), failure) << attempt;
  svc().sql().query("userdb", "DROP TRIGGER refuse_billing");
  EXPECT_EQ(delivered("500"), none) << "no pay row without its billing line";
  EXPECT_EQ(code_status("REFUSED"), 3) << "the former status is back";
  EXPECT_EQ(post("a1", "REFUSED", "1", "500"), "true|0|ok");
  EXPECT_EQ(delivered("500"), once);

  code("UNANSWERED", 7, 110, 3);
  // Cuts the connection once the commit has run, so the rows are stored but the service never
  // hears of it.
  svc().sql().drop_after("^commit");
  // The caller gets the same text as after a rollback. Only the code tells the two apart: there it
  // had its former status again, here it stays at 0.
  EXPECT_EQ(post("a1", "UNANSWERED", "1", "501"), failure);
  EXPECT_EQ(delivered("501"), once) << "the server committed before the answer was lost";
  EXPECT_EQ(code_status("UNANSWERED"), 0) << "an unconfirmed delivery keeps the code used";
  EXPECT_EQ(post("a1", "UNANSWERED", "1", "501"), "false|error|General error: 兑换码已使用!");
  // The second post was refused before anything was written, so there is still one row in each
  // table.
  EXPECT_EQ(delivered("501"), once);
}

}  // namespace item_post_test
