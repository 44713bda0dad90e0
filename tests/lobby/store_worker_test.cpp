// The lobby's stores with the game database's worker installed, as the engine runs them:
// a store whose write fails is written by the next store, a leave's store followed at once
// by the same player's entry loads what was stored, a timer's read (the score pool's
// sync, its own or the one shared by the pools without a document) reaches its system
// only at a later tick, a step's play time is written by the worker, and a robot's entry
// reads its document without waiting on the server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "seating_fixture.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "store_faults.h"

namespace seating_test {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kSettle{20000};

class StoreWorkerTest : public SeatingTest {
 protected:
  void SetUp() override {
    SeatingTest::SetUp();
    worker = std::make_unique<db_worker>(*db_game::get_instance());
    worker->start();
    db_game::get_instance()->set_worker(worker.get());
  }
  void TearDown() override {
    SeatingTest::TearDown();
    db_game::get_instance()->set_worker(nullptr);
    worker.reset();
  }
  // What the engine's tick does first.
  void pump_tick() { worker->pump(); }
  bson_doc stored_player(int32_t id) {
    const auto docs = world.game_docs(tbl_brinemor_player, bson_doc().add(fld_player_id, id));
    return docs.empty() ? bson_doc() : docs[0];
  }

  std::unique_ptr<db_worker> worker;
};

TEST_F(StoreWorkerTest, AStoreWhoseWriteFailsIsWrittenByTheNextStore) {
  std::vector<module_test::store_fault> faults = module_test::store_faults();
  faults.push_back({"connections are refused",
                    [](testsupport::MongoStandin& s) { s.set_refuse(true), s.drop_connections(); },
                    [](testsupport::MongoStandin& s) { s.set_refuse(false); }});
  int32_t id = 7100;
  for (const module_test::store_fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    add(++id);
    auto p = player(id);
    ASSERT_TRUE(p);
    ASSERT_TRUE(worker->settle_all(kSettle));  // the entry's first store
    p->Exp().set(4242);
    p->TotalGetTicket().set(17);
    world.log().clear();
    fault.begin(world.mongo());
    EXPECT_TRUE(p->store_game_object(false)) << "handed to the worker";
    // The worker meets the fault: a refusal comes back, a server that is gone keeps the write.
    (void)worker->settle_all(milliseconds(2500));
    pump_tick();
    EXPECT_FALSE(world.log().error_lines().empty()) << "the failure is logged";
    fault.end(world.mongo());
    EXPECT_TRUE(p->store_game_object(false));
    ASSERT_TRUE(worker->settle_all(kSettle));
    pump_tick();
    const bson_doc doc = stored_player(id);
    ASSERT_TRUE(doc.get("Exp") && doc.get("TotalGetTicket")) << doc.to_json();
    EXPECT_EQ(doc.get("Exp")->int64(), 4242);
    EXPECT_EQ(doc.get("TotalGetTicket")->int32(), 17);
  }
}

TEST_F(StoreWorkerTest, ALeavesStoreFollowedAtOnceByTheEntryLoadsTheStoredValues) {
  add(7201);
  ASSERT_TRUE(worker->settle_all(kSettle));
  player(7201)->Exp().set(5151);
  player(7201)->TotalGetTicket().set(23);
  // The leave's store waits in the worker while the server is stalled (pause returns once
  // the server is stopped, so the worker cannot have written it); the entry's load waits
  // for it.
  world.mongo().pause();
  lobby->player_leave(7201);
  host.drop_player(7201);
  EXPECT_FALSE(player(7201));
  EXPECT_GE(worker->waiting(), 1u);
  std::thread resume([this] {
    std::this_thread::sleep_for(milliseconds(600));
    world.mongo().resume();
  });
  add(7201);
  resume.join();
  auto back = player(7201);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Exp().get(), 5151);
  EXPECT_EQ(back->TotalGetTicket().get(), 23);
}

