// The statistics event (10) through FishPumpSys into the log database: one table of events
// with the exact documents each writes, the once-per-player guide steps, the kill-crab
// room report, and the day buckets that a local midnight starts.
#include <boost/make_shared.hpp>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/statistics_args.h"
#include "game_brinemor/player/host_attributes.h"
#include "game_brinemor/systems/fish_pump/fish_pump_records.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"
#include "game_brinemor/base/engine_services.h"
#include "player_world.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"

namespace statistics_pump_test {

using fish_space::logic_player;
using module_test::local_time;
using player_world::entered;

// The payloads and the expected documents below spell this id out as 1001, and the nickname as
// p1001, so a change here must be made there too.
constexpr int64_t kPumpPlayer = 1001;
constexpr int kChannel = 100012;

constexpr int64_t kNowWindowMs = 60 * 1000;

// A document as "key:kind(value)" words in document order, "_id" left out; dates print
// as "day" (the test day's local midnight), "next day", "now" (within a minute after the
// set clock) or their milliseconds.
struct stamps {
  int64_t day_ms = 0;
  int64_t next_day_ms = 0;
  int64_t now_ms = 0;
};

// The type is part of each word, so a counter written as int32 where int64 is expected fails even
// with the right value.
std::string shape(const bson_doc& doc, const stamps& at) {
  std::string out;
  for (const bson_elem& e : doc.elements()) {
    if (e.key() == "_id") continue;
    if (!out.empty()) out += ' ';
    out += std::string(e.key()) + ':';
    switch (e.type()) {
      case BSON_TYPE_INT32: out += "i32(" + std::to_string(e.int32()) + ")"; break;
      case BSON_TYPE_INT64: out += "i64(" + std::to_string(e.int64()) + ")"; break;
      case BSON_TYPE_UTF8: out += "str(" + e.utf8() + ")"; break;
      case BSON_TYPE_DATE_TIME: {
        const int64_t ms = e.date_ms();
        const bool now = ms >= at.now_ms && ms < at.now_ms + kNowWindowMs;  // the clock runs on from its set time
        out += ms == at.day_ms ? "day" : ms == at.next_day_ms ? "next day" : now ? "now" : std::to_string(ms);
        break;
      }
      default: out += "?";
    }
  }
  return out;
}

// `ints` become the payload in the order given, the kind first. The meaning of `a` and `b` depends
// on the kind: 20 and 54 take the player in `a`, 49 takes it in `b`, and the other pointers used
// here are item or counter records in `b`. The buffer lives only as long as this call, so the
// handlers must read it during the fire.
void fire(std::initializer_list<int> ints, void* a = nullptr, void* b = nullptr) {
  CMemoryBuffer buffer(16);
  for (int v : ints) buffer.writeInt(v);
  play::fire(play::statistics{buffer, a, b, nullptr});
}

class PumpTest : public player_world::PlayerWorldTest {
 public:
  // The systems are set up once for the suite, so what they hold, such as the crab rooms' income,
  // outlasts a single test.
  static void SetUpTestSuite() {
    PlayerWorldTest::SetUpTestSuite();
    GlobalSysMgr::get_instance()->init();
  }

 protected:
  void SetUp() override {
    PlayerWorldTest::SetUp();
    // 11:00 is far from both midnights, so `day` and `now` cannot be confused, and the marks go
    // through the same local time as the clock, whatever the zone.
    clock_ = local_time(2026, 3, 10, 11);
    ToolHelper::get_instance()->setTime(clock_);
    at_.day_ms = static_cast<int64_t>(local_time(2026, 3, 10)) * 1000;
    at_.next_day_ms = static_cast<int64_t>(local_time(2026, 3, 11)) * 1000;
    at_.now_ms = static_cast<int64_t>(clock_) * 1000;
    clear_pump();
  }

  void clear_pump() {
    for (const fish_pump::record_line& line : fish_pump::records()) world.clear_log(line.collection);
  }

  // Every document of the pump's collections, by collection; empty ones left out.
  std::map<std::string, std::vector<std::string>> written() {
    std::map<std::string, std::vector<std::string>> out;
    for (const fish_pump::record_line& line : fish_pump::records()) {
      for (const bson_doc& doc : world.log_docs(line.collection)) out[line.collection].push_back(shape(doc, at_));
    }
    return out;
  }

