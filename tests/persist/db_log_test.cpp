// The log database against the MongoDB stand-in: the type code table, its indexes, and
// the documents every record writer queues (collection, keys, "$inc" upserts).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture_logger.h"
#include "mongo_standin.h"
#include "sshare/db/db_base.h"
#include "game_brinemor/fish/fish_records.h"
#include "game_brinemor/player/benefits_records.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_records.h"
#include "game_brinemor/systems/mini_games/mini_games_records.h"
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/tool_helper.h"

namespace db_log_test {

using fish_space::db_log;
using fish_space::log_player;

// Never drains during a test: close writes everything.
constexpr double kNoDrain = 3600.0;

// Stands in for a live player with fixed values, so each expected document can be written out by
// hand. The values are plain members, so a case can change one before it calls a writer, as the
// robot case does.
class fake_player : public log_player {
 public:
  // Both fields live on the heap behind shared pointers, and day_broken() and shark_outlay()
  // dereference them, so they have to exist before a writer gets the player.
  fake_player() {
    broken_ = Tfield<bool>::create();
    shark_ = Tfield<long long>::create();
  }
  int64_t get_player_id() const override { return id; }
  int get_channel() const override { return channel; }
  int get_turret_level() const override { return turret_level; }
  int get_room_id() const override { return room_id; }
  int64_t get_create_time() const override { return create_time; }
  bool is_robot() const override { return robot; }
  int64_t get_gold_value() const override { return gold; }
  int64_t get_chip() const override { return chip; }
  int64_t get_item_count(int item) const override { return item == 93 ? 44 : 0; }
  int64_t get_currency(int kind) const override { return kind * 1000; }
  Tfield<bool>& day_broken() override { return *broken_; }
  Tfield<long long>& shark_outlay() override { return *shark_; }

  // The value is 30064783417, and the expected documents show 12345, so a writer that stored the
  // full id would fail nearly every player case.
  int64_t id = (7LL << 32) + 12345;  // documents keep the low 32 bits
  // Documents show the channel as a string padded with zeros to six digits: 971 becomes "000971".
  int channel = 971;
  int turret_level = 30;
  int room_id = 3;
  // In seconds. The records carry it as a date in milliseconds, which documents() prints as
  // "ms:1600000000000".
  int64_t create_time = 1600000000;
  bool robot = false;
  // This is the balance after the change. Writers work the old value out backwards: a gain of 500
  // gives oldValue 9500 and newValue 10000, and a settlement of 100 gives oldValue 9900.
  int64_t gold = 10000;
  int64_t chip = 500;
  boost::shared_ptr<Tfield<bool>> broken_;
  boost::shared_ptr<Tfield<long long>> shark_;
};

// Item 16 and 24 are recorded, 24 is a torpedo; 50 is not recorded; the dragon palace
// knows the player's dimensity.
class fake_systems : public fish_space::log_systems {
 public:
  // Item 18 takes its new value from here and not from the player. With a change of 4294967299 the
  // old value is 888 - 4294967299 = -4294966411, which also shows that the subtraction runs in 64
  // bits.
  std::optional<int> dragon_dimensity(int64_t) override { return 888; }
  bool has_legendary_player(int64_t) override { return true; }
  // Keeps each call in order and refuses none, so an item missing from the list was held back by
  // the writer and not by this fake.
  bool save_player_rank(log_player&, int item, int64_t count) override {
    ranked.push_back({item, count});
    return true;
  }
  // The first number decides whether an item is recorded at all, and the second is its type. An
  // item with no entry here, such as 51, gives nullopt, which the writer must treat like an
  // unrecorded one.
  std::optional<fish_space::log_item_info> item_info(int item) override {
    if (item == 16) return fish_space::log_item_info{1, 5};
    if (item == 24 || item == 1006) return fish_space::log_item_info{1, 17};
    if (item == 50) return fish_space::log_item_info{0, 1};
    return std::nullopt;
  }
  std::vector<std::pair<int, int64_t>> ranked;
};

class DbLogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = std::make_unique<testsupport::MongoStandin>(); }
  static void TearDownTestSuite() { standin_.reset(); }
  // The writers reach the game through this global pointer, so it has to be set before the first
  // write of a test.
  void SetUp() override { fish_space::set_log_systems(&systems_); }
  // systems_ is a member of the fixture and dies with it after each test. Clearing the pointer
  // first keeps the global from pointing at a destroyed object.
  void TearDown() override { fish_space::set_log_systems(nullptr); }

  // Every document of the collection with "_id" dropped and dates shown as DAY (today's
  // local midnight), NOW (within a minute of the clock) or their milliseconds.
  std::vector<std::string> documents(const std::string& db, const std::string& coll) {
    // Reads over a connection of its own, so the result shows what reached the server and not what
    // the log still holds in its queue. Call it after the log has been closed.
    db_base reader;
    reader.init(standin_->host_port(), db);
    std::vector<bson_doc> docs;
    // The projection drops "_id", whose generated value would differ on each run and could not be
    // compared.
    const bson_doc no_id = bson_doc().add("_id", 0);
    reader.find(docs, coll, bson_doc(), &no_id);
    const int64_t day = fish_space::log_day_stamp().ms;
    // The clock is read after the find, so a stamp written earlier is not later than now and
    // passes the upper bound below.
    const int64_t now = fish_space::log_event_stamp().ms;
    std::vector<std::string> out;
    for (const bson_doc& d : docs) {
      bson_doc shown;
      for (const bson_elem& e : d.elements()) {
        const std::string key(e.key());
        if (e.type() != BSON_TYPE_DATE_TIME) {
          // Values other than dates are copied as raw BSON, which keeps their type. A string
          // therefore stays quoted in the JSON and a 64-bit number keeps all its digits.
          bson_t* raw = shown.raw_mut();
          bson_iter_t it;
          bson_iter_init_find(&it, d.raw(), key.c_str());
          bson_append_iter(raw, key.c_str(), static_cast<int>(key.size()), &it);
        } else if (e.date_ms() == day) {
          shown.add(key, "DAY");
        } else if (e.date_ms() > now - 60000 && e.date_ms() <= now) {
          shown.add(key, "NOW");
        } else {
          // A date that is neither is shown in full, so a wrong stamp is readable in the failure
          // message.
          shown.add(key, "ms:" + std::to_string(e.date_ms()));
        }
      }
      out.push_back(shown.to_json());
    }
    return out;
  }

  static std::unique_ptr<testsupport::MongoStandin> standin_;
  fake_systems systems_;
};
std::unique_ptr<testsupport::MongoStandin> DbLogTest::standin_;

