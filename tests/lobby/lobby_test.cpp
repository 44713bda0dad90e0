// The lobby against the in-process host, the MongoDB stand-in and the module tables:
// start-up, the ten-second save and balance reload, midnight and the day change, the dice
// history, contributions, inside players and the turret tiers.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "store_faults.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"

namespace {

using module_test::ModuleWorld;
using module_test::number_of;
using module_test::ScopedClock;

// Counts the server-wide new days.
struct new_day_probe : game_sys_base {
  // The type number the probe registers under; it takes a place in the global system manager, so
  // it must not collide with that of another system registered in this test program.
  GAME_SYS_TYPE(61)
  void on_new_day() override { ++days; }
  // Grows for the life of the process, because the one probe is shared by the tests. Compare it
  // with a value read beforehand, not with a fixed number.
  int days = 0;
};

// The static's initialiser registers the probe with the global system manager on the first call
// and does not run again. A test has to call this before the day change it wants to count,
// otherwise the probe is not yet among the systems told about it.
new_day_probe& probe() {
  static boost::shared_ptr<new_day_probe> p = [] {
    auto made = boost::make_shared<new_day_probe>();
    GlobalSysMgr::get_instance()->regedit_sys(made);
    return made;
  }();
  return *p;
}

// A BSON date holds milliseconds. The cast comes before the multiplication so that the product is
// formed in 64 bits whatever the width of time_t.
bson_date date_of(time_t seconds) { return bson_date{static_cast<int64_t>(seconds) * 1000}; }

// Each test builds its own logic_lobby, while the world behind the reference is shared. SetUp
// therefore empties the lobby collection, the host info and the log; a test that uses the player
// collection has to empty it itself.
class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.clear_game(tbl_brinemor_lobby);
    // Drops a key callback that an earlier test may have installed, so that its key 7 does not
    // decide which balance document the next lobby reads.
    world.host().set_host_info(host_info{});
    world.log().clear();
  }
  ModuleWorld& world = ModuleWorld::get();
};

TEST_F(LobbyTest, StartOpensARoomPerOpenRowOnce) {
  logic_lobby lobby;
  lobby.init(0, world.engine());
  ASSERT_TRUE(lobby.is_started());
  EXPECT_EQ(lobby.get_max_player(), 20000);
  std::vector<int32_t> ids;
  // The vector keeps the iteration order, so the comparison below also expects get_rooms() to walk
  // the ids upwards.
  for (const auto& [id, room] : lobby.get_rooms()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 4})) << "room 2's row has IsOpen false";
  EXPECT_FALSE(lobby.get_room(2));
  EXPECT_TRUE(world.host().get_event_manager()->getEvent(20)) << "event ids registered";

  // Held across the second init: comparing the pointer shows that room 1 is still the same object,
  // which a check of the ids alone could not tell from a rebuilt room.
  const auto first = lobby.get_room(1);
  lobby.init(5, world.engine());
  EXPECT_EQ(lobby.get_max_player(), 20000) << "a second init changes nothing";
  EXPECT_EQ(lobby.get_room(1), first);
  EXPECT_EQ(lobby.get_rooms().size(), 3u);
}

TEST_F(LobbyTest, TenSecondSaveCreatesTheDocumentAndOperatorRatesAreNotWrittenBack) {
  // Noon on 10 March makes midnight of 11 March the next day change, which is the dailyRefresh
  // expected in the saved document.
  ScopedClock clock(module_test::local_time(2026, 3, 10, 12));
  logic_lobby lobby;
  lobby.init(100, world.engine());
  lobby.heartbeat(10.0);
  EXPECT_TRUE(world.game_docs(tbl_brinemor_lobby).empty()) << "exactly 10 s is not above 10";
  // The elapsed time is now 20 s, which is above the threshold, so this call stores the lobby.
  lobby.heartbeat(10.0);
  auto docs = world.game_docs(tbl_brinemor_lobby);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(number_of(docs[0], "key"), 1.0);
  EXPECT_EQ(docs[0].get("dailyRefresh")->type(), BSON_TYPE_DATE_TIME);
  EXPECT_EQ(number_of(docs[0], "dailyRefresh"), module_test::local_time(2026, 3, 11) * 1000.0);
  EXPECT_EQ(number_of(docs[0], "NoValuePlayerRate"), 1.0);
  EXPECT_EQ(number_of(docs[0], "100TurretPlayerCount"), 0.0);

  // An operator's rates in the host-keyed document: taken within ten seconds, never saved.
  world.put_game_doc(tbl_brinemor_lobby, bson_doc()
                                             .add("key", 7)
                                             .add("NoValuePlayerRate", 2.5)
                                             .add("PersonalBaseRate", 3)
                                             .add("PersonalDeviationFix", "text"));
  // The lobby stores itself under key 1 but looks up the operator's rates under the key the host
  // info returns. From here on that is 7, the document just put in place.
  world.host().set_host_info(host_info{[] { return 7; }});
  // The timer must have gone back to 0 at the save. Had it kept the 10 s left over, these 5.0 s
  // would already trigger the reload; as it is, 5.0 + 5.5 = 10.5 does so in the next call.
  lobby.heartbeat(5.0);
  EXPECT_EQ(lobby.get_no_value_player_rate(), 1.0);
  lobby.heartbeat(5.5);
  EXPECT_EQ(lobby.get_no_value_player_rate(), 2.5);
  EXPECT_EQ(lobby.get_personal_base_rate(), 3.0) << "an integer is read as a double";
  EXPECT_EQ(lobby.get_personal_deviation_fix(), 0.0) << "a text is skipped";
  EXPECT_TRUE(world.log().has_error("PersonalDeviationFix"));
  lobby.recharge_pool().add(9);  // something else to save
  // The pool of 9 proves that this save really wrote, so the NoValuePlayerRate of 1.0 found below
  // cannot be explained by a skipped store.
  lobby.heartbeat(10.5);
  docs = world.game_docs(tbl_brinemor_lobby, bson_doc().add("key", 1));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(number_of(docs[0], "RechargePool"), 9.0);
  EXPECT_EQ(number_of(docs[0], "NoValuePlayerRate"), 1.0) << "the operator's value stays in its own document";
}