TEST_F(StoreWorkerTest, ATimersReadReachesItsSystemAtALaterTick) {
  const time_t t0 = module_test::local_time(2026, 12, 1, 12);
  module_test::ScopedClock clock{t0};
  auto pool_doc = [&](int32_t pool, time_t dead, time_t modified) {
    return bson_doc()
        .add("playerId", 7301)
        .add("moneyType", 1)
        .add("playerScorePool", pool)
        .add("deadTime", bson_date{static_cast<int64_t>(dead) * 1000})
        .add("LastModifyTime", bson_date{static_cast<int64_t>(modified) * 1000});
  };
  world.clear_game(tbl_brinemorKsScore);
  world.put_game_doc(tbl_brinemorKsScore, pool_doc(-500, t0 + 3600, t0 - 60));
  add(7301);
  ASSERT_EQ(lobby->join_room(7301, 3, 1), 1);
  auto mgr = player(7301)->get_sys<KillAndSendScoreMgr>();
  ASSERT_TRUE(mgr && mgr->score_pool().enabled);
  ASSERT_TRUE(worker->settle_all(kSettle));
  EXPECT_EQ(mgr->score_pool().pool.get(), 0) << "the seat's read answers at a later tick";
  pump_tick();
  EXPECT_EQ(mgr->score_pool().pool.get(), -500);

  world.clear_game(tbl_brinemorKsScore);
  world.put_game_doc(tbl_brinemorKsScore, pool_doc(-800, t0 + 7200, t0 + 5));
  mgr->heartbeat(KillAndSendScoreMgr::kSyncSeconds + 0.5);
  ASSERT_TRUE(worker->settle_all(kSettle));
  EXPECT_EQ(mgr->score_pool().pool.get(), -500) << "the answer waits for the tick";
  pump_tick();
  EXPECT_EQ(mgr->score_pool().pool.get(), -800);
  EXPECT_EQ(mgr->score_pool().dead_time, t0 + 7200);
  EXPECT_EQ(mgr->score_pool().last_modify_time, t0 + 5);

  // An answer for a pool closed before it arrives changes nothing.
  world.clear_game(tbl_brinemorKsScore);
  world.put_game_doc(tbl_brinemorKsScore, pool_doc(-900, t0 + 7200, t0 + 9));
  mgr->heartbeat(KillAndSendScoreMgr::kSyncSeconds + 0.5);
  mgr->closeScorePool();
  ASSERT_TRUE(worker->settle_all(kSettle));
  pump_tick();
  EXPECT_EQ(mgr->score_pool().pool.get(), -800);
}

TEST_F(StoreWorkerTest, TheSharedReadOfPoolsWithoutADocumentReachesThemAtALaterTick) {
  const time_t t0 = module_test::local_time(2026, 12, 1, 12);
  module_test::ScopedClock clock{t0};
  world.clear_game(tbl_brinemorKsScore);
  add(7311);
  ASSERT_EQ(lobby->join_room(7311, 3, 1), 1);
  auto mgr = player(7311)->get_sys<KillAndSendScoreMgr>();
  ASSERT_TRUE(mgr && mgr->score_pool().enabled);
  ASSERT_TRUE(worker->settle_all(kSettle));
  pump_tick();  // the seat's read: no document
  world.put_game_doc(tbl_brinemorKsScore, bson_doc()
                                              .add("playerId", 7311)
                                              .add("moneyType", 1)
                                              .add("playerScorePool", -400)
                                              .add("deadTime", bson_date{static_cast<int64_t>(t0 + 3600) * 1000})
                                              .add("LastModifyTime", bson_date{static_cast<int64_t>(t0 + 5) * 1000}));
  clock.set(t0 + 20);
  mgr->heartbeat(KillAndSendScoreMgr::kSyncSeconds + 0.5);
  ASSERT_TRUE(worker->settle_all(kSettle));
  EXPECT_EQ(mgr->score_pool().pool.get(), 0) << "the answer waits for the tick";
  pump_tick();
  EXPECT_EQ(mgr->score_pool().pool.get(), -400);
  EXPECT_EQ(mgr->score_pool().last_modify_time, t0 + 5);
}

TEST_F(StoreWorkerTest, AStepsPlayTimeIsWrittenByTheWorkerWhileTheServerIsStalled) {
  world.clear_game(tbl_brinemorUpLevelTime);
  add(7321);
  ASSERT_EQ(lobby->join_room(7321, 3, 1), 1);
  ASSERT_TRUE(worker->settle_all(kSettle));
  pump_tick();
  auto stats = player(7321)->get_sys<PlayerStatMgr>();
  ASSERT_TRUE(stats);
  world.mongo().pause();
  stats->recordStepTime(8, 1);
  EXPECT_GE(worker->waiting(), 1u) << "handed to the worker, not tried on this thread";
  world.mongo().resume();
  ASSERT_TRUE(worker->settle_all(kSettle));
  const auto docs = world.game_docs(tbl_brinemorUpLevelTime, bson_doc().add("playerId", 7321));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(module_test::number_of(docs[0], "curPlayTime"), 0.0);
}

TEST_F(StoreWorkerTest, ARobotEntersWithoutWaitingOnAStalledServer) {
  constexpr int64_t kRobot = kFirstRobotId + 50;
  const int32_t code = logic_table::seat_code(1, 1);
  world.put_game_doc(tbl_brinemor_player, bson_doc().add(fld_player_id, static_cast<int32_t>(kRobot)).add("Exp", 777LL));
  const player_setup robot{1500, 0, 0, 1, true};
  world.mongo().pause();
  // A read on this thread would fail on the stalled server, and the entry with it.
  add(kRobot, robot);
  lobby->join_room_by_code(static_cast<int32_t>(kRobot), code);
  EXPECT_FALSE(player(kRobot)) << "in the lobby once its document is read";
  // A robot that leaves while its read waits never enters.
  add(kRobot + 1, robot);
  lobby->player_leave(kRobot + 1);
  host.drop_player(kRobot + 1);
  world.mongo().resume();
  ASSERT_TRUE(worker->settle_all(kSettle));
  pump_tick();
  auto entered = player(kRobot);
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->Exp().get(), 777);
  EXPECT_EQ(entered->get_table(), &table(1, 1)) << "the seat code asked meanwhile is joined";
  EXPECT_FALSE(player(kRobot + 1));
}

}  // namespace
}  // namespace seating_test