// Checks the code table without a database: init is not called, and lookups need no connection.
TEST_F(DbLogTest, CodeTableBeforeAndAfterRegistration) {
  db_log log(kNoDrain);
  // 61 is in this list because it has no collection yet. After registration the same code gives
  // "pumpChannelPlayer000971".
  for (uint16_t code : {0, 5, 14, 34, 79, 65535, 61}) EXPECT_EQ(log.collection_by_type(code), "DefaultTable") << code;
  // 16 and 41 resolve before registration, so these names don't depend on register_tables().
  EXPECT_EQ(log.collection_by_type(16), "pumpFishItemConsume");
  EXPECT_EQ(log.collection_by_type(41), "pumpFishDie");
  log.register_tables();
  // The second call is deliberate: registering twice must leave the same table as registering
  // once.
  log.register_tables();
  // 34 and 79 are listed with "DefaultTable" because registration must leave them unknown: 34 is a
  // gap inside the registered range, and 79 is the first code past its end.
  const std::map<uint16_t, std::string> registered = {
      {16, "pumpFishItemConsume"},     {24, "pumpTorpedo"},          {33, "pumpTurretStone"},
      {34, "DefaultTable"},            {61, "pumpChannelPlayer000971"}, {63, "pumpChannelPlayer100006"},
      {73, "pumpChannelPlayer100018"}, {78, "pumpLegendaryFishRoomDetail"}, {79, "DefaultTable"},
  };
  for (const auto& [code, name] : registered) EXPECT_EQ(log.collection_by_type(code), name) << code;
  int known = 0;
  // 24 to 78 covers 55 codes. With 34 as the gap, 54 are known, which is the 51 + 3 checked below.
  // Code 16 lies outside the range and is not counted.
  for (int code = 24; code <= 78; ++code) known += log.collection_by_type(static_cast<uint16_t>(code)) != "DefaultTable";
  EXPECT_EQ(known, 51 + 3) << "the 51 registered codes and the fixed 40, 41 and 42";
  log.close();
}

// Looks at the createIndexes commands the server received, not at the indexes themselves.
TEST_F(DbLogTest, InitCreatesItsIndexes) {
  // Has to exist before init, so that a line logged while the indexes are created is caught by the
  // check at the end.
  persist_test::capture_logger logs;
  standin_->clear_commands();
  db_log log(kNoDrain);
  log.init(standin_->host_port(), "logidx");
  const std::vector<std::string> sent = standin_->commands("createIndexes");
  EXPECT_EQ(sent.size(), 50u);
  // Picks the commands of one collection. The closing quote is part of the match, so a collection
  // whose name merely begins with the same text is not counted.
  auto sent_for = [&](const std::string& coll) {
    std::vector<std::string> out;
    for (const std::string& c : sent) {
      if (c.find("{\"createIndexes\": \"" + coll + "\"") == 0) out.push_back(c);
    }
    return out;
  };
  // ASSERT and not EXPECT, because the next check reads element 0, which must exist.
  ASSERT_EQ(sent_for("pumpGoldFishLottery").size(), 1u);
  // The order of the keys matters in a compound index: genTime comes first, then gear, and the
  // name is built from the keys in that order.
  EXPECT_NE(sent_for("pumpGoldFishLottery")[0].find(R"("key": {"genTime": 1, "gear": 1}, "name": "genTime_1_gear_1")"),
            std::string::npos);
  EXPECT_EQ(sent_for("rankGold").size(), 1u);
  EXPECT_EQ(sent_for("pumpNewPlayerGame").size(), 1u);
  EXPECT_EQ(sent_for("pumpFishItemConsume").size(), 1u);
  // No index is created for this collection, although write_player_item does write to it.
  EXPECT_TRUE(sent_for("pumpPlayerItem").empty());
  // register_tables() is not called in this test, so this shows that init fills the code table
  // itself.
  EXPECT_EQ(log.collection_by_type(61), "pumpChannelPlayer000971");
  EXPECT_TRUE(logs.lines().empty());
  log.close();
}

