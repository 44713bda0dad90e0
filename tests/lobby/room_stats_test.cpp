// The room's statistics as the log database receives them: per fish, per boss with the
// day's hitters, the daily record of the running counters and the items used.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "module_world.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

using module_test::ModuleWorld;
using module_test::number_of;
using module_test::ScopedClock;

// Noon keeps the test well inside one local day, so adding 86400 seconds lands on the next date.
// The records themselves are dated at local midnight, in milliseconds.
const time_t kNoon = module_test::local_time(2026, 5, 20, 12);

// Tests share one world but get a fresh fixture object each, so the collections are cleared by
// hand while the clock starts again at noon.
class RoomStatsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ModuleWorld::get();
    (void)Fish_RoomCFG::instance()->load();
    (void)M_ItemCFG::instance()->load();
  }
  // The counts of documents below hold only on empty collections. The room's own document goes
  // too, because a room built from the same row would load the counters an earlier test had
  // stored.
  void SetUp() override {
    for (const std::string* c : {&tbl_AllFishLog, &tbl_logBossInfo, &tbl_brinemorEveryDay}) world.clear_log(*c);
    world.clear_log("pumpFishItemConsume");
    world.clear_game(tbl_personTimeGlobalDay);
    world.clear_game(tbl_brinemor_room);
  }
  // The id must be in the loaded table, since the returned pointer is dereferenced without a
  // check.
  const Fish_RoomCFGData& row(int id) { return *Fish_RoomCFG::instance()->getData(id); }
  // One report stands for one hit that killed, so hits and deaths rise together and the average
  // rate is easy to follow.
  static fish_stat_report kill(int32_t id, int32_t rate, int32_t income) {
    fish_stat_report r;
    r.stat_id = id;
    r.killed = true;
    r.hits = 1;
    r.kill_rate = rate;
    r.income = income;
    return r;
  }
  // A wrong number of documents fails the test but still returns something to read. EXPECT is
  // needed here because ASSERT cannot be used in a function that returns a value.
  bson_doc one(const std::string& collection, const bson_doc& query) {
    auto docs = world.log_docs(collection, query);
    EXPECT_EQ(docs.size(), 1u) << collection << " " << query.to_json();
    return docs.empty() ? bson_doc() : docs[0];
  }
  ModuleWorld& world = ModuleWorld::get();
  ScopedClock clock{kNoon};
};

TEST_F(RoomStatsTest, FishRecordsAddUpInOneDocumentADay) {
  logic_room room(row(1), nullptr);
  room.add_fish_stat(kill(101, 300, 10));
  room.add_fish_stat(kill(101, 300, 10));
  room.add_fish_stat(kill(101, 400, 10));
  // Two hits and no kill: the record is written with a rate of 0, so the average must not divide
  // by the zero deaths.
  fish_stat_report missed;
  missed.stat_id = 102;
  missed.hits = 2;
  room.add_fish_stat(missed);
  // A report with chip outlay but no hits is not enough for a document. The 9 stays in memory and
  // comes out with a later write.
  fish_stat_report chip_only;
  chip_only.stat_id = 103;
  chip_only.chip_outlay = 9;
  room.add_fish_stat(chip_only);
  room.write_fish_stats();

  bson_doc fish = one(tbl_AllFishLog, bson_doc().add("fishid", 101).add("roomid", 1));
  // The value is stored as a double although the division drops the fraction: 300 + 300 + 400 =
  // 1000, and 1000 / 3 gives 333.
  EXPECT_EQ(fish.get("hitrate")->type(), BSON_TYPE_DOUBLE);
  EXPECT_EQ(number_of(fish, "hitrate"), 333.0) << "1000 / 3 in integers";
  EXPECT_EQ(number_of(fish, "deadcount"), 3.0);
  EXPECT_EQ(number_of(fish, "totalincome"), 30.0);
  EXPECT_EQ(number_of(one(tbl_AllFishLog, bson_doc().add("fishid", 102)), "hitrate"), 0.0);
  EXPECT_TRUE(world.log_docs(tbl_AllFishLog, bson_doc().add("fishid", 103)).empty()) << "chip outlay only";

  // The second write on the same day adds to the existing document: hits go 3 + 1 = 4, and its own
  // average 100 / 1 is added to 333.
  room.add_fish_stat(kill(101, 100, 5));
  room.write_fish_stats();
  fish = one(tbl_AllFishLog, bson_doc().add("fishid", 101));
  EXPECT_EQ(number_of(fish, "hitcount"), 4.0);
  EXPECT_EQ(number_of(fish, "hitrate"), 433.0) << "a sum of the writes' averages";
  EXPECT_EQ(number_of(fish, "genTime"), module_test::local_time(2026, 5, 20) * 1000.0);

  clock.set(kNoon + 86400);
  room.add_fish_stat(kill(101, 100, 5));
  // Now there is a hit, so the record is due. It carries the 9 held since the day before plus this
  // 9, which makes 18.
  chip_only.hits = 1;
  room.add_fish_stat(chip_only);
  room.write_fish_stats();
  EXPECT_EQ(world.log_docs(tbl_AllFishLog, bson_doc().add("fishid", 101)).size(), 2u) << "a new day, a new document";
  const bson_doc chip = one(tbl_AllFishLog, bson_doc().add("fishid", 103));
  EXPECT_EQ(number_of(chip, "chipOutlay"), 18.0) << "the chip outlay was kept, not zeroed";
}