TEST_F(LobbyTest, AFailedStoreKeepsItsMarksForTheNext) {
  ScopedClock clock(module_test::local_time(2026, 3, 10, 12));
  logic_lobby lobby;
  lobby.init(100, world.engine());
  for (const module_test::store_fault& fault : module_test::store_faults()) {
    SCOPED_TRACE(fault.name);
    world.clear_game(tbl_brinemor_lobby);
    lobby.recharge_pool().add(9);
    // One lobby lives through all the rounds, so the pool is 9 in the first and 18 in the second.
    // The expected value is read from the lobby for that reason.
    const double pool = static_cast<double>(lobby.recharge_pool().get());
    fault.begin(world.mongo());
    EXPECT_FALSE(lobby.store_lobby());
    fault.end(world.mongo());
    EXPECT_TRUE(world.game_docs(tbl_brinemor_lobby).empty());
    // Nothing was changed since the failed call. The pool can reach the document only if the
    // failure left its change mark standing.
    EXPECT_TRUE(lobby.store_lobby());
    const auto docs = world.game_docs(tbl_brinemor_lobby, bson_doc().add("key", 1));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(number_of(docs[0], "RechargePool"), pool);
  }
}

TEST_F(LobbyTest, MidnightWritesItsLinesInOrderAlsoBeforeStart) {
  logic_lobby lobby;
  // Calling probe() here also registers it, so a count that stays the same after the first daily()
  // is due to the lobby having no engine and not to an absent probe.
  const int days = probe().days;
  lobby.daily();
  const std::vector<std::string> progress = {"服务器各ROOM 0点处理开始", "服务器各ROOM 0点处理结束",
                                             "服务器各玩家 0点处理开始", "服务器各玩家 0点处理结束",
                                             "各系统0点处理开始", "服务器0点处理结束"};
  const auto& lines = world.log().info_lines();
  // Six progress lines and then three database timing lines, written even though this lobby has
  // not been started.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), progress);
  const char* timing[] = {"db::find 耗时:", "db::update 耗时:", "db::insert 耗时:"};
  // rfind with position 0 is a prefix test. The measured time that follows the label differs from
  // run to run and is left out of the comparison.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[6 + i].rfind(timing[i], 0), 0u) << lines[6 + i];
  EXPECT_EQ(probe().days, days) << "no engine before init: no systems";
  lobby.init(1, world.engine());
  lobby.daily();
  EXPECT_EQ(probe().days, days + 1);
  // The log was not cleared in between, so 18 is two runs of nine lines, and init has to add no
  // info line of its own.
  EXPECT_EQ(world.log().info_lines().size(), 18u);
}