// One row of a table-driven test. A collection mapped to an empty list must hold no document,
// while a collection that isn't listed is not checked at all. List each collection a case should
// leave empty.
struct WriterCase {
  const char* name;
  std::function<void(db_log&, fake_player&)> write;
  // collection -> documents after the drain
  std::map<std::string, std::vector<std::string>> expected;
};

// Runs each case in a new database with a new player, then compares the collections it names.
// Writers are called directly and the documents are read back after close.
TEST_F(DbLogTest, MoneyItemAndConsumptionRecords) {
  // The playerId fragment shared by the expected documents, with the id already cut to its low 32
  // bits.
  const std::string pid = "\"playerId\" : 12345";
  // Gains and losses are counted differently. A change of 500 adds 500 to both growth and
  // netGrowth and is totalled under changeType 0. A change of -500 touches netGrowth alone and is
  // totalled as a positive 500 under changeType 1. Counters add up within a day: fish consumption
  // of 30 and then 12 gives one document with 42. Zero parts are left out: in the room item case
  // {80, 0} gives no key, and user 6 with no items gives no document.
  const std::vector<WriterCase> cases = {
      {"gold gain", [](db_log& l, fake_player& p) { l.write_player_money(&p, 1, 1, 500, 9, "why"); },
       {{"pumpPlayerMoney",
         {"{ \"genTime\" : \"NOW\", " + pid + ", \"gameId\" : 1, \"itemId\" : 1, \"oldValue\" : 9500, \"newValue\" : 10000, "
          "\"addValue\" : 500, \"reason\" : 9, \"param\" : \"why\", \"roomId\" : 3, \"playerCreateTime\" : \"ms:1600000000000\" }"}},
        {"rankGold", {"{ \"genTime\" : \"DAY\", " + pid + ", \"channel\" : \"000971\", \"growth\" : 500, \"netGrowth\" : 500 }"}},
        {"pumpTotalConsume", {"{ \"time\" : \"DAY\", \"reason\" : 9, \"itemId\" : 1, \"changeType\" : 0, \"value\" : 500 }"}}}},
      {"gold loss", [](db_log& l, fake_player& p) { l.write_player_money(&p, 1, 1, -500, 9, ""); },
       {{"rankGold", {"{ \"genTime\" : \"DAY\", " + pid + ", \"channel\" : \"000971\", \"netGrowth\" : -500 }"}},
        {"pumpTotalConsume", {"{ \"time\" : \"DAY\", \"reason\" : 9, \"itemId\" : 1, \"changeType\" : 1, \"value\" : 500 }"}}}},
      {"zero change and robot write nothing",
       [](db_log& l, fake_player& p) {
         // Called while the player is still human, so it is the zero change and not the robot flag
         // that stops this write.
         l.write_player_money(&p, 1, 1, 0, 9, "");
         p.robot = true;
         // The amount is not zero here, so the robot flag alone has to stop it.
         l.write_player_money(&p, 1, 1, 5, 9, "");
       },
       {{"pumpPlayerMoney", {}}, {"rankGold", {}}, {"pumpTotalConsume", {}}}},
      {"chip has no rank counter", [](db_log& l, fake_player& p) { l.write_player_money(&p, 1, 20, 7, 2, ""); },
       {{"rankChip", {}}, {"pumpTotalConsume", {"{ \"time\" : \"DAY\", \"reason\" : 2, \"itemId\" : 20, \"changeType\" : 0, \"value\" : 7 }"}}}},
      {"a change over 32 bits reaches the counters whole",
       [](db_log& l, fake_player& p) { l.write_player_money(&p, 1, 1, 3000000000LL, 9, ""); },
       {{"rankGold", {"{ \"genTime\" : \"DAY\", " + pid + ", \"channel\" : \"000971\", \"growth\" : 3000000000, \"netGrowth\" : 3000000000 }"}},
        {"pumpTotalConsume", {"{ \"time\" : \"DAY\", \"reason\" : 9, \"itemId\" : 1, \"changeType\" : 0, \"value\" : 3000000000 }"}}}},
      {"a spend over 32 bits reaches the counters whole",
       [](db_log& l, fake_player& p) { l.write_player_money(&p, 1, 1, -3000000000LL, 9, ""); },
       {{"rankGold", {"{ \"genTime\" : \"DAY\", " + pid + ", \"channel\" : \"000971\", \"netGrowth\" : -3000000000 }"}},
        {"pumpTotalConsume", {"{ \"time\" : \"DAY\", \"reason\" : 9, \"itemId\" : 1, \"changeType\" : 1, \"value\" : 3000000000 }"}}}},
      {"dimensity from the dragon palace, 64-bit change",
       [](db_log& l, fake_player& p) { l.write_player_money(&p, 1, 18, (1LL << 32) + 3, 4, ""); },
       {{"pumpPlayerMoney",
         {"{ \"genTime\" : \"NOW\", " + pid + ", \"gameId\" : 1, \"itemId\" : 18, \"oldValue\" : -4294966411, \"newValue\" : 888, "
          "\"addValue\" : 4294967299, \"reason\" : 4, \"param\" : \"\", \"roomId\" : 3, \"playerCreateTime\" : \"ms:1600000000000\" }"}},
        {"pumpTotalConsume", {"{ \"time\" : \"DAY\", \"reason\" : 4, \"itemId\" : 18, \"changeType\" : 0, \"value\" : 4294967299 }"}}}},
      {"gold settlement keeps 32-bit values", [](db_log& l, fake_player& p) { l.write_gold_settlement(&p, 100, "d", 11, "t"); },
       {{"pumpPlayerMoney",
         {"{ \"genTime\" : \"NOW\", " + pid + ", \"gameId\" : 1, \"oldValue\" : 9900, \"newValue\" : 10000, \"itemId\" : 1, "
          "\"exInfo\" : \"d\", \"reason\" : 11, \"param\" : \"t\", \"channel\" : \"000971\", \"roomId\" : 3, \"playerCreateTime\" : \"ms:1600000000000\" }"}},
        {"rankGold", {"{ \"genTime\" : \"DAY\", " + pid + ", \"channel\" : \"000971\", \"growth\" : 100, \"netGrowth\" : 100 }"}}}},
      {"rank counter by kind", [](db_log& l, fake_player&) { fish_space::add_channel_stat(l, 999, 6, 8, "000001"); fish_space::add_channel_stat(l, 4, 6, 8, "000001"); },
       {{"rankRecharge", {"{ \"genTime\" : \"DAY\", \"playerId\" : 8, \"channel\" : \"000001\", \"growth\" : 6, \"netGrowth\" : 6 }"}}}},
      {"item record and game rank", [](db_log& l, fake_player& p) { l.write_player_item(&p, 24, 3, 10, 2, 5, "sk"); },
       {{"pumpPlayerItem",
         {"{ \"genTime\" : \"NOW\", " + pid + ", \"gameId\" : 1, \"itemId\" : 24, \"oldCount\" : 10, \"newCount\" : 12, "
          "\"addCount\" : 2, \"syncKey\" : \"sk\", \"channel\" : \"000971\", \"reason\" : 5 }"}}}},
      {"turret stone record", [](db_log& l, fake_player& p) { l.write_player_item(&p, 16, 3, 10, -1, 5, "sk"); },
       {{"pumpTurretStone",
         {"{ \"genTime\" : \"NOW\", " + pid + ", \"gameId\" : 1, \"roomId\" : 3, \"oldCount\" : 10, \"newCount\" : 9, "
          "\"addCount\" : -1, \"channel\" : \"000971\", \"reason\" : 5 }"}},
        {"pumpPlayerItem", {}}}},
      {"items not recorded, unknown, or reason 0",
       [](db_log& l, fake_player& p) {
         // Item 50 has an entry, but one marked as not recorded.
         l.write_player_item(&p, 50, 3, 1, 1, 5, "");
         // Item 51 has no entry at all, so the writer gets nullopt.
         l.write_player_item(&p, 51, 3, 1, 1, 5, "");
         // Item 24 is recorded in an earlier case with reason 5, so here the reason 0 is what
         // stops it.
         l.write_player_item(&p, 24, 3, 1, 1, 0, "");
       },
       {{"pumpPlayerItem", {}}}},
      {"fish consumption", [](db_log& l, fake_player&) { l.write_fish_consume(7, 2, 30); l.write_fish_consume(7, 2, 12); },
       {{"pumpFishConsume", {"{ \"time\" : \"DAY\", \"consumeType\" : 7, \"moneyType\" : 2, \"value\" : 42 }"}}}},
      {"room item consumption",
       [](db_log& l, fake_player&) { l.write_room_item_consume({{5, {{74, 2}, {80, 0}}}, {6, {}}}, 1); },
       {{"pumpFishItemConsume", {"{ \"time\" : \"DAY\", \"moneyType\" : -1, \"userId\" : 5, \"roomId_1item_74\" : 2 }"}}}},
      {"contribution", [](db_log& l, fake_player& p) { l.write_player_contribution(&p, 2, 9); },
       {{"pump_player_get_contribution", {"{ \"time\" : \"DAY\", " + pid + ", \"type\" : 2, \"value\" : 9 }"}}}},
      {"torpedo exchange", [](db_log& l, fake_player& p) { l.write_chip_exchange(&p, 3, 4, 5); },
       {{"pumpChipExchange", {"{ \"genTime\" : \"NOW\", \"torpedoId\" : 3, \"changeCount\" : 4, \"chipCount\" : 5 }"}}}},
      {"compose", [](db_log& l, fake_player&) { l.write_item_compose(6); l.write_item_compose(6); },
       {{"pumpItemCompose", {"{ \"genTime\" : \"DAY\", \"compose_6\" : 2 }"}}}},
      {"payment before bankruptcy writes nothing", [](db_log& l, fake_player& p) { l.write_pay_after_broken(3, &p, 6); },
       {{"pump_player_pay_after_broken", {}}}},
      {"bankruptcy then payment",
       [](db_log& l, fake_player& p) {
         // Has to come before the payment: it sets the player's day_broken field, and a payment
         // without it writes nothing, as the case above shows.
         l.write_broken_info(3, &p, 1, 2, 3, 4, 5);
         l.write_pay_after_broken(3, &p, 6);
       },
       {{"pump_player_borken_info",
         {"{ \"genTime\" : \"NOW\", \"turret_level\" : 30, " + pid + ", \"channel\" : \"000971\", \"roomid\" : 3, "
          "\"colorValue\" : 1, \"energyValue\" : 2, \"dimensityValue\" : 3, \"torpedoValue\" : 4, \"chipValue\" : 5 }"}},
        {"pump_player_pay_after_broken",
         {"{ \"genTime\" : \"NOW\", \"turret_level\" : 30, \"roomid\" : 3, " + pid + ", \"channel\" : \"000971\", \"paysum\" : 6 }"}}}},
  };
  // Numbers the databases logrec0, logrec1 and so on, so the counters of one case can't add to
  // those of the next.
  int n = 0;
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = "logrec" + std::to_string(n++);
    // A new player for each case, because cases change it: one turns it into a robot, another
    // leaves it bankrupt.
    fake_player player;
    systems_.ranked.clear();
    {
      // With this interval no periodic drain gets in between, so the case's writes stay queued
      // until close.
      db_log log(kNoDrain);
      log.init(standin_->host_port(), db);
      c.write(log, player);
      // Close returns after the last drain, so the documents are complete when they are read
      // below.
      log.close();
    }
    for (const auto& [coll, docs] : c.expected) {
      SCOPED_TRACE(coll);
      // Compares whole documents, including the order of their keys, so a field added to a writer
      // or moved within it has to be changed here too.
      EXPECT_EQ(documents(db, coll), docs);
    }
  }
}

