// The MongoDB store operations against the stand-in: collections, filters and update
// documents with their key order and BSON types, documents as stored, and the failure texts.
#include <gtest/gtest.h>

#include "model/mongo.h"
#include "mongo_standin.h"
#include "web_fixtures.h"

namespace {

using namespace portico::model;
using webtest::Direct;

class MongoStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standin_ = new testsupport::MongoStandin();
    auto client = MongoClient::build(standin_->uri());
    ASSERT_TRUE(client.ok()) << client.error().text;
    // The store functions take no client argument and work through this global, so it must be set
    // before the first test calls them.
    MONGO_CLIENT.set(client.take());
    direct_ = new Direct(standin_->uri());
  }
  static void TearDownTestSuite() {
    delete direct_;
    delete standin_;
  }
  void SetUp() override {
    // A test that writes to another collection must add it here, or its documents leak into later
    // tests. The first entry names std::pair and the others take its type.
    for (auto [db, coll] : {std::pair{kAccountDb, kAccountTableColl}, {kAccountDb, kRegisterLogColl},
                            {kConfigDb, kGateSelectColl}, {kPaymentDb, kPlayerPayColl},
                            {kPlayerDb, kExchangeColl}})
      direct_->drop(db, coll);
    // Cleared after the drops, so that the commands a test inspects are its own.
    standin_->clear_commands();
  }
  static testsupport::MongoStandin* standin_;
  static Direct* direct_;
};
testsupport::MongoStandin* MongoStoreTest::standin_ = nullptr;
Direct* MongoStoreTest::direct_ = nullptr;

using Shape = std::vector<std::pair<std::string, bson_type_t>>;

// updatepwd is not set here, yet it is still written, as the expected shape below shows. The
// randkey value would fit an int32, so the int64 in that shape comes from the writer and not from
// the size of the number.
AccountTable sample_account() {
  AccountTable a;
  a.acc = "player1";
  a.acc_real = "0123456789abcdef0123456789abcdef";
  a.pwd = "pbkdf2-sha256$1$AAAA$AAAA";
  a.randkey = 2147483646;
  a.lasttime = 1714974307042;
  a.regedittime = DateTime{1714974307042};
  a.regeditip = "10.0.0.1";
  a.lastip = "10.0.0.1";
  a.deviceId = "dev-1";
  a.lastLoginTime = DateTime{1714974307042};
  return a;
}

TEST_F(MongoStoreTest, AccountInsertFindAndLoginUpdate) {
  ASSERT_TRUE(insert_account(sample_account()).ok());
  // Shapes compare as ordered lists, so a changed key order fails as well as a changed type. The
  // _id comes first although append_record does not write one.
  const Shape inserted = {{"_id", BSON_TYPE_OID},        {"acc", BSON_TYPE_UTF8},
                          {"acc_real", BSON_TYPE_UTF8},  {"pwd", BSON_TYPE_UTF8},
                          {"randkey", BSON_TYPE_INT64},  {"lasttime", BSON_TYPE_INT64},
                          {"regedittime", BSON_TYPE_DATE_TIME}, {"regeditip", BSON_TYPE_UTF8},
                          {"updatepwd", BSON_TYPE_BOOL}, {"lastip", BSON_TYPE_UTF8},
                          {"deviceId", BSON_TYPE_UTF8},  {"lastLoginTime", BSON_TYPE_DATE_TIME}};
  EXPECT_EQ(direct_->shapes(kAccountDb, kAccountTableColl), std::vector<Shape>{inserted});

  auto found = find_account_by_acc("player1");
  ASSERT_TRUE(found.ok()) << found.error().text;
  // Two layers: ok() tells that the query worked, the optional inside tells whether a document
  // matched.
  ASSERT_TRUE(found.value().has_value());
  EXPECT_EQ(found.value()->acc_real, sample_account().acc_real);
  EXPECT_EQ(found.value()->randkey, 2147483646u);
  auto by_real = find_account_by_acc_real(sample_account().acc_real);
  ASSERT_TRUE(by_real.ok() && by_real.value().has_value());
  // The lookup is case-sensitive, and finding nothing is a success with an empty value, not an
  // error.
  auto none = find_account_by_acc("Player1");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value().has_value());

  LoginUpdate login{"dev-2", 77, 1714974400000, "10.0.0.9", DateTime{1714974400000}};
  ASSERT_TRUE(update_account_login("player1", login).ok());
  auto updates = standin_->commands("update");
  ASSERT_EQ(updates.size(), 1u);
  const std::string& cmd = updates[0];
  EXPECT_NE(cmd.find(R"("q": {"acc": "player1"})"), std::string::npos) << cmd;
  std::vector<std::size_t> at;
  // The quotes around the names keep "lasttime" from matching inside a longer key. The first entry
  // includes $set, so it ties the list to the start of the update part.
  for (const char* key : {"\"$set\": {\"deviceId\"", "\"randkey\"", "\"lasttime\"", "\"lastip\"", "\"lastLoginTime\""})
    at.push_back(cmd.find(key));
  // Checked apart from the order, because npos is the largest value: a missing last key would
  // still count as sorted.
  for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NE(at[i], std::string::npos) << cmd;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << cmd;

  // $set keeps an existing key in its place, so the shape stays the same except for index 4 (_id,
  // acc, acc_real, pwd, randkey), whose type narrows. The reader must therefore accept both
  // integer widths.
  Shape after = inserted;
  after[4].second = BSON_TYPE_INT32;  // randkey, as the login update writes it
  EXPECT_EQ(direct_->shapes(kAccountDb, kAccountTableColl), std::vector<Shape>{after});
  auto reread = find_account_by_acc("player1");
  ASSERT_TRUE(reread.ok() && reread.value().has_value());
  EXPECT_EQ(reread.value()->randkey, 77u);
  EXPECT_EQ(reread.value()->deviceId, "dev-2");
  // Not part of the login update, so the registration address must survive it.
  EXPECT_EQ(reread.value()->regeditip, "10.0.0.1");
  EXPECT_EQ(reread.value()->lastLoginTime, DateTime{1714974400000});
}