TEST_F(LobbyTest, MissedMidnightRunsOneDayChangeAndTheComingMidnightMovesADayFurther) {
  ScopedClock clock(module_test::local_time(2026, 3, 10, 12));
  const time_t coming = module_test::local_time(2026, 3, 11);
  // The refresh was due on 7 March and the clock stands at noon on the 10th. The midnights of the
  // 7th to the 10th have all passed, yet one day change is expected to cover them.
  world.put_game_doc(tbl_brinemor_lobby,
                     bson_doc().add("key", 1).add("dailyRefresh", date_of(module_test::local_time(2026, 3, 7))));
  logic_lobby lobby;
  lobby.init(1, world.engine());
  // Read after init, so that the difference below belongs to check_new_day() alone.
  const int days = probe().days;
  lobby.check_new_day();
  EXPECT_EQ(probe().days, days + 1);
  EXPECT_EQ(lobby.get_daily_refresh(), coming);
  lobby.check_new_day();
  EXPECT_EQ(probe().days, days + 1) << "caught up once";

  // A direct call does not look at whether midnight has come: it moves the stored time on by 86400
  // s, from 11 to 12 March, while the clock still says the 10th.
  lobby.new_day();
  EXPECT_EQ(lobby.get_daily_refresh(), coming + 86400);
  lobby.heartbeat(10.5);
  const auto docs = world.game_docs(tbl_brinemor_lobby);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(number_of(docs[0], "dailyRefresh"), (coming + 86400) * 1000.0);
}

TEST_F(LobbyTest, DiceHistoryKeepsTheLastFifteenPerList) {
  logic_lobby lobby;
  // The ids run from 101 to 116. Sixteen entries in a list of fifteen push out 101, which leaves
  // 102 at the front and 116 at the back. No init is needed for the history.
  for (int i = 1; i <= 16; ++i) lobby.add_dice_record(0, 100 + i, "p" + std::to_string(i), i);
  lobby.add_dice_record(1, 9, "senior", 99);
  const auto& list = lobby.get_dice_records(0);
  ASSERT_EQ(list.size(), 15u);
  EXPECT_EQ(list.front().player_id, 102u) << "the sixteenth drops the first";
  EXPECT_EQ(list.back().nickname, "p16");
  ASSERT_EQ(lobby.get_dice_records(1).size(), 1u);
  EXPECT_EQ(lobby.get_dice_records(1).front().value, 99);
}

TEST_F(LobbyTest, ContributionOnlineAndOffline) {
  world.clear_game(tbl_brinemor_player);
  world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 501).add("ContributionValue", 1.5));
  logic_lobby lobby;
  lobby.init(1, world.engine());
  // The stored 1.5 becomes 4.5. The same 0 comes back for 502, who has no document, so the return
  // value does not tell the caller whether anybody was credited.
  EXPECT_EQ(lobby.add_contribution(501, 3), 0);
  EXPECT_EQ(lobby.add_contribution(502, 3), 0);
  auto docs = world.game_docs(tbl_brinemor_player);
  ASSERT_EQ(docs.size(), 1u) << "no document is made for an unknown player";
  EXPECT_EQ(docs[0].get("ContributionValue")->type(), BSON_TYPE_DOUBLE);
  EXPECT_EQ(number_of(docs[0], "ContributionValue"), 4.5);

  auto host = boost::make_shared<host::host_player>(503, "online");
  ASSERT_TRUE(lobby.player_enter(host));
  EXPECT_EQ(world.game_docs(tbl_brinemor_player).size(), 2u) << "the new player's own document";
  // Adding 0 serves as a read of the current total. The new player's starting value is not
  // assumed, just the 5 + 2 = 7 gained on top of it.
  const double start = lobby.find_player(503)->add_contribution(0);
  lobby.add_contribution(503, 5);
  lobby.add_contribution(503, 2);
  EXPECT_EQ(lobby.find_player(503)->add_contribution(0), start + 7.0);
  EXPECT_EQ(world.game_docs(tbl_brinemor_player).size(), 2u) << "an online player's contribution is not written at once";
  char line[128];
  // The line names the amount of the latest call, 2, and the total after it. It is still the last
  // info line, so the reads by adding 0 must not log.
  std::snprintf(line, sizeof line, "玩家<503>增加贡献:2 当前贡献:%f 新手贡献:%f", start + 7.0,
                lobby.find_player(503)->get_new_player_contribution());
  EXPECT_EQ(world.log().info_lines().back(), line);
}