// Covers what writers do besides queueing documents: they change the player, reset statistics and
// report to the rank.
TEST_F(DbLogTest, WritersChangeThePlayersFieldsAndReportToTheGameRank) {
  // There is no init because nothing is read from the database. The effects checked here happen
  // during the call itself.
  db_log log(kNoDrain);
  fake_player p;
  // The mark left here is what lets a later payment of this player be recorded.
  log.write_broken_info(3, &p, 1, 2, 3, 4, 5);
  EXPECT_TRUE(p.day_broken().get());
  EXPECT_TRUE(p.day_broken().is_changed());
  // Starts from a value other than 0, so the 0 read below has to come from the writer's reset.
  p.shark_outlay().set(77, false);
  fish_space::write_shark_room_energy_drop(log, &p, 1, 2);
  // The outlay is cleared once it is queued, so the next record starts from zero and doesn't count
  // the same gold twice.
  EXPECT_EQ(p.shark_outlay().get(), 0);
  EXPECT_TRUE(p.shark_outlay().is_changed());
  log.write_player_item(&p, 24, 3, 10, 2, 5, "");
  // 1006 has the same item info as 24 but must not reach the rank, so the writer has to tell the
  // two apart by id and not by type.
  log.write_player_item(&p, 1006, 3, 10, 2, 5, "");
  // The rank gets the new count and not the change: 10 + 2 = 12.
  EXPECT_EQ(systems_.ranked, (std::vector<std::pair<int, int64_t>>{{24, 12}}));
  fish_space::AdvancedRoomStat stat;
  stat.monkeyOutlay = 5;
  stat.changed = 1;
  // Takes the statistic by reference and clears it, so the caller can go on collecting in the same
  // object without sending these values again.
  fish_space::write_advanced_room_stats(log, stat);
  EXPECT_EQ(stat.monkeyOutlay, 0);
  EXPECT_EQ(stat.changed, 0);
  log.close();
}