  // The channel is put on the host because the seat event's payload does not carry it, while its
  // document has it as the string 100012.
  entered enter_pump_player() {
    entered e = enter(kPumpPlayer);
    e.host->set_attribute(fish_space::kAttrChannel, kChannel);
    return e;
  }

  time_t clock_ = 0;
  stamps at_;
};

using docs = std::map<std::string, std::vector<std::string>>;

TEST_F(PumpTest, RecordCodesNameTheLogDatabasesCollections) {
  fish_space::db_log* log = log_db();
  ASSERT_TRUE(log);
  std::set<int> codes;
  for (const fish_pump::record_line& line : fish_pump::records()) {
    // The code of a line must lead the log database to the collection that written() reads; the
    // set then finds a code used twice, as insert() reports false for it.
    EXPECT_EQ(log->collection_by_type(line.type), line.collection) << "code " << line.type;
    EXPECT_TRUE(codes.insert(line.type).second) << "code " << line.type << " twice";
  }
}

TEST_F(PumpTest, EachKindWritesItsDocuments) {
  entered e = enter_pump_player();
  logic_player* player = e.player.get();
  clear_pump();  // the new player's own guide step

  // A count of 0 is kept for item 1 by the room exchange, which writes exchangeItem_1 as 0, while
  // the player exchange leaves item 1 out and so writes nothing.
  play::stat_counts only_item_1 = {{1, 0}};
  // Of the items besides 1, just 24 and 27 come through. 23 has a count of 0, while 22 and 28 are
  // dropped in spite of theirs, being outside the items the record takes.
  play::stat_counts palace_items = {{1, 0}, {22, 5}, {23, 0}, {24, 2}, {27, 1}, {28, 1}};
  // Given as 7 then 3, but the document lists item_3 first: the counts come out by item number.
  play::stat_counts drawn = {{7, 2}, {3, 1}};
  play::stat_counts kills = {{3, 2}, {1, 5}};
  // Item 5 comes twice, and its counts are summed to 2 + 3 = 5 under one key.
  play::stat_items hunt_items = {{5, 2}, {9, 1}, {5, 3}};
  play::stat_items no_items;
  play::legendary_room_counters third_hatch;
  // The array counts from 0 and the document from 1, so index 2 appears as hatchRewardCount3. The
  // counters left at 0 get no key.
  third_hatch.hatchRewardCount[2] = 4;
  play::legendary_room_counters some_counters;
  some_counters.coinOutlay = 5;
  some_counters.refreshItemCost = 2;
  play::legendary_room_counters all_zero;

  struct event_case {
    const char* name;
    std::function<void()> fire;
    docs expected;
  };
  // A few rules run through the table. In kind 40 the second int picks the counters: 2 fills
  // bagUseCount and pumpTorpedoBagUse, 1 fills useCount and pumpTorpedoFishUse. In kind 59 a last
  // int of 1 counts a first visit, while 2, and the 0 read from a short payload, count
  // roomFirstBorke. An event that needs a record or a player writes nothing when that pointer is
  // null. An empty record is not a missing one: a treasure draw of no items still counts its join.
  const event_case cases[] = {
      {"a torpedo from the bag",
       [] { fire({40, 2, 1001, 25, 300, 0}); },
       {{"pumpTorpedo", {"torpedoId:i32(25) useType:i32(2) useCount:i64(1) outlayGold:i64(300) outlayTicket:i32(0)"}},
        {"pumpTorpedoDaily",
         {"genTime:day torpedoId:i32(25) bagUseCount:i64(1) bagOutlayGold:i64(300) outlayTicket:i32(0)"}},
        {"pumpTorpedoBagUse", {"genTime:day playerId:i32(1001) torpedoId:i32(25) useCount:i64(1)"}}}},
      {"a torpedo at a table",
       [] { fire({40, 1, 1001, 25, 300, 7}); },
       {{"pumpTorpedo", {"torpedoId:i32(25) useType:i32(1) useCount:i64(1) outlayGold:i64(300) outlayTicket:i32(7)"}},
        {"pumpTorpedoDaily", {"genTime:day torpedoId:i32(25) useCount:i64(1) outlayGold:i64(300) outlayTicket:i32(7)"}},
        {"pumpTorpedoFishUse", {"genTime:day playerId:i32(1001) torpedoId:i32(25) useCount:i64(1)"}}}},
      {"a dragon palace entry",
       [] { fire({43, 0, 7, 1001, 12}); },
       {{"pumpDragonPalaceDistribute",
         {"genTime:day playerId:i32(1001) TurretLevel:i32(12) roomId:i32(7) enterCount:i32(1)"}}}},
      {"a room exchange of item 1 at 0",
       [&] { fire({43, 5, 7, 3}, nullptr, &only_item_1); },
       {{"pumpDragonPalace", {"genTime:day roomId:i32(7) exchangeCount:i32(3) exchangeItem_1:i32(0)"}}}},
      {"a room exchange keeps item 1 and the scales counted",
       [&] { fire({43, 5, 7, 3}, nullptr, &palace_items); },
       {{"pumpDragonPalace",
         {"genTime:day roomId:i32(7) exchangeCount:i32(3) exchangeItem_1:i32(0) exchangeItem_24:i32(2) "
          "exchangeItem_27:i32(1)"}}}},
      {"a player exchange of item 1 only", [&] { fire({43, 6, 7, 1001}, nullptr, &only_item_1); }, {}},
      {"a player exchange of scales",
       [&] { fire({43, 6, 7, 1001}, nullptr, &palace_items); },
       {{"pumpDragonPalacePlayer",
         {"genTime:day playerId:i32(1001) roomId:i32(7) exchangeItem_24:i32(2) exchangeItem_27:i32(1)"}}}},
      {"a room exchange without its items", [] { fire({43, 5, 7, 3}); }, {}},
      {"dragon palace sub-kind 7", [&] { fire({43, 7, 7, 3}, nullptr, &palace_items); }, {}},
      {"a dimensity payout",
       [] { fire({43, 15, 7, 88, 500}); },
       {{"pumpDragonPalace", {"genTime:day roomId:i32(7) killFish_88:i32(1) dimensityOutlay:i64(500)"}}}},
      {"the legendary room's third hatch only",
       [&] { fire({44}, nullptr, &third_hatch); },
       {{"pumpLegendaryFishRoom", {"genTime:day hatchRewardCount3:i32(4)"}}}},
      {"the legendary room's int64 and last counters",
       [&] { fire({44}, nullptr, &some_counters); },
       {{"pumpLegendaryFishRoom", {"genTime:day coinOutlay:i64(5) refreshItemCost:i32(2)"}}}},
      {"the legendary room with nothing counted", [&] { fire({44}, nullptr, &all_zero); }, {}},
      {"the legendary room without its record", [] { fire({44}); }, {}},
      {"a treasure hunt entry cost",
       [] { fire({48, 16, 1001, 3, 155, 20}); },
       {{"pumpTreasureHuntPlayer", {"genTime:day playerId:i32(1001) roomId:i32(3) cost_155:i32(20)"}},
        {"pumpTreasureHuntRoom", {"genTime:day roomId:i32(3) cost_155:i32(20)"}}}},
      {"a treasure draw sums a repeated item",
       [&] { fire({48, 11, 1001, 3}, nullptr, &hunt_items); },
       {{"pumpTreasureHuntPlayer",
         {"genTime:day playerId:i32(1001) roomId:i32(3) joinCount:i32(1) item_5:i64(5) item_9:i64(1)"}},
        {"pumpTreasureHuntPlayerDetail", {"genTime:now playerId:i32(1001) roomId:i32(3) item_5:i32(5) item_9:i32(1)"}},
        {"pumpTreasureHuntRoom", {"genTime:day roomId:i32(3) joinCount:i32(1) item_5:i64(5) item_9:i64(1)"}}}},
      {"an empty treasure draw in room 0",
       [&] { fire({48, 11, 1001, 0}, nullptr, &no_items); },
       {{"pumpTreasureHuntPlayer", {"genTime:day playerId:i32(1001) roomId:i32(0) joinCount:i32(1)"}},
        {"pumpTreasureHuntPlayerDetail", {"genTime:now playerId:i32(1001) roomId:i32(0)"}},
        {"pumpTreasureHuntRoom", {"genTime:day roomId:i32(0) joinCount:i32(1)"}}}},
      {"a treasure draw without its items", [] { fire({48, 11, 1001, 3}); }, {}},
      {"a crab lottery",
       [] { fire({51, 11, 1001, 4, 6, 250}); },
       {{"pumpKillCrabLotteryPlayer", {"genTime:day playerId:i32(1001) lotteryId:i32(4) reward_6:i32(1)"}},
        {"pumpKillCrabLottery",
         {"genTime:day lotteryId:i32(4) reward_6:i32(1) outlay:i32(250) lotteryCount:i32(1)"}}}},
      {"a crab attack",
       [&] { fire({51, 13, 90}, nullptr, &kills); },
       {{"pumpKillCrabPlayerTask", {"genTime:day killId_1:i32(5) killId_3:i32(2) outlay:i32(90)"}}}},
      {"a crab attack without its kills", [] { fire({51, 13, 90}); }, {}},
      {"kill crab sub-kind 9", [&] { fire({51, 9, 90}, nullptr, &kills); }, {}},
      {"an activity lottery",
       [&] { fire({20, 190720, 2, 1, kChannel}, player, &drawn); },
       {{"pumpActivityLottery",
         {"genTime:day activityId:i32(190720) playerId:i32(1001) nickName:str(p1001) item_3:i32(1) item_7:i32(2) "
          "2_1:i32(1)"}}}},
      {"an activity lottery without a player", [&] { fire({20, 190720, 2, 1, kChannel}, nullptr, &drawn); }, {}},
      {"an activity lottery without its items", [&] { fire({20, 190720, 2, 1, kChannel}, player); }, {}},
      {"an activity exchange",
       [] { fire({22, 190720, 1001, 5, 800}); },
       {{"pumpActivityExchange", {"genTime:day activityId:i32(190720) playerId:i32(1001) 5:i32(1) outlay:i32(800)"}}}},
      {"a seat taken",
       [&] { fire({54, 3, 2}, player); },
       {{"pumpRoomPlayer", {"genTime:day playerId:i32(1001) channel:str(100012) loginDay:i32(2) room_3:i32(1)"}}}},
      {"a seat taken without a player", [] { fire({54, 3, 2}); }, {}},
      {"a first visit", [] { fire({59, 3, 1}); },
       {{"pumpFirstEnterRoom", {"genTime:day roomFirstEnterCount_3:i32(1)"}}}},
      {"a bankruptcy on a first visit", [] { fire({59, 3, 2}); },
       {{"pumpFirstEnterRoom", {"genTime:day roomFirstBorke_3:i32(1)"}}}},
      {"a short payload reads 0 past its ints", [] { fire({59, 3}); },
       {{"pumpFirstEnterRoom", {"genTime:day roomFirstBorke_3:i32(1)"}}}},
      {"a match's kind", [] { fire({45, 1, 2, 3}); }, {}},
      {"a grade room's points", [] { fire({47, 1, 2, 3}); }, {}},
      {"a kind without a writer", [] { fire({99, 1, 2, 3}); }, {}},
  };
  for (const event_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The player and the clock are shared by the cases, but the collections are emptied first;
    // otherwise the daily and total documents would go on summing from one case to the next.
    clear_pump();
    c.fire();
    EXPECT_EQ(written(), c.expected);
  }
}

TEST_F(PumpTest, GuideStepsWithABitCountOncePerPlayer) {
  entered e = enter_pump_player();
  logic_player& p = *e.player;
  struct step_case {
    const char* name;
    int step;
    int fires;
    const char* counter;  // null: nothing written
    int counted;
    long long bit;  // set on the player afterwards; 0: flags unchanged
  };
  // Step 1 has a bit: the first fire counts and sets 0x400, the second finds it set and counts
  // nothing. Step 10 has none, so two fires count 2 and the flags stay 0. Steps 12 and 17 write
  // nothing.
  const step_case cases[] = {
      {"step 1 twice", 1, 2, "hitFirstGift", 1, 0x400},
      {"step 10 twice", 10, 2, "completeLoadGame", 2, 0},
      {"step 12", 12, 1, nullptr, 0, 0},
      {"step 17", 17, 1, nullptr, 0, 0},
  };
  for (const step_case& c : cases) {
    SCOPED_TRACE(c.name);
    // One player serves all the steps, so the flags start from 0 each time; the comparison below
    // is with the whole map, so an extra bit set by mistake would fail.
    p.NewPlayerCheckMap().set(0);
    clear_pump();
    for (int i = 0; i < c.fires; ++i) fire({49, c.step, 1}, nullptr, &p);
    docs expected;
    if (c.counter) {
      expected["pumpNewGuildLosePoint"] = {"genTime:day " + std::string(c.counter) + ":i32(" +
                                           std::to_string(c.counted) + ")"};
    }
    EXPECT_EQ(written(), expected);
    EXPECT_EQ(p.NewPlayerCheckMap().get(), c.bit);
  }
}

TEST_F(PumpTest, TheCrabRoomReportWritesEveryRoomAndEmptiesTheMap) {
  const auto crab = GlobalSysMgr::get_instance()->get_sys<KillCrabActivitySys>();
  ASSERT_TRUE(crab);
  crab->reportRoomIncomeStats();  // whatever earlier suites left
  clear_pump();

  crab->reportRoomIncomeStats();
  EXPECT_EQ(written(), docs{}) << "no room, no record";

  // Room 4 is reported in two parts that must add up: 300 + 50 income, 0 + 1 kills and 0 + 2
  // drops.
  crab->addRoomIncomeStat(4, 300, 0, 0);
  crab->addRoomIncomeStat(2, 0, 1, 6);
  crab->addRoomIncomeStat(4, 50, 1, 2);
  crab->reportRoomIncomeStats();
  // Room 2 is written first although room 4 was added first, and its income of 0 is written too.
  EXPECT_EQ(written(), (docs{{"pumpKillCrabRoomConsume",
                              {"genTime:day roomId:i32(2) income:i32(0) killcount:i32(1) dropCount:i32(6)",
                               "genTime:day roomId:i32(4) income:i32(350) killcount:i32(1) dropCount:i32(2)"}}}));
  EXPECT_EQ(crab->getRoomIncomeStat(2), nullptr);
  EXPECT_EQ(crab->getRoomIncomeStat(4), nullptr);

  crab->reportRoomIncomeStats();
  EXPECT_EQ(world.log_docs("pumpKillCrabRoomConsume").size(), 2u) << "the next period starts empty";
}

TEST_F(PumpTest, OneLocalDaySumsIntoOneDocumentAndMidnightStartsTheNext) {
  fire({59, 3, 1});
  fire({59, 3, 1});
  fire({40, 2, 1001, 25, 300, 0});
  // Two seconds are left before midnight, since the clock runs on; the event must still fall into
  // the 10th, giving 300 + 200 gold and two uses.
  ToolHelper::get_instance()->setTime(local_time(2026, 3, 10, 23, 59, 58));
  fire({40, 2, 1001, 25, 200, 0});
  EXPECT_EQ(written()["pumpFirstEnterRoom"], (std::vector<std::string>{"genTime:day roomFirstEnterCount_3:i32(2)"}));
  EXPECT_EQ(written()["pumpTorpedoBagUse"],
            (std::vector<std::string>{"genTime:day playerId:i32(1001) torpedoId:i32(25) useCount:i64(2)"}));

  // Moving the clock is enough to start the next bucket: no daily reset is called, so an event
  // takes its day from the clock when it is fired.
  ToolHelper::get_instance()->setTime(local_time(2026, 3, 11, 0, 0, 1));
  fire({59, 3, 1});
  fire({40, 2, 1001, 25, 100, 0});
  const docs after = written();
  EXPECT_EQ(after.at("pumpFirstEnterRoom"), (std::vector<std::string>{"genTime:day roomFirstEnterCount_3:i32(2)",
                                                                       "genTime:next day roomFirstEnterCount_3:i32(1)"}));
  // The new day begins from its own event alone, 1 use and 100 gold, and the finished day keeps
  // its 2 uses and 500.
  EXPECT_EQ(after.at("pumpTorpedoDaily"),
            (std::vector<std::string>{
                "genTime:day torpedoId:i32(25) bagUseCount:i64(2) bagOutlayGold:i64(500) outlayTicket:i32(0)",
                "genTime:next day torpedoId:i32(25) bagUseCount:i64(1) bagOutlayGold:i64(100) outlayTicket:i32(0)"}));
  // 300 + 200 + 100 = 600 and three uses: this document is told apart by torpedo and use type, so
  // midnight does not split it.
  EXPECT_EQ(after.at("pumpTorpedo"),
            (std::vector<std::string>{
                "torpedoId:i32(25) useType:i32(2) useCount:i64(3) outlayGold:i64(600) outlayTicket:i32(0)"}))
      << "the all-time totals have no day";
}

}  // namespace statistics_pump_test