// With the game database's worker running, as in play: the ten-second balance read and an
// offline player's contribution never wait on the server; the read's values arrive at a
// later pump, and an entry's read of that player's document sees the contribution.
TEST_F(LobbyTest, BalanceReadAndOfflineContributionDoNotWaitOnAStalledServer) {
  ScopedClock clock(module_test::local_time(2026, 3, 10, 12));
  world.clear_game(tbl_brinemor_player);
  world.put_game_doc(tbl_brinemor_player, bson_doc().add("player_id", 601).add("ContributionValue", 2.0));
  world.put_game_doc(tbl_brinemor_lobby, bson_doc().add("key", 7).add("NoValuePlayerRate", 2.5));
  world.host().set_host_info(host_info{[] { return 7; }});
  logic_lobby lobby;
  lobby.init(1, world.engine());
  db_worker worker(*db_game::get_instance());
  worker.start();
  // Installed only after init, so the lobby's start-up is over before the game database's work is
  // handed to the worker.
  db_game::get_instance()->set_worker(&worker);

  // A paused server answers nothing until resume() below, so a direct round trip in either of the
  // next two calls would show up in the measured time.
  world.mongo().pause();
  const auto started = std::chrono::steady_clock::now();
  lobby.heartbeat(10.5);  // the balance read and the lobby's store
  EXPECT_EQ(lobby.add_contribution(601, 3), 0);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_LT(waited, std::chrono::seconds(1)) << "the game thread waited on the server";
  world.mongo().resume();
  // Settling finishes the queued work on the worker's side. Its results touch the lobby only in
  // pump(), which is why the rate still reads 1.0 right after this.
  ASSERT_TRUE(worker.settle_all(std::chrono::seconds(20)));
  EXPECT_EQ(lobby.get_no_value_player_rate(), 1.0) << "taken at the next pump, not before";
  worker.pump();
  EXPECT_EQ(lobby.get_no_value_player_rate(), 2.5);

  auto host = boost::make_shared<host::host_player>(601, "back");
  ASSERT_TRUE(lobby.player_enter(host));
  // 2.0 stored plus the 3 queued while the player was offline. A read that overtook the queued
  // contribution would give 2.0 here.
  EXPECT_EQ(lobby.find_player(601)->add_contribution(0), 5.0);

  // A read answered after the lobby is gone changes nothing.
  auto short_lived = std::make_unique<logic_lobby>();
  short_lived->init(1, world.engine());
  // This queues a read and the lobby is destroyed before the answer is pumped, so the completion
  // must not reach for a lobby that no longer exists.
  short_lived->reload_balance_params();
  short_lived.reset();
  ASSERT_TRUE(worker.settle_all(std::chrono::seconds(20)));
  worker.pump();

  lobby.player_leave(601);
  ASSERT_TRUE(worker.settle_all(std::chrono::seconds(20)));
  // The database object was given the address of a worker on this function's stack, so the address
  // is withdrawn before the worker goes, and after the work queued by the leave has settled.
  db_game::get_instance()->set_worker(nullptr);
}

TEST_F(LobbyTest, InsidePlayersFromTheTable) {
  logic_lobby lobby;
  lobby.init(1, world.engine());
  EXPECT_TRUE(lobby.is_inside_player(777));
  EXPECT_TRUE(lobby.is_inside_player(888));
  EXPECT_FALSE(lobby.is_inside_player(999));
}

TEST_F(LobbyTest, TurretTiers) {
  struct Case {
    int32_t level;
    int tier;
  } cases[] = {{1, 0}, {12, 0}, {13, 1}, {30, 1}, {31, 2}, {38, 2}, {39, 3}, {0, 3}, {-4, 3}};
  // Levels 1 to 12 are tier 0, 13 to 30 tier 1 and 31 to 38 tier 2. Whatever fits none of these,
  // zero and negative levels included, falls into tier 3.
  for (const Case& c : cases) EXPECT_EQ(logic_lobby::turret_tier(c.level), c.tier) << c.level;

  logic_lobby lobby;
  module_test::SeatPlayer player;
  player.turret_level = 12;
  player.no_value = true;
  lobby.add_turret_player(player);
  lobby.add_turret_player(player);
  EXPECT_EQ(lobby.get_tier_value(0, logic_lobby::tier_player_count), 1) << "counted once";
  EXPECT_EQ(lobby.get_tier_value(0, logic_lobby::tier_no_value_count), 1);
  player.turret_level = 31;  // levelled up while seated
  // Level 31 belongs to tier 2, but the player was counted at level 12. The removal has to go by
  // the tier remembered when counting; going by the current level would leave tier 0 at 1 and push
  // tier 2 below zero.
  lobby.remove_turret_player(player);
  EXPECT_EQ(lobby.get_tier_value(0, logic_lobby::tier_player_count), 0) << "counted out of the tier that holds it";
  EXPECT_EQ(lobby.get_tier_value(0, logic_lobby::tier_no_value_count), 0);
  EXPECT_EQ(lobby.get_tier_value(2, logic_lobby::tier_player_count), 0);
  lobby.remove_turret_player(player);
  EXPECT_EQ(lobby.get_tier_value(0, logic_lobby::tier_player_count), 0) << "never below what was counted";

  // Unlike the head counts, the stats go by the level at the time of the call, here 31 and so tier
  // 2, and need no counted player. A positive amount adds to the income, a negative one keeps its
  // sign in the outlay, and zero moves neither.
  lobby.add_turret_stat(player, 40, 0);
  lobby.add_turret_stat(player, -15, 0);
  lobby.add_turret_stat(player, 0, 0);
  EXPECT_EQ(lobby.get_tier_value(2, logic_lobby::tier_player_income), 40);
  EXPECT_EQ(lobby.get_tier_value(2, logic_lobby::tier_player_outlay), -15);
}

}  // namespace