// Works like the money and item test, but for the writers of the single game features, most of
// them free functions that take the log as an argument.
TEST_F(DbLogTest, FeatureStatisticsRecords) {
  // Some writers put ids into the key names. In the medium exchange case the ids {5, 5, 9} come
  // with gifts {1, 2, 0} and gold {10, 20, 30}. Both entries for 5 fold into exchange_5 = 2,
  // giftgoldlv1_5 = 3 and exgoldvalue_5 = 30. The gift of 0 for id 9 leaves no giftgoldlv1_9 key.
  const std::vector<WriterCase> cases = {
      {"dice", [](db_log& l, fake_player&) { fish_space::write_dice_game(l, 7, 3); },
       {{"pumpDiceGame", {"{ \"genTime\" : \"DAY\", \"roomId\" : 7, \"win3\" : 1 }"}}}},
      {"execute with income", [](db_log& l, fake_player&) { fish_space::write_execute(l, {9, 2, 5, "nick", 10, 300, 40}); },
       {{"pumpExcute", {"{ \"genTime\" : \"DAY\", \"roomId\" : 2, \"fishid\" : 9, \"outlay\" : 300, \"income\" : 40 }"}},
        {"pumpExcuteDetail",
         {"{ \"genTime\" : \"DAY\", \"playerId\" : 5, \"nickName\" : \"nick\", \"fishId\" : 9, \"roomId\" : 2, \"gold\" : 300, \"bulletrate\" : 10 }"}}}},
      {"execute without income", [](db_log& l, fake_player&) { fish_space::write_execute(l, {9, 2, 5, "n", 10, 300, 0}); },
       {{"pumpExcute", {}}}},
      {"shark outlay with count",
       [](db_log& l, fake_player&) { fish_space::write_shark_room_outlay(l, {4, 1, 5, "n", 10, 2, 3, 60, 7}); },
       {{"pumpSharkRoomOutlay", {"{ \"genTime\" : \"DAY\", \"fishid\" : 4, \"type\" : 2, \"index_2\" : 3, \"outlay\" : 60, \"income\" : 7 }"}},
        {"pumpSharkRoomDetail",
         {"{ \"genTime\" : \"DAY\", \"playerId\" : 5, \"nickName\" : \"n\", \"fishId\" : 4, \"type\" : 2, \"index\" : 2, \"count\" : 3, \"gold\" : 60, \"bulletrate\" : 10 }"}}}},
      {"shark outlay without count",
       [](db_log& l, fake_player&) { fish_space::write_shark_room_outlay(l, {4, 0, 5, "n", 10, 2, 0, 60, 7}); },
       {{"pumpSharkRoomOutlay", {"{ \"genTime\" : \"DAY\", \"fishid\" : 4, \"type\" : 1, \"income\" : 7 }"}},
        {"pumpSharkRoomDetail", {}}}},
      {"medium exchange folds ids",
       [](db_log& l, fake_player& p) { fish_space::write_medium_exchange(l, &p, {5, 5, 9}, {1, 2, 0}, {10, 20, 30}); },
       {{"pumpMiddleRoomExchange",
         {"{ \"genTime\" : \"DAY\", \"exchange_5\" : 2, \"giftgoldlv1_5\" : 3, \"exgoldvalue_5\" : 30, \"exchange_9\" : 1, \"exgoldvalue_9\" : 30 }"}},
        {"pumpMiddleRoomExchangeDetail",
         {"{ \"genTime\" : \"DAY\", \"playerId\" : 12345, \"channel\" : \"000971\", \"exchange_5\" : 2, \"exCount_5\" : 30, \"exchange_9\" : 1, \"exCount_9\" : 30 }"}}}},
      {"medium room income keyed by time", [](db_log& l, fake_player&) { fish_space::write_medium_room_income(l, 8, 4); },
       {{"pumpMiddleRoomIncome", {"{ \"time\" : \"DAY\", \"item_8\" : 4 }"}}}},
      {"all-zero lottery records write nothing",
       [](db_log& l, fake_player&) {
         // An upsert made of zeros would still create a document holding nothing but its keys, so
         // these writers have to skip the write altogether.
         fish_space::write_shark_room_lottery(l, 0, 0, 0, 0, 0, 0);
         fish_space::write_welfare_lottery(l, {});
         fish_space::write_mythical_events(l, {}, 0, 0, 0, 0, 0);
         fish_space::write_ticket_room(l, 0, 0, 0);
         // Needs a named variable: the writer resets the statistic it is given, so a temporary
         // won't do.
         fish_space::AdvancedRoomStat nothing;
         fish_space::write_advanced_room_stats(l, nothing);
       },
       {{"pumpSharkRoomLottery", {}}, {"pumpWelFareLotter", {}}, {"pumpMythicalRoomEventTrigger", {}},
        {"pumpTicketRoom", {}}, {"pumpAdvancedRoom", {}}}},
      {"non-zero values only",
       [](db_log& l, fake_player&) {
         // Two of the six values are set, and just their keys, outlay2 and key1Count, may appear.
         fish_space::write_shark_room_lottery(l, 0, 5, 0, 1, 0, 0);
         fish_space::WelfareLotteryStat w;
         // Array positions start at 0 and key names at 1, so rewards[9] is stored as "reward10".
         w.rewards[9] = 2;
         fish_space::write_welfare_lottery(l, w);
         // Event 3 has a count of 0 and leaves no "event_3" key, although it is in the map.
         fish_space::write_mythical_events(l, {{2, 1}, {3, 0}}, 0, 6, 0, 0, 0);
         fish_space::write_ticket_room(l, 0, 4, 0);
       },
       {{"pumpSharkRoomLottery", {"{ \"genTime\" : \"DAY\", \"outlay2\" : 5, \"key1Count\" : 1 }"}},
        {"pumpWelFareLotter", {"{ \"genTime\" : \"DAY\", \"reward10\" : 2 }"}},
        {"pumpMythicalRoomEventTrigger", {"{ \"genTime\" : \"DAY\", \"event_2\" : 1, \"escape_gold\" : 6 }"}},
        {"pumpTicketRoom", {"{ \"genTime\" : \"DAY\", \"goldingotOutlay\" : 4 }"}}}},
      {"arena and freedom matches",
       [](db_log& l, fake_player&) {
         // Writes two counters: one for the player and the day, and one for the whole day without
         // a player.
         fish_space::write_arena_enter(l, 5, 100);
         // Scores carry the time of the event and not the day.
         fish_space::write_arena_score(l, 5, 70, 2);
         // Like the arena entry, but the room is part of both documents.
         fish_space::write_freedom_enter(l, 5, 4, 30);
         fish_space::write_freedom_score(l, 5, 60, 1, true);
       },
       {{"pumpArenaMatchEnterDetail", {"{ \"playerId\" : 5, \"genTime\" : \"DAY\", \"cost\" : 100, \"count\" : 1 }"}},
        {"pumpArenaMatchEnter", {"{ \"genTime\" : \"DAY\", \"cost\" : 100, \"count\" : 1 }"}},
        {"pumpArenaMatchScore", {"{ \"genTime\" : \"NOW\", \"playerId\" : 5, \"score\" : 70, \"joinCount\" : 2 }"}},
        {"pumpFreedomMatchEnterDetail", {"{ \"playerId\" : 5, \"genTime\" : \"DAY\", \"roomId\" : 4, \"cost\" : 30, \"count\" : 1 }"}},
        {"pumpFreedomMatchEnter", {"{ \"genTime\" : \"DAY\", \"roomId\" : 4, \"cost\" : 30, \"count\" : 1 }"}},
        {"pumpFreedomMatchScore", {"{ \"genTime\" : \"NOW\", \"playerId\" : 5, \"score\" : 60, \"joinCount\" : 1 }"}}}},
      {"dimensity slayer, play ad and exchange outlay",
       [](db_log& l, fake_player& p) {
         // The list holds one index per event and is counted per value: {1, 3, 1} gives index_1 =
         // 2 and index_3 = 1.
         fish_space::write_dimensity_slayer(l, 5, {1, 3, 1});
         // An empty list must neither change the document from the call above nor add a second
         // one.
         fish_space::write_dimensity_slayer(l, 5, {});
         fish_space::write_play_ad(l, &p, 40);
         // Shares its collection with the exchange counters but fills goldOutlay alone.
         fish_space::write_medium_exchange_outlay(l, 12);
       },
       {{"pumpDimensitySlayer", {"{ \"genTime\" : \"DAY\", \"playerId\" : 5, \"index_1\" : 2, \"index_3\" : 1 }"}},
        {"pumpPlayAd", {"{ \"genTime\" : \"DAY\", \"playerId\" : 12345, \"doubleBenifitsCount\" : 1, \"doubleBenifitsGold\" : 40 }"}},
        {"pumpMiddleRoomExchange", {"{ \"genTime\" : \"DAY\", \"goldOutlay\" : 12 }"}}}},
      {"mythical boss and fish rate",
       [](db_log& l, fake_player&) {
         // The turret rate comes before the boss rate in the arguments, while the document lists
         // them the other way round: 10 is turretRate and 20 is bossRate.
         fish_space::write_mythical_boss(l, 5, 2, 10, 20, 30);
         fish_space::write_mythical_fish_rate(l, 9, 15);
       },
       {{"pumpMythicalBoss", {"{ \"genTime\" : \"NOW\", \"playerId\" : 5, \"bossId\" : 2, \"bossRate\" : 20, \"turretRate\" : 10, \"points\" : 30 }"}},
        {"pumpMythicalRoomFishRate", {"{ \"genTime\" : \"NOW\", \"fishId\" : 9, \"rate\" : 15 }"}}}},
      {"shark bombs and energy",
       [](db_log& l, fake_player& p) {
         // The daily counter holds the count and the outlay. The detail record names the player
         // and leaves the outlay out.
         fish_space::write_shark_room_bomb(l, 1, 2, 50, 5);
         fish_space::write_shark_room_bomb_point(l, 5, 8);
         // The writer takes goldOutlay from this field and not from an argument, so it has to be
         // set before the call.
         p.shark_outlay().set(77, false);
         fish_space::write_shark_room_energy_drop(l, &p, 3, 4);
       },
       {{"pumpSharkRoomBomb", {"{ \"genTime\" : \"DAY\", \"type\" : 1, \"bombtype\" : 2, \"count\" : 1, \"outlay\" : 50 }"}},
        {"pumpSharkRoomBombDetail", {"{ \"genTime\" : \"DAY\", \"playerId\" : 5, \"type\" : 1, \"bombtype\" : 2 }"}},
        {"pumpSharkRoomBombPoint", {"{ \"genTime\" : \"DAY\", \"playerId\" : 5, \"point\" : 8 }"}},
        {"pumpSharkRoomEnergyDrop", {"{ \"genTime\" : \"DAY\", \"playerId\" : 12345, \"energyDrop\" : 3, \"killCount\" : 4, \"goldOutlay\" : 77 }"}}}},
      {"ticket quest, treasure bowl and broken gift",
       [](db_log& l, fake_player&) {
         // The quest id goes into the key name, so each quest has its own counter in the day's
         // document.
         fish_space::write_ticket_room_quest(l, 4);
         fish_space::write_treasure_bowl(l, 5, 10, 2, 99);
         // The channel is a plain number here and is padded like a player's: 42 becomes "000042".
         fish_space::write_trigger_broken_gift(l, 42, 30);
         // Expected to leave pumpFishDie empty, even though code 41 still resolves to that name.
         l.write_fish_die(1, 2, 3);
       },
       {{"pumpTicketRoomQuest", {"{ \"genTime\" : \"DAY\", \"task_4\" : 1 }"}},
        {"pumpTreasureBowl", {"{ \"genTime\" : \"NOW\", \"playerId\" : 5, \"bulletRate\" : 10, \"index\" : 2, \"gold\" : 99 }"}},
        {"pumpTriggerBrokenGift", {"{ \"genTime\" : \"DAY\", \"channel\" : \"000042\", \"turretRate\" : 30, \"triggerCount\" : 1 }"}},
        {"pumpFishDie", {}}}},
  };
  // The prefix differs from the logrec databases of the other table test, since both use the same
  // server.
  int n = 0;
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = "logstat" + std::to_string(n++);
    fake_player player;
    {
      db_log log(kNoDrain);
      log.init(standin_->host_port(), db);
      c.write(log, player);
      // Must come before the reads below, because until then the documents are still in the queue.
      log.close();
    }
    for (const auto& [coll, docs] : c.expected) {
      SCOPED_TRACE(coll);
      EXPECT_EQ(documents(db, coll), docs);
    }
  }
}