TEST_F(MongoStoreTest, RegisterLogDocument) {
  ASSERT_TRUE(insert_register_log({"player1", "abc", DateTime{5}, "10.0.0.1", "7"}).ok());
  const Shape expected = {{"_id", BSON_TYPE_OID}, {"acc", BSON_TYPE_UTF8}, {"acc_real", BSON_TYPE_UTF8},
                          {"time", BSON_TYPE_DATE_TIME}, {"ip", BSON_TYPE_UTF8}, {"channel", BSON_TYPE_UTF8}};
  EXPECT_EQ(direct_->shapes(kAccountDb, kRegisterLogColl), std::vector<Shape>{expected});
}

// Leaving out Account gives an order that can be stored and matched by id but not read as a
// record.
BsonDoc order_doc(const char* id, bool with_account = true) {
  BsonDoc d;
  bson_append_int64(d.get(), "PlayerId", -1, 1);
  bson_append_utf8(d.get(), "OrderID", -1, id, -1);
  if (with_account) bson_append_utf8(d.get(), "Account", -1, "real", -1);
  for (const char* k : {"PayCode", "RMB"}) bson_append_int32(d.get(), k, -1, 6);
  bson_append_utf8(d.get(), "PayType", -1, "pd", -1);
  bson_append_utf8(d.get(), "channel_number", -1, "7", -1);
  bson_append_int32(d.get(), "status", -1, 1);
  bson_append_bool(d.get(), "exReward", -1, false);
  bson_append_int32(d.get(), "roomId", -1, 1);
  bson_append_int32(d.get(), "loginDays", -1, 1);
  return d;
}

TEST_F(MongoStoreTest, PayOrderFindAndUpdate) {
  direct_->insert(kPaymentDb, kPlayerPayColl, *order_doc("ord-1"));
  direct_->insert(kPaymentDb, kPlayerPayColl, *order_doc("ord-bad", false));

  // An update that matches no order still reports success, so a caller cannot learn from the
  // result whether the order exists.
  ASSERT_TRUE(update_pay_order_status("no-such-order", 2).ok());
  ASSERT_TRUE(update_pay_order_status("ord-1", 2).ok());
  auto order = find_player_pay("ord-1");
  ASSERT_TRUE(order.ok()) << order.error().text;
  ASSERT_TRUE(order.value().has_value());
  EXPECT_EQ(order.value()->status, 2);
  // The order was inserted with exReward false: the status update sets this flag too.
  EXPECT_TRUE(order.value()->exReward);
  auto docs = direct_->shapes(kPaymentDb, kPlayerPayColl);
  ASSERT_EQ(docs.size(), 2u);
  // Process was not in the inserted document, and $set appends new keys at the end.
  EXPECT_EQ(docs[0].back(), (std::pair<std::string, bson_type_t>{"Process", BSON_TYPE_BOOL}));
  // status is the eighth key that order_doc appends; the _id in front moves it from index 7 to 8.
  EXPECT_EQ(docs[0][8], (std::pair<std::string, bson_type_t>{"status", BSON_TYPE_INT32}));

  auto bad = find_player_pay("ord-bad");
  ASSERT_FALSE(bad.ok());
  // The text of the record reader, wrapped in the client's error form. An unreadable order is an
  // error, unlike the absent one below.
  EXPECT_EQ(bad.error().text, "Kind: missing field `Account`, labels: {}");
  auto missing = find_player_pay("nothing");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing.value().has_value());
}

