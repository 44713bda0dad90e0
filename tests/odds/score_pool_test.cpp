// The kill-and-send score pool of seated players against "brinemorKsScore" in the
// MongoDB stand-in: the reload by the room's seat event, the per-attempt rule, spend and
// pay-back, the 20 s sync (deadline delete, edits adopted, refused stores written again,
// one shared read for the pools without a document) and the store when the player leaves
// the table.
#include <string>
#include <vector>

#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "odds_settings.h"
#include "seat_doubles.h"
#include "seating_fixture.h"
#include "sshare/db/db_names.h"

namespace seating_test {
namespace {

using module_test::number_of;
using odds::odds_key;

constexpr int kRoom = 3;  // RoomType 4: money type 1
constexpr int kChipRoom = 40;  // a RoomType 2 row that no room is made from
constexpr int32_t kLowScore = 50;    // below "FishPointRate": the "1" percentages
constexpr int32_t kHighScore = 100;  // equal to it: the "2" percentages
constexpr int32_t kCertainKill = 1000000;
constexpr double kSync = 20.5;

class ScorePoolTest : public SeatingTest {
 protected:
  void SetUp() override {
    SeatingTest::SetUp();
    world.clear_game(tbl_brinemorKsScore);
    odds_test::set_settings({{odds_key::FishPointRate, 100},
                             {odds_key::PointKillRate1, 0},
                             {odds_key::SendPointRate1, 150},
                             {odds_key::PointKillRate2, 50},
                             {odds_key::SendPointRate2, 200}});
  }

  static bson_date at(time_t t) { return bson_date{static_cast<int64_t>(t) * 1000}; }

  void put_pool(int32_t player_id, int32_t money_type, int32_t pool, time_t dead, time_t modified) {
    world.put_game_doc(tbl_brinemorKsScore, bson_doc()
                                                .add("playerId", player_id)
                                                .add("moneyType", money_type)
                                                .add("playerScorePool", pool)
                                                .add("deadTime", at(dead))
                                                .add("LastModifyTime", at(modified)));
  }
  std::vector<bson_doc> stored(int32_t player_id) {
    return world.game_docs(tbl_brinemorKsScore, bson_doc().add("playerId", player_id));
  }
  // Commands of that name on "brinemorKsScore" since the last clear.
  size_t pool_commands(const std::string& name) {
    size_t n = 0;
    for (const std::string& c : world.mongo().commands(name))
      n += c.find("\"" + name + "\": \"" + tbl_brinemorKsScore + "\"") != std::string::npos;
    return n;
  }
  // Enters and seats the player; the room's seat event reloads its pool.
  boost::shared_ptr<KillAndSendScoreMgr> seat(int32_t id) {
    add(id);
    EXPECT_EQ(lobby->join_room(id, kRoom, 1), 1);
    auto mgr = player(id)->get_sys<KillAndSendScoreMgr>();
    EXPECT_TRUE(mgr);
    return mgr;
  }