// The process singleton left open at exit: its worker's last drain runs during static
// destruction and must still resolve the type codes of what it writes.
TEST_F(DbLogTest, WritesQueuedAtExitReachTheirCollections) {
  // Copied before the child starts, because the child gives up its standin_ pointer and could not
  // ask it for the address afterwards.
  const std::string host = standin_->host_port();
  constexpr const char* kDb = "logexit";
  // The statement runs in a child process that has to end with code 0. std::exit runs the static
  // destructors, which is where the singleton drains its queue, as nothing here calls close. The
  // parent then checks what reached the server.
  EXPECT_EXIT(
      {
        // The stand-in belongs to the parent: the child's exit must not stop it.
        (void)standin_.release();
        // Freed memory is overwritten, so a read of a destroyed table shows.
        mallopt(M_PERTURB, 0xA5);
        db_log* log = db_log::get_instance();
        log->init(host, kDb);
        log->push_insert(fish_space::e_log_player_money, bson_doc().add("at_exit", 1));
        log->push_insert(fish_space::e_log_total_consume, bson_doc().add("at_exit", 2));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(documents(kDb, "pumpPlayerMoney"), (std::vector<std::string>{R"({ "at_exit" : 1 })"}));
  EXPECT_EQ(documents(kDb, "pumpTotalConsume"), (std::vector<std::string>{R"({ "at_exit" : 2 })"}));
  // Codes that can't be resolved go to DefaultTable, so a document here would mean the code table
  // was gone before the last drain.
  EXPECT_TRUE(documents(kDb, "DefaultTable").empty());
}

}  // namespace db_log_test