TEST_F(RoomStatsTest, BossHitterCountedOnceAlsoAfterARestart) {
  {
    // The inner scope destroys this room before the next one is built, so what the second knows of
    // the hitters can't come from the first one's memory.
    logic_room room(row(1), nullptr);
    room.add_boss_hitter(500, 9);
    room.add_boss_hitter(500, 9);
    room.add_boss_hitter(500, 10);
    room.write_boss_stats();
    EXPECT_TRUE(world.log_docs(tbl_logBossInfo).empty()) << "hitters alone do not mark the record";
  }
  // One document per distinct hitter, 9 and 10; the repeated hit by 9 added none.
  EXPECT_EQ(world.game_docs(tbl_personTimeGlobalDay).size(), 2u);
  logic_room restarted(row(1), nullptr);
  restarted.add_boss_hitter(500, 9);
  // A kill marks the record as worth writing. This room saw hitter 9 alone, so the 2 read below
  // depends on what the first room left in the database.
  restarted.stats().add_boss_kill(500);
  restarted.write_boss_stats();
  EXPECT_EQ(world.game_docs(tbl_personTimeGlobalDay).size(), 2u);
  const bson_doc boss = one(tbl_logBossInfo, bson_doc().add("roomid", 1).add("bossId", 500));
  EXPECT_EQ(number_of(boss, "globalHitPerson"), 2.0);
  EXPECT_EQ(number_of(boss, "bossDieCount"), 1.0);
}

TEST_F(RoomStatsTest, BossCountResetsAtTheFirstBossWriteOfADay) {
  logic_room room(row(1), nullptr);
  // A count of 3 with a check date of yesterday is the state of a room whose first boss write of
  // the day is still to come.
  room.fs<short>(room_field::BossCount).set(3);
  room.fs<long long>(room_field::BossCheck).set(module_test::local_time(2026, 5, 19));
  room.on_boss_created(600);
  // Two chips are logged as 2 and, at 100 gold each, as 200 gold.
  room.add_boss_stat_value(2, 600);
  // Item 17 raises the violent counter, while item 3 leaves the lock counter at 0.
  room.add_boss_item_use(17);
  room.add_boss_item_use(3);
  EXPECT_EQ(room.get_current_boss(), 600);
  room.write_boss_stats();
  EXPECT_EQ(room.fs<short>(room_field::BossCount).get(), 0);
  EXPECT_EQ(room.fs<long long>(room_field::BossCheck).get(), module_test::local_time(2026, 5, 20));
  const bson_doc boss = one(tbl_logBossInfo, bson_doc().add("bossId", 600));
  EXPECT_EQ(number_of(boss, "boss_count"), 1.0);
  EXPECT_EQ(number_of(boss, "outlay_chip"), 2.0);
  EXPECT_EQ(number_of(boss, "chipToGold"), 200.0) << "item 30 is worth 100";
  EXPECT_EQ(number_of(boss, "bossItemViolent"), 1.0);
  EXPECT_EQ(number_of(boss, "bossItemLock"), 0.0);

  // The first write moved the check date to today, so a second write on the same date must leave a
  // new count alone.
  room.fs<short>(room_field::BossCount).set(2);
  room.write_boss_stats();
  EXPECT_EQ(room.fs<short>(room_field::BossCount).get(), 2) << "checked once a day";
}