// The two flags build documents that break in different ways: a string channel does not match an
// integer filter, while a missing ServerIp passes the filter and fails in the reader.
void add_gate(Direct& direct, int id, int players, std::int64_t update_ms, bool string_channel = false,
              bool with_ip = true) {
  BsonDoc d;
  bson_append_int32(d.get(), "GateServerId", -1, id);
  bson_append_int32(d.get(), "CurPlayerCount", -1, players);
  bson_append_date_time(d.get(), "UpdateTime", -1, update_ms);
  if (string_channel) bson_append_utf8(d.get(), "channel", -1, "0", -1);
  else bson_append_int32(d.get(), "channel", -1, 0);
  if (with_ip) bson_append_utf8(d.get(), "ServerIp", -1, ("10.0.0." + std::to_string(id)).c_str(), -1);
  direct.insert(kConfigDb, kGateSelectColl, *d);
}

TEST_F(MongoStoreTest, FreshGatesWindowAndChannelType) {
  const DateTime now{1714974307042};
  // Gate 1 sits exactly on the edge of the window and counts as fresh; gate 2 is one millisecond
  // older and does not. Gate 3 is current, but its channel "0" is a string and does not equal the
  // integer 0.
  add_gate(*direct_, 1, 10, now.millis - kGateFreshMillis);
  add_gate(*direct_, 2, 10, now.millis - kGateFreshMillis - 1);
  add_gate(*direct_, 3, 10, now.millis, true);
  auto fresh = find_fresh_gates(0, now);
  ASSERT_TRUE(fresh.ok()) << fresh.error().text;
  ASSERT_EQ(fresh.value().size(), 1u);
  EXPECT_EQ(fresh.value()[0].GateServerId, 1);
  auto finds = standin_->commands("find");
  ASSERT_FALSE(finds.empty());
  EXPECT_NE(finds.back().find(R"("filter": {"channel": 0, "UpdateTime": {"$gte": {"$date": )"),
            std::string::npos)
      << finds.back();

  // With no channel filter gate 3 is read as well, and one unreadable document fails the whole
  // call instead of being skipped.
  auto all = find_all_gates();
  ASSERT_FALSE(all.ok());  // gate 3 holds its channel as a string
  EXPECT_EQ(all.error().text, "Kind: invalid type: string \"0\", expected i32, labels: {}");

  // Gate 4 is fresh and on channel 0, so the query returns it, and its missing field fails the
  // call although gate 1 is still readable.
  add_gate(*direct_, 4, 10, now.millis, false, false);
  auto broken = find_fresh_gates(0, DateTime{now.millis});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text, "Kind: missing field `ServerIp`, labels: {}");
}

TEST_F(MongoStoreTest, ExchangeFindAndUse) {
  BsonDoc d;
  bson_append_utf8(d.get(), "exchangeId", -1, "E1", -1);
  bson_append_int32(d.get(), "playerId", -1, 5);
  bson_append_int32(d.get(), "itemType", -1, 6);
  bson_append_int32(d.get(), "status", -1, 1);
  // A key the record does not know: it must not disturb the read, and it shows later that the
  // update changes fields and does not replace the document.
  bson_append_utf8(d.get(), "note", -1, "kept", -1);
  direct_->insert(kPlayerDb, kExchangeColl, *d);
  auto found = find_exchange("E1");
  ASSERT_TRUE(found.ok() && found.value().has_value());
  EXPECT_EQ(found.value()->status, 1);
  ASSERT_TRUE(update_exchange_used("E1").ok());
  auto docs = direct_->all(kPlayerDb, kExchangeColl);
  ASSERT_EQ(docs.size(), 1u);
  bson_iter_t it;
  ASSERT_TRUE(bson_iter_init_find(&it, docs[0].get(), "status"));
  // The type check matters because bson_iter_int32 returns 0 for a value of another type, which
  // would look like the expected result.
  EXPECT_EQ(bson_iter_type(&it), BSON_TYPE_INT32);
  EXPECT_EQ(bson_iter_int32(&it), 0);
  ASSERT_TRUE(bson_iter_init_find(&it, docs[0].get(), "note"));
}

TEST_F(MongoStoreTest, ServerUnreachableIsTheClientsError) {
  // Refusing comes before dropping, so the client cannot reconnect in between.
  standin_->set_refuse(true);
  standin_->drop_connections();
  auto r = find_account_by_acc("x");
  standin_->set_refuse(false);
  ASSERT_FALSE(r.ok());
  // Only the frame of the message is checked, because the middle comes from the client library;
  // the labels brace is left open since labels may be present.
  EXPECT_EQ(r.error().text.rfind("Kind: ", 0), 0u) << r.error().text;
  EXPECT_NE(r.error().text.find(", labels: {"), std::string::npos);
}

}  // namespace