  const time_t t0 = module_test::local_time(2026, 12, 1, 12);
  module_test::ScopedClock clock{t0};
};

TEST_F(ScorePoolTest, AKillPoolMissesEveryAttemptUntilPaidBackThenLeavingStoresIt) {
  put_pool(8201, 1, -500, t0 + 3600, t0 - 60);
  auto mgr = seat(8201);
  ASSERT_TRUE(mgr->score_pool().enabled);
  EXPECT_EQ(mgr->score_pool().money_type, 1);
  EXPECT_EQ(mgr->score_pool().pool.get(), -500);

  // "PointKillRate1" 0: a certain kill's rate becomes 0, so the attempt misses; each missed
  // rate-50 bullet pays 50 back.
  for (int bullet = 0; bullet < 10; ++bullet) {
    int32_t rate = kCertainKill;
    EXPECT_TRUE(mgr->applyPointKill(kLowScore, rate)) << bullet;
    EXPECT_EQ(rate, 0) << bullet;
    mgr->addScorePool(50);
  }
  EXPECT_EQ(mgr->score_pool().pool.get(), 0);
  mgr->addScorePool(50);
  EXPECT_EQ(mgr->score_pool().pool.get(), 0) << "the pay-back stops at 0";
  int32_t rate = kCertainKill;
  EXPECT_FALSE(mgr->applyPointKill(kLowScore, rate));
  EXPECT_EQ(rate, kCertainKill) << "the certain kill kills";

  player(8201)->leave_table(false);
  EXPECT_FALSE(mgr->score_pool().enabled);
  const std::vector<bson_doc> docs = stored(8201);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(number_of(docs[0], "playerScorePool"), 0.0);
}

TEST_F(ScorePoolTest, ASendPoolAppliesOnRollsBelowSixThousandAndAWinSpendsItToZero) {
  put_pool(8202, 1, 300, t0 + 3600, t0 - 60);
  auto mgr = seat(8202);
  struct roll_case {
    int32_t score;
    int roll;
    bool applies;
    int32_t rate;
  };
  const roll_case cases[] = {
      {kLowScore, 0, true, 1500},     {kLowScore, 5999, true, 1500}, {kLowScore, 6000, false, 1000},
      {kLowScore, 9999, false, 1000}, {kHighScore, 0, true, 2000},  // equal to "FishPointRate": the "2" rate
  };
  for (const roll_case& c : cases) {
    int32_t rate = 1000;
    EXPECT_EQ(mgr->applyPointKill(c.score, rate, c.roll), c.applies) << c.roll;
    EXPECT_EQ(rate, c.rate) << c.roll;
  }
  // A win of 500 on a pool of 300.
  mgr->subScorePool(500);
  EXPECT_EQ(mgr->score_pool().pool.get(), 0);
  mgr->subScorePool(10);
  EXPECT_EQ(mgr->score_pool().pool.get(), 0);
  EXPECT_EQ(number_of(stored(8202)[0], "playerScorePool"), 300.0) << "written by the sync";
  mgr->heartbeat(kSync);
  EXPECT_EQ(number_of(stored(8202)[0], "playerScorePool"), 0.0);
}

TEST_F(ScorePoolTest, APassedDeadlineWithAnUnchangedDocumentIsDeletedAtTheSync) {
  put_pool(8203, 1, -500, t0 + 30, t0 - 60);
  auto mgr = seat(8203);
  EXPECT_EQ(mgr->score_pool().pool.get(), -500);
  mgr->heartbeat(20.0);
  EXPECT_EQ(stored(8203).size(), 1u) << "20.0 s is not past the interval";

  clock.set(t0 + 31);
  world.mongo().clear_commands();
  mgr->heartbeat(0.5);
  EXPECT_TRUE(stored(8203).empty());
  EXPECT_EQ(mgr->score_pool().pool.get(), 0);
  EXPECT_EQ(pool_commands("delete"), 1u);
  EXPECT_EQ(pool_commands("update"), 0u) << "the zeroed pool is not written";
  EXPECT_EQ(pool_commands("find"), 1u) << "one read per sync";

  // A reload after the deadline takes no pool.
  put_pool(8203, 1, -700, t0 + 30, t0 - 60);
  mgr->reloadScorePool();
  EXPECT_TRUE(mgr->score_pool().enabled);
  EXPECT_EQ(mgr->score_pool().pool.get(), 0);
}

TEST_F(ScorePoolTest, AnEditIsAdoptedAtTheSyncAndNotWrittenBack) {
  put_pool(8204, 1, -500, t0 + 3600, t0 - 60);
  auto mgr = seat(8204);
  world.clear_game(tbl_brinemorKsScore);
  put_pool(8204, 1, -800, t0 + 7200, t0 + 5);
  world.mongo().clear_commands();
  mgr->heartbeat(kSync);
  EXPECT_EQ(mgr->score_pool().pool.get(), -800);
  EXPECT_EQ(mgr->score_pool().dead_time, t0 + 7200);
  EXPECT_EQ(mgr->score_pool().last_modify_time, t0 + 5);
  EXPECT_EQ(pool_commands("update"), 0u);
  EXPECT_EQ(number_of(stored(8204)[0], "playerScorePool"), -800.0);

  // Without "LastModifyTime" (or without a document) the sync changes nothing.
  world.clear_game(tbl_brinemorKsScore);
  mgr->addScorePool(100);
  mgr->heartbeat(kSync);
  EXPECT_EQ(mgr->score_pool().pool.get(), -700);
  EXPECT_TRUE(stored(8204).empty());
}

TEST_F(ScorePoolTest, APlayerInARoomOfRoomType2IsNeverCorrected) {
  Fish_RoomCFGData chip_row;
  chip_row.mRoomID = kChipRoom;
  chip_row.mRoomType = 2;
  chip_row.mRateList = {1};
  Fish_RoomCFG::instance()->getMapData()[kChipRoom] = chip_row;
  add(8205);
  auto p = player(8205);
  module_test::PlayerTable chip_table(kChipRoom);
  ASSERT_TRUE(p->enter_table(&chip_table));
  put_pool(8205, 1, -500, t0 + 3600, t0 - 60);
  put_pool(8205, 20, -500, t0 + 3600, t0 - 60);

  auto mgr = p->get_sys<KillAndSendScoreMgr>();
  mgr->reloadScorePool();
  EXPECT_FALSE(mgr->score_pool().enabled);
  int32_t rate = kCertainKill;
  EXPECT_FALSE(mgr->applyPointKill(kLowScore, rate));
  EXPECT_EQ(rate, kCertainKill);
  mgr->addScorePool(100);
  mgr->heartbeat(kSync);
  EXPECT_EQ(mgr->score_pool().pool.get(), 0);

  (void)p->enter_table(nullptr);
  Fish_RoomCFG::instance()->getMapData().erase(kChipRoom);
}

TEST_F(ScorePoolTest, AStoreRefusedOnceIsWrittenByTheNextSync) {
  put_pool(8206, 1, 300, t0 + 3600, t0 - 60);
  auto mgr = seat(8206);
  mgr->subScorePool(100);
  world.mongo().fail_next("update");
  mgr->heartbeat(kSync);
  EXPECT_EQ(number_of(stored(8206)[0], "playerScorePool"), 300.0) << "the refused write";
  EXPECT_TRUE(mgr->score_pool().pool.is_changed());
  mgr->heartbeat(kSync);
  EXPECT_EQ(number_of(stored(8206)[0], "playerScorePool"), 200.0);
  EXPECT_FALSE(mgr->score_pool().pool.is_changed());
}

TEST_F(ScorePoolTest, PoolsWithoutADocumentShareOneReadEachPeriod) {
  // Three sync periods of the seated players, of whom the first has a document: its pool
  // reads at each of its syncs, the others between them once a period.
  constexpr int32_t kFirst = 8300;
  constexpr int kPlayers = 20;  // of the room's 24 seats
  constexpr int kPeriods = 3;
  put_pool(kFirst, 1, -500, t0 + 3600, t0 - 60);
  std::vector<boost::shared_ptr<KillAndSendScoreMgr>> pools;
  for (int32_t id = kFirst; id < kFirst + kPlayers; ++id) {
    add(id);
    ASSERT_EQ(lobby->join_room(id, kRoom, 0), 1) << id;
    pools.push_back(player(id)->get_sys<KillAndSendScoreMgr>());
  }
  world.mongo().clear_commands();
  for (int period = 1; period <= kPeriods; ++period) {
    clock.set(t0 + 20 * period);
    for (const auto& pool : pools) pool->heartbeat(kSync);
  }
  // The shared read counts the matching documents first, and reads them only when some.
  EXPECT_EQ(pool_commands("find"), 1u * kPeriods);
  EXPECT_EQ(pool_commands("count"), 1u * kPeriods);
  EXPECT_EQ(pools[0]->score_pool().pool.get(), -500);
}

TEST_F(ScorePoolTest, ADocumentMadeForASeatedPlayerWithoutOneIsAdoptedAtTheSharedRead) {
  auto mgr = seat(8210);
  auto other = seat(8211);
  ASSERT_EQ(mgr->score_pool().pool.get(), 0);
  put_pool(8210, 1, -600, t0 + 3600, t0 + 5);
  put_pool(8211, 20, -600, t0 + 3600, t0 + 5);  // of the other money type: not its pool
  world.mongo().clear_commands();
  clock.set(t0 + 20);
  mgr->heartbeat(kSync);
  other->heartbeat(kSync);
  EXPECT_EQ(pool_commands("count") + pool_commands("find"), 2u) << "one read for both: its count, then its find";
  EXPECT_EQ(mgr->score_pool().pool.get(), -600);
  EXPECT_EQ(mgr->score_pool().dead_time, t0 + 3600);
  EXPECT_EQ(mgr->score_pool().last_modify_time, t0 + 5);
  EXPECT_EQ(other->score_pool().pool.get(), 0);
  EXPECT_EQ(pool_commands("update"), 0u) << "adopted unwritten";
  int32_t rate = kCertainKill;
  EXPECT_TRUE(mgr->applyPointKill(kLowScore, rate));

  // From now on the pool reads its document at its own sync: the deadline passed unedited
  // deletes it, and the pool, without a document again, goes back to the shared read.
  clock.set(t0 + 3601);
  world.mongo().clear_commands();
  mgr->heartbeat(kSync);
  EXPECT_EQ(pool_commands("find"), 1u);
  EXPECT_EQ(pool_commands("delete"), 1u);
  EXPECT_EQ(mgr->score_pool().pool.get(), 0);
  world.mongo().clear_commands();
  other->heartbeat(kSync);
  EXPECT_EQ(pool_commands("count"), 1u) << "the shared read, for both";
  EXPECT_TRUE(stored(8210).empty());
  put_pool(8210, 1, 400, t0 + 7200, t0 + 3610);
  clock.set(t0 + 3615);
  mgr->heartbeat(kSync);
  EXPECT_EQ(mgr->score_pool().pool.get(), 0) << "a period has not passed since the shared read";
  clock.set(t0 + 3621);
  mgr->heartbeat(kSync);
  EXPECT_EQ(mgr->score_pool().pool.get(), 400);

  // A closed pool is not read for.
  player(8211)->leave_table(false);
  world.mongo().clear_commands();
  clock.set(t0 + 3700);
  other->heartbeat(kSync);
  EXPECT_EQ(pool_commands("count") + pool_commands("find"), 0u);
}

}  // namespace
}  // namespace seating_test