TEST_F(RoomStatsTest, DailyRecordWaitsForIncomeOrOutlay) {
  logic_room room(row(1), nullptr);
  // A counter other than income and outlay does not trigger the write. It must not be lost either,
  // so it stays in the room until a later record takes it along.
  room.add_counter(room_counter::TicketOutLay, 500);
  room.write_daily_record();
  EXPECT_TRUE(world.log_docs(tbl_brinemorEveryDay).empty());
  EXPECT_EQ(room.get_counter(room_counter::TicketOutLay), 500) << "carried";
  room.add_total_income(10);
  room.add_total_outlay(4);
  room.write_daily_record();
  const bson_doc day = one(tbl_brinemorEveryDay, bson_doc().add("ROOMID", 1));
  EXPECT_EQ(number_of(day, "TicketOutLay"), 500.0);
  EXPECT_EQ(number_of(day, "DailyIncome"), 10.0);
  EXPECT_EQ(number_of(day, "DailyOutlay"), 4.0);
  EXPECT_EQ(number_of(day, "Date"), module_test::local_time(2026, 5, 20) * 1000.0);
  // The exact size catches a counter that is added to or dropped from the record without this test
  // being changed.
  EXPECT_EQ(day.size(), 2u + 1u + 19u) << "_id, the two keys and the 19 counters";
  EXPECT_EQ(room.get_counter(room_counter::TicketOutLay), 0);
}

TEST_F(RoomStatsTest, MidnightWritesTheDayBeforeClearingIt) {
  logic_room room(row(1), nullptr);
  room.add_counter(room_counter::TicketOutLay, 500);
  room.stats().add_boss_kill(700);
  // No income or outlay was added, yet the ticket counter reaches the log: the midnight write does
  // not wait for them as write_daily_record() does. Clearing first would leave 0 in place of 500.
  room.daily();
  EXPECT_EQ(number_of(one(tbl_brinemorEveryDay, bson_doc().add("ROOMID", 1)), "TicketOutLay"), 500.0);
  EXPECT_EQ(number_of(one(tbl_logBossInfo, bson_doc().add("bossId", 700)), "bossDieCount"), 1.0);
  EXPECT_TRUE(room.stats().bosses().empty());
  EXPECT_EQ(room.get_counter(room_counter::TicketOutLay), 0);
  // After the first call the counters are 0, so a repeat must neither open a second document nor
  // change the 500.
  room.daily();
  EXPECT_EQ(world.log_docs(tbl_brinemorEveryDay).size(), 1u);
  EXPECT_EQ(number_of(one(tbl_brinemorEveryDay, bson_doc().add("ROOMID", 1)), "TicketOutLay"), 500.0)
      << "nothing to add";
}

TEST_F(RoomStatsTest, MidnightFiguresAreDatedTheDayThatEnded) {
  logic_room room(row(1), nullptr);
  room.add_total_income(30);
  room.stats().add_boss_kill(700);
  // Two seconds past midnight the clock already shows the 21st, but the figures were gathered on
  // the 20th and must carry that date.
  clock.set(module_test::local_time(2026, 5, 21, 0, 0, 2));
  room.daily();
  const double ended = module_test::local_time(2026, 5, 20) * 1000.0;
  EXPECT_EQ(number_of(one(tbl_brinemorEveryDay, bson_doc().add("ROOMID", 1)), "Date"), ended);
  const std::vector<bson_doc> bosses = world.log_docs(tbl_logBossInfo, bson_doc().add("bossId", 700));
  ASSERT_EQ(bosses.size(), 1u) << "both boss writes go to one document";
  EXPECT_EQ(number_of(bosses[0], "genTime"), ended);
  EXPECT_EQ(number_of(bosses[0], "bossDieCount"), 1.0);

  // Income added after the midnight run belongs to the 21st. The query by its value 5 tells this
  // record from the earlier one with 30.
  room.add_total_income(5);
  room.write_daily_record();
  EXPECT_EQ(number_of(one(tbl_brinemorEveryDay, bson_doc().add("DailyIncome", 5)), "Date"),
            module_test::local_time(2026, 5, 21) * 1000.0)
      << "the new day's own figures are dated the new day";
}

// The field name joins the room id and the item id, so room 3 and item 18 give roomId_3item_18.
// Uses of one item add up, 2 + 1 = 3, and a use of 0 creates no field.
TEST_F(RoomStatsTest, ItemUseFieldNames) {
  logic_room room(row(3), nullptr);
  room.stats().add_item_use(77, 18, 2);
  room.stats().add_item_use(77, 18, 1);
  room.stats().add_item_use(77, 5, 0);
  room.write_item_use();
  const bson_doc use = one("pumpFishItemConsume", bson_doc().add("userId", 77));
  EXPECT_EQ(number_of(use, "roomId_3item_18"), 3.0);
  EXPECT_FALSE(use.has_field("roomId_3item_5"));
  EXPECT_EQ(number_of(use, "moneyType"), -1.0);
  // With nothing new to write, the user must still have one document and the sum must still be 3.
  room.write_item_use();
  EXPECT_EQ(number_of(one("pumpFishItemConsume", bson_doc().add("userId", 77)), "roomId_3item_18"), 3.0)
      << "the map was emptied";
}

}  // namespace
