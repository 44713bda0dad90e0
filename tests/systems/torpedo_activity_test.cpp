// The daily torpedo ranking over tests/fixtures/torpedo_activity/ (Monday rank type 0,
// Tuesday 1, Wednesday 2; "ZDLYLevelLimit" 2, "ZDLYLevelLimitvip" 1; copper torpedo 24's
// award at 500 pays 1000 gold and two of item 163): its opening at 00:30, the kinds' values
// by the day's rank type, the buff items and the gold-hoop bonus, the change lists, the
// guaranteed awards, the events heard while open, the closing after midnight, the
// records read and written through the game database's worker, and the ranking's packet
// family through the registry. The clock is set.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fish_activity.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/systems/torpedo/torpedo_sys.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_packets.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"
#include "host/host_records.h"
#include "module_world.h"
#include "proc_requests.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"

namespace torpedo_activity_test {
namespace {

using fish_torpedo_activity::change_list;
using fish_torpedo_activity::kTorpedoKinds;
using fish_torpedo_activity::TorpedoPlayer;

// Days of March 2026; the rank type is chosen through the clock, so a test picks Monday, Tuesday
// or Wednesday to get type 0, 1 or 2.
constexpr int kMonday = 9;  // 2026-03-09
constexpr int kTuesday = 10;
constexpr int kWednesday = 11;
constexpr int32_t kReasonGift = 5;
constexpr int32_t kCopper = 24;
// Index into a record's maxCoin, useCount and topCoin arrays. For copper the same number 1 also
// serves as the rank type of its change list, its award and its own-rank queries.
constexpr size_t kCopperKind = 1;
// The gold hoop's numbers differ by call: its arrays and its change list use 5, but
// getSelfRankGold wants 6 for it, and 5 there answers 0.
constexpr size_t kGoldHoopKind = 5;

// Built as local time, because the opening at 00:30 and the closing at midnight are tested against
// the local day.
time_t at(int day, int hour, int minute = 0, int second = 0) {
  return module_test::local_time(2026, 3, day, hour, minute, second);
}

// Keeps the list's own order, oldest result first, so a comparison checks which entries were
// pushed out as well as which remain.
std::vector<int32_t> golds_of(const change_list& list) {
  std::vector<int32_t> golds;
  for (const auto& c : list) golds.push_back(c.gold);
  return golds;
}

// The rank robots' identities, scripted by the test.
class scripted_names final : public rank_robot_names {
 public:
  // The last three arguments arrive holding the caller's defaults. They are noted and left
  // unchanged, so whatever the caller passed in is what the robot gets. Once the ids run out the
  // answer is false with nothing written, though the call is still counted.
  bool getRobotInfo(std::string& name, int& player_id, int& vip, int& head, int& head_frame) override {
    ++asked;
    if (next_ >= ids.size()) return false;
    player_id = ids[next_++];
    name = "robot" + std::to_string(player_id);
    seen_defaults.push_back({vip, head, head_frame});
    return true;
  }
  std::vector<int> ids;
  // One entry for each robot handed out, as vip, head and head frame in that order.
  std::vector<std::vector<int>> seen_defaults;
  // Counts failed requests too, so 0 proves that nobody asked.
  int asked = 0;

 private:
  size_t next_ = 0;
};

// Gives each test a newly made system, an empty record collection and a clock standing at Monday
// noon. The system starts closed; a test calls open() when it needs the ranking running, and the
// order of entering and opening matters, since a player who enters while it is closed gets no
// record.
class TorpedoActivityTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/torpedo_activity/");
  }
  void SetUp() override {
    SeatingTest::SetUp();
    // Set before the system is made, so that its init and first checks see the test's day and not
    // the real one.
    clock_ = std::make_unique<module_test::ScopedClock>(at(kMonday, 12));
    // A document left by an earlier test would be loaded as the player's record and add to the
    // counts.
    world.clear_game(tbl_torpedo_activity);
    sys = restart();
  }
  void TearDown() override {
    // Unregistered before the pointer is dropped, so the global manager does not carry this test's
    // system into the next one.
    GlobalSysMgr::get_instance()->remove_sys(sys);
    sys.reset();
    clock_.reset();
    SeatingTest::TearDown();
  }

  // A new system, as after a start: registered and its init run.
  static boost::shared_ptr<TorpedoActivitySys> restart() {
    // Callers write the result back to sys. Until that assignment the old system is still alive
    // through sys, but it is no longer registered. The new one begins closed, with no records and
    // empty change lists, which the table-driven tests rely on between cases.
    GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
    if (auto old = systems.find_sys(TorpedoActivitySys::sys_type())) systems.remove_sys(old);
    auto made = boost::make_shared<TorpedoActivitySys>();
    systems.regedit_sys(made);
    made->init();
    return made;
  }
  // The first checks: more than 3 s, then the switch.
  void check() {
    // Two calls are needed: the first carries enough time to pass the check interval, and the
    // second, with no time added, lets the state change that the first one decided take effect.
    sys->heartbeat(3.5);
    sys->heartbeat(0.0);
  }
  // Opens at the clock's time (after 00:30).
  void open() {
    check();
    // A failed ASSERT returns from open() alone; the calling test runs on with the failure
    // recorded.
    ASSERT_EQ(sys->getState(), TorpedoActivitySys::kOpen);
  }
  // A player of the lobby with VIP level 1 and turret level 3, holding `items`.
  i_game_player* ranked_player(int64_t id, const std::map<int32_t, int32_t>& items = {}, int32_t vip = 1,
                               int32_t turret_level = 3) {
    // The default levels pass both limits of the fixture: VIP 1 meets the limit of 1, and turret
    // level 3 is above the limit of 2.
    auto host_player = add(id, {.vip = vip, .turret_level = turret_level});
    for (const auto& [item, count] : items) EXPECT_TRUE(player(id)->add_item(item, count, kReasonGift, ""));
    // Drops what the setup gifts logged, so that the changes a test reads later are the ones it
    // caused itself.
    host_player->clear_changes();
    // The raw pointer is borrowed: the host keeps the player, and a test can find it again by id.
    return host_player.get();
  }
  // Reads the database and not the record in memory, so it shows what has really been saved. No
  // document gives an empty one, which is why callers check empty() before trusting a field.
  bson_doc stored(int32_t id) {
    const auto docs = world.game_docs(tbl_torpedo_activity, TorpedoPlayer::query_of(id));
    return docs.empty() ? bson_doc() : docs.front();
  }
  static double field(const bson_doc& doc, const std::string& name) { return module_test::number_of(doc, name); }

  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<TorpedoActivitySys> sys;
};

// ---- ranking ---------------------------------------------------------------------------

TEST_F(TorpedoActivityTest, ATorpedoBeforeHalfPastMidnightIsPaidButNotRecorded) {
  clock_->set(at(kMonday, 0, 10));
  i_game_player* host_player = ranked_player(6001);
  TorpedoSys torpedoes;
  // The hit goes through a torpedo system of its own, to show that the payment does not depend on
  // the ranking being open.
  TorpedoHitResult paid;
  paid.warhead_id = kCopper;
  paid.player = player(6001).get();
  ASSERT_EQ(torpedoes.torpedoHitFish(paid), 1);
  EXPECT_EQ(paid.getReward(TorpedoHitResult::kRewardGold), 100);

  // The value -1 is a marker that no successful call would leave behind, so an untouched bonus can
  // be told from one set to 0.
  int32_t bonus = -1;
  EXPECT_EQ(sys->recordTorpedo(kCopper, 100, host_player, &bonus), 0);
  EXPECT_EQ(sys->recordTorpedo96(96, 100, host_player, &bonus), 0);
  EXPECT_EQ(bonus, -1) << "an answer of 0 leaves the bonus";
  check();
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kClosed);
  // Longer than the 30 s save interval, so a record wrongly made while closed would have reached
  // the database by now.
  sys->heartbeat(31.0);
  EXPECT_TRUE(world.game_docs(tbl_torpedo_activity).empty());
  EXPECT_EQ(player(6001)->get_stats()->playCounters().torpedo_gold, 0);

  clock_->set(at(kMonday, 0, 31));
  open();
  EXPECT_EQ(sys->recordTorpedo(kCopper, 100, host_player, &bonus), 100);
  EXPECT_EQ(bonus, 0);
  EXPECT_EQ(player(6001)->get_stats()->playCounters().torpedo_gold, 100);
  EXPECT_TRUE(world.game_docs(tbl_torpedo_activity).empty()) << "saved by the 30 s store";
  sys->heartbeat(30.5);
  const bson_doc doc = stored(6001);
  ASSERT_FALSE(doc.empty());
  // After a single result of 100 the best, the top and the weekly gold all agree; they part only
  // when more results or another rank type come in.
  EXPECT_EQ(field(doc, "copperTorpedoMaxCoin"), 100.0);
  EXPECT_EQ(field(doc, "copperTorpedoUseCount"), 1.0);
  EXPECT_EQ(field(doc, "copperTorpedoTopCoin"), 100.0);
  EXPECT_EQ(field(doc, "weekCoin"), 100.0);
  EXPECT_EQ(field(doc, "vipLevel"), 1.0);
  EXPECT_EQ(doc.get("nickName")->utf8(), "p6001");
}

TEST_F(TorpedoActivityTest, ARecordNeedsARankedTorpedoAndTheLevelLimits) {
  open();
  struct limit_case {
    const char* name;
    int32_t vip;
    int32_t turret_level;
    int32_t torpedo;
    bool hoop;  // through recordTorpedo96
    // The ranking gold expected back, or 0 when the result is refused.
    int32_t answer;
  };
  const limit_case cases[] = {
      {"a copper torpedo", 1, 3, kCopper, false, 300},
      {"below the VIP limit", 0, 3, kCopper, false, 0},
      {"below the turret-level limit", 1, 1, kCopper, false, 0},
      {"torpedo 22 is not ranked", 1, 3, 22, false, 0},
      {"the gold hoop is not a kind of 23 to 27", 1, 3, 96, false, 0},
      {"the gold hoop has no limits", 0, 1, 96, true, 300},
      {"the gold-hoop record takes 96 only", 1, 3, kCopper, true, 0},
  };
  // A new player for each case, so no record carries over from the case before.
  int64_t id = 6100;
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    i_game_player* host_player = ranked_player(++id, {}, c.vip, c.turret_level);
    int32_t bonus = -1;
    const int32_t answer = c.hoop ? sys->recordTorpedo96(c.torpedo, 300, host_player, &bonus)
                                  : sys->recordTorpedo(c.torpedo, 300, host_player, &bonus);
    EXPECT_EQ(answer, c.answer);
    // A refusal leaves the marker -1 in place, while an accepted result without a buff writes 0.
    EXPECT_EQ(bonus, c.answer == 0 ? -1 : 0);
  }
}

TEST_F(TorpedoActivityTest, TheDaysRankTypeDecidesTheKindsValue) {
  struct day_case {
    const char* name;
    int day;
    std::vector<int32_t> results;
    // Wider than the results, which are 32-bit, although the sum itself stops at the 32-bit
    // maximum: 2147483000 + 1000 would be 2147484000 and is held at 2147483647.
    int64_t value;
  };
  // Traced for 500, 300, 800: type 0 ends at 800, type 1 goes 500, 300 and stays at 300, type 2
  // goes 500, 800, 1600. On type 1 a stored 0 counts as no result yet, so 0, 400, 700 ends at 400
  // and not at 0.
  const day_case cases[] = {
      {"type 0 keeps the best", kMonday, {500, 300, 800}, 800},
      {"type 1 keeps the smallest positive", kTuesday, {500, 300, 800}, 300},
      {"type 1 replaces a first 0 by the next positive", kTuesday, {0, 400, 700}, 400},
      {"type 2 adds", kWednesday, {500, 300, 800}, 1600},
      {"type 2 stops at 2147483647", kWednesday, {2147483000, 1000}, 2147483647},
  };
  int64_t id = 6200;
  for (const day_case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->set(at(c.day, 12));
    // The clock is moved first, so that the new system opens on that day's rank type.
    sys = restart();
    open();
    i_game_player* host_player = ranked_player(++id);
    int32_t top = 0;
    for (int32_t gold : c.results) {
      int32_t bonus = 0;
      EXPECT_EQ(sys->recordTorpedo(kCopper, gold, host_player, &bonus), gold);
      // The largest single result is kept beside the ranking value whatever the rank type: on the
      // type 1 day the value is 300 while the top is 800.
      top = std::max(top, gold);
    }
    auto record = sys->findPlayer(static_cast<int32_t>(id));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->maxCoin[kCopperKind]->get(), c.value);
    EXPECT_EQ(sys->getSelfRankGold(host_player, 1), c.value);
    EXPECT_EQ(record->useCount[kCopperKind]->get(), static_cast<int>(c.results.size()));
    EXPECT_EQ(record->topCoin[kCopperKind]->get(), top);
    EXPECT_EQ(sys->getSelfMaxGold(host_player, 1), top);
  }
}

TEST_F(TorpedoActivityTest, BuffItemsAndTheGoldHoopBonusChangeTheRankingGold) {
  struct buff_case {
    const char* name;
    int day;
    int32_t torpedo;
    // Item id to count, handed to the player before the shot.
    std::map<int32_t, int32_t> held;
    int32_t rank_gold;
    int32_t bonus;
    // The weekly coin takes the buffed gold of the ranked torpedoes, but a gold-hoop result adds
    // nothing to it, hence the 0 in those rows.
    int64_t week_coin;
  };
  // Every row shoots for 1000. Item 234 is worth 10 percent here: 1100 on type 0 with the extra
  // 100 reported as bonus, 900 on type 1, where a smaller value ranks better, and 1100 on type 2.
  // Outside type 0 the bonus is reported as 0 even though the gold moved.
  const buff_case cases[] = {
      {"item 67 gives a copper torpedo no buff", kMonday, kCopper, {{67, 1}}, 1000, 0, 1000},
      {"item 234 buffs a copper torpedo", kMonday, kCopper, {{234, 1}, {66, 1}}, 1100, 100, 1100},
      {"item 67 buffs a golden torpedo before 235", kMonday, 26, {{67, 1}, {235, 1}}, 1300, 300, 1300},
      {"on a type-1 day the buff lowers the gold", kTuesday, kCopper, {{234, 1}}, 900, 0, 900},
      {"on a type-2 day the buff raises it without a bonus", kWednesday, kCopper, {{234, 1}}, 1100, 0, 1100},
      {"the gold hoop with item 227 before 104", kMonday, 96, {{227, 1}, {104, 1}}, 1200, 200, 0},
      {"the gold hoop with item 103", kMonday, 96, {{103, 1}}, 1050, 50, 0},
  };
  int64_t id = 6300;
  for (const buff_case& c : cases) {
    SCOPED_TRACE(c.name);
    clock_->set(at(c.day, 12));
    // The new system also starts with empty change lists, which the size check on list 5 below
    // depends on.
    sys = restart();
    open();
    i_game_player* host_player = ranked_player(++id, c.held);
    int32_t bonus = -1;
    const int32_t answer = c.torpedo == 96 ? sys->recordTorpedo96(96, 1000, host_player, &bonus)
                                           : sys->recordTorpedo(c.torpedo, 1000, host_player, &bonus);
    EXPECT_EQ(answer, c.rank_gold);
    EXPECT_EQ(bonus, c.bonus);
    auto record = sys->findPlayer(static_cast<int32_t>(id));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->weekCoin->get(), c.week_coin);
    if (c.torpedo == 96) {
      EXPECT_EQ(record->maxCoin[kGoldHoopKind]->get(), c.rank_gold) << "goldHoopTorpedoMaxCoin";
      EXPECT_EQ(record->topCoin[kGoldHoopKind]->get(), c.rank_gold);
      // Rank type 6 here, though the same result sits in change list 5.
      EXPECT_EQ(sys->getSelfRankGold(host_player, 6), c.rank_gold);
      ASSERT_EQ(sys->getChangeList(5).size(), 1u);
      // A gold-hoop entry carries 5 as its torpedo id, not 96, whereas copper entries carry the
      // real id 24.
      EXPECT_EQ(sys->getChangeList(5).back().torpedoId, 5);
      EXPECT_EQ(sys->getChangeList(5).back().rankGold, c.rank_gold);
      EXPECT_TRUE(sys->getChangeList(7).empty()) << "list 7 holds the kinds of 23 to 27";
    } else {
      EXPECT_EQ(sys->getChangeList(7).back().rankGold, c.rank_gold);
      EXPECT_EQ(sys->getChangeList(7).back().rankBonus, c.bonus);
    }
  }
}

TEST_F(TorpedoActivityTest, ASettledWarheadKillCarriesItsRankingGold) {
  open();
  (void)ranked_player(6501, {{234, 1}});
  struct kill_case {
    int32_t warhead;
    int32_t point;
    int32_t addpoint;
  };
  // The player holds item 234, which buffs copper from 1000 to 1100 but does nothing for the gold
  // hoop. Warhead 22 is not ranked, so both fields stay 0.
  for (const kill_case& c : {kill_case{kCopper, 1100, 100}, kill_case{96, 1000, 0}, kill_case{22, 0, 0}}) {
    SCOPED_TRACE(c.warhead);
    fish_space::HitRewardEventData reward;
    reward.gold = 1000;
    // The listener writes point and addpoint into this same reward object, so the values are read
    // back from it after the event.
    play::fire(play::warhead_paid{*player(6501), c.warhead, reward});
    EXPECT_EQ(reward.point, c.point);
    EXPECT_EQ(reward.addpoint, c.addpoint);
  }
}

TEST_F(TorpedoActivityTest, TheChangeListsKeepTheLatestResults) {
  open();
  i_game_player* host_player = ranked_player(6401);
  int32_t bonus = 0;
  // Rising, distinct amounts show exactly which entry dropped out. A kind's list holds ten, so
  // after 1 to 11 it begins at 2, while list 7 still holds all eleven.
  for (int32_t gold = 1; gold <= 11; ++gold) ASSERT_EQ(sys->recordTorpedo(kCopper, gold, host_player, &bonus), gold);
  EXPECT_EQ(golds_of(sys->getChangeList(1)), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}))
      << "the eleventh pushes out the first";
  EXPECT_EQ(sys->getChangeList(7).size(), 11u);
  // Five more of another torpedo bring list 7 to sixteen results against its limit of fifteen, so
  // the 1 leaves it. They land in list 2 and do not touch copper's list.
  for (int32_t gold = 12; gold <= 16; ++gold) ASSERT_EQ(sys->recordTorpedo(25, gold, host_player, &bonus), gold);
  EXPECT_EQ(golds_of(sys->getChangeList(7)),
            (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}))
      << "the sixteenth of list 7 pushes out its first";
  EXPECT_EQ(golds_of(sys->getChangeList(2)), (std::vector<int32_t>{12, 13, 14, 15, 16}));
  const auto& last = sys->getChangeList(7).back();
  EXPECT_EQ(last.playerId, 6401);
  EXPECT_EQ(last.torpedoId, 25);
  EXPECT_EQ(last.nickName, "p6401");
}

// ---- awards ----------------------------------------------------------------------------

TEST_F(TorpedoActivityTest, AGuaranteedAwardIsEarnedOnceAndPaidOnce) {
  open();
  i_game_player* host_player = ranked_player(7001);
  // A reference to the live log, so it also shows the changes made by the claims further down.
  auto& changes = host.find_player(7001)->changes();
  int32_t bonus = 0;
  (void)sys->recordTorpedo(kCopper, 400, host_player, &bonus);
  // The stat is 0 while the award is unearned, 1 once it can be claimed and 2 after it is paid. A
  // result of 400 is below the entry score of 500.
  EXPECT_EQ(sys->getGuaranteedStat(host_player, 1), 0);
  EXPECT_EQ(sys->receiveGuaranteedAward(1, host_player), TorpedoActivitySys::kAwardNotReached);
  (void)sys->recordTorpedo(kCopper, 500, host_player, &bonus);
  EXPECT_EQ(sys->getGuaranteedStat(host_player, 1), 1) << "the entry score reached";
  EXPECT_EQ(sys->getGuaranteedStat(host_player, 2), 0) << "another kind's award";

  // Taken after the shots and just before the claim, so the difference is the award alone.
  const int64_t gold = player(7001)->get_gold();
  EXPECT_EQ(sys->receiveGuaranteedAward(1, host_player), TorpedoActivitySys::kAwardPaid);
  EXPECT_EQ(player(7001)->get_gold() - gold, 1000);
  EXPECT_EQ(player(7001)->get_item_count(163), 2);
  int64_t paid = 0;
  // The balance alone would not show why the gold came; summing the logged changes by reason does.
  for (const host::host_change& c : changes) {
    if (c.operation == "change_gold" && c.reason == TorpedoActivitySys::kAwardReason) paid += c.amount;
  }
  EXPECT_EQ(paid, 1000) << "paid with reason 118";
  EXPECT_EQ(sys->getGuaranteedStat(host_player, 1), 2);
  EXPECT_EQ(sys->receiveGuaranteedAward(1, host_player), TorpedoActivitySys::kAwardReceived);
  (void)sys->recordTorpedo(kCopper, 900, host_player, &bonus);
  EXPECT_EQ(sys->getGuaranteedStat(host_player, 1), 2) << "earned once";
  EXPECT_EQ(player(7001)->get_item_count(163), 2);

  // Never added to the host, so the ranking has had no chance to make or load a record for it.
  auto stranger = boost::make_shared<host::host_player>(7999, "p7999");
  EXPECT_EQ(sys->receiveGuaranteedAward(1, stranger.get()), TorpedoActivitySys::kAwardFailed) << "no record held";
}

TEST_F(TorpedoActivityTest, TheAwardStateIsReadOnlyFromARecordHeld) {
  // Stored as already earned, so a stat of 0 below can only mean that the document was not read.
  world.put_game_doc(tbl_torpedo_activity, bson_doc().add("playerId", 7101).add("guaranteed_1", 1));
  i_game_player* host_player = ranked_player(7101);  // entered while closed: not held
  // Neither asking for the stat nor claiming loads a record. These two checks must come before
  // getSelfRankGold, which does load it.
  EXPECT_EQ(sys->getGuaranteedStat(host_player, 1), 0) << "a record never loaded";
  EXPECT_EQ(sys->receiveGuaranteedAward(1, host_player), TorpedoActivitySys::kAwardFailed);
  EXPECT_EQ(sys->getSelfRankGold(host_player, 1), 0);  // loads it
  EXPECT_EQ(sys->getGuaranteedStat(host_player, 1), 1);

  // Rank types outside the lists and awards read nothing.
  open();
  int32_t bonus = 0;
  (void)sys->recordTorpedo(kCopper, 600, host_player, &bonus);
  struct bound_case {
    int32_t rank_type;
    bool list_empty;
  };
  // Types 8 and -1 lie outside the lists. Type 5 is a real list, but empty because no gold hoop
  // was shot, and type 7 holds the 600 just recorded. None of them has an award, as those run from
  // 0 to 4.
  for (const bound_case& c : {bound_case{8, true}, bound_case{-1, true}, bound_case{5, true}, bound_case{7, false}}) {
    SCOPED_TRACE(c.rank_type);
    EXPECT_EQ(sys->getChangeList(c.rank_type).empty(), c.list_empty);
    EXPECT_EQ(sys->receiveGuaranteedAward(c.rank_type, host_player), TorpedoActivitySys::kAwardFailed);
    EXPECT_EQ(sys->getGuaranteedStat(host_player, c.rank_type), 0);
    EXPECT_EQ(sys->getSelfRankGold(host_player, c.rank_type), 0);
  }
  // Type 7 has no ranking gold of its own, yet its maximum is answered from the weekly coin.
  EXPECT_EQ(sys->getSelfMaxGold(host_player, 7), 600) << "the weekly coin";
}

// ---- events while open -----------------------------------------------------------------

TEST_F(TorpedoActivityTest, WhileOpenEnteringLeavingVipAndHeadChangesReachTheRecord) {
  i_game_player* closed_entry = ranked_player(8001);
  EXPECT_FALSE(sys->findPlayer(8001)) << "closed: entering is not heard";
  // Fired for a player without a record; nothing is expected of it except that it passes quietly.
  play::fire(play::vip_changed{closed_entry, 0, 6});
  open();
  i_game_player* host_player = ranked_player(8002);
  auto record = sys->findPlayer(8002);
  ASSERT_TRUE(record) << "entering loads the record";
  EXPECT_EQ(record->curRankType->get(), 0);
  // The record is changed in place, so the pointer taken above sees the new level without another
  // lookup.
  play::fire(play::vip_changed{host_player, 0, 7});
  play::fire(play::head_frame_changed{*player(8002), 21, 22});
  EXPECT_EQ(record->vipLevel->get(), 7);
  EXPECT_EQ(record->headid->get(), 21);
  EXPECT_EQ(record->frameid->get(), 22);
  int32_t bonus = 0;
  ASSERT_EQ(sys->recordTorpedo(kCopper, 150, host_player, &bonus), 150);
  // The entry copies the head from the record when the result is made, so the head change has to
  // come before the shot.
  EXPECT_EQ(sys->getChangeList(1).back().headid, 21);

  // Leaving saves at once, with no heartbeat needed. The local pointer keeps the dropped record
  // alive.
  play::fire(play::player_left{8002});
  EXPECT_FALSE(sys->findPlayer(8002)) << "leaving drops the record";
  const bson_doc doc = stored(8002);
  ASSERT_FALSE(doc.empty()) << "and saves it";
  EXPECT_EQ(field(doc, "vipLevel"), 7.0);
  EXPECT_EQ(field(doc, "headid"), 21.0);
  EXPECT_EQ(field(doc, "frameid"), 22.0);
  EXPECT_EQ(field(doc, "copperTorpedoMaxCoin"), 150.0);
  EXPECT_EQ(field(doc, "curRankType"), 0.0);
}

TEST_F(TorpedoActivityTest, RankRobotsOfKindSevenAreStoredAndListedAsCopperResults) {
  open();
  scripted_names names;
  names.ids = {9101};
  // Plugged in as a bare pointer to a local, so it has to be unplugged before the test ends.
  rank_robot_names::plug(&names);
  play::fire(play::rank_robots_wanted{*sys, 4, 1, 500, 500, 2, 2});
  EXPECT_EQ(names.asked, 0) << "another ranking's robots";
  // The lower and upper bounds are equal, 500 and 500 then 2 and 2, so the robot's value and its
  // number of extra results are fixed and can be compared exactly.
  play::fire(play::rank_robots_wanted{*sys, 7, 1, 500, 500, 2, 2});
  rank_robot_names::unplug(&names);
  ASSERT_EQ(names.seen_defaults.size(), 1u);
  // The VIP level, head and frame the system offers as defaults; the scripted names leave them
  // alone, so the same three appear in the saved document.
  EXPECT_EQ(names.seen_defaults[0], (std::vector<int>{5, 1300, 1499}));
  auto robot = sys->findPlayer(9101);
  ASSERT_TRUE(robot);
  const bson_doc doc = stored(9101);
  ASSERT_FALSE(doc.empty()) << "the robot's record is saved";
  EXPECT_EQ(field(doc, "copperTorpedoMaxCoin"), 500.0);
  EXPECT_EQ(doc.get("nickName")->utf8(), "robot9101");
  EXPECT_EQ(field(doc, "vipLevel"), 5.0);
  EXPECT_EQ(field(doc, "headid"), 1300.0);
  EXPECT_EQ(field(doc, "frameid"), 1499.0);
  // Two extra results within row 24's GoldUseMin..GoldUseMax, then the value.
  EXPECT_EQ(golds_of(sys->getChangeList(1)), (std::vector<int32_t>{40, 40, 500}));
  EXPECT_EQ(sys->getChangeList(1).back().playerId, 9101);
  EXPECT_EQ(sys->getChangeList(1).back().torpedoId, kCopper);
  // A robot's results go into copper's own list and are kept out of the combined one.
  EXPECT_TRUE(sys->getChangeList(7).empty());
}

TEST_F(TorpedoActivityTest, AfterMidnightTheRecordsAreSavedTheEventsDroppedAndTheMapEmptied) {
  clock_->set(at(kMonday, 23, 59, 50));
  open();
  i_game_player* host_player = ranked_player(8101);
  int32_t bonus = 0;
  ASSERT_EQ(sys->recordTorpedo(kCopper, 250, host_player, &bonus), 250);
  EXPECT_TRUE(stored(8101).empty());

  clock_->set(at(kTuesday, 0, 0, 5));
  // No heartbeat has run since midnight, so the system has not yet changed state; the refusal
  // comes from the clock.
  EXPECT_EQ(sys->recordTorpedo(kCopper, 250, host_player, &bonus), 0) << "closed";
  check();
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kSettling);
  EXPECT_EQ(field(stored(8101), "copperTorpedoMaxCoin"), 250.0) << "saved at the first check";
  // Records stay in memory while settling, so the pointer is still the held one and shows that the
  // events below no longer change it.
  auto record = sys->findPlayer(8101);
  ASSERT_TRUE(record);
  play::fire(play::vip_changed{host_player, 0, 9});
  play::fire(play::player_left{8101});
  EXPECT_EQ(record->vipLevel->get(), 1) << "the events are no longer heard";
  EXPECT_TRUE(sys->findPlayer(8101));
  // 100 s is short of the 120 s wait, and the 20.5 s that follow make 120.5 s.
  sys->heartbeat(100.0);
  EXPECT_EQ(sys->heldRecords(), 1u);
  sys->heartbeat(20.5);
  EXPECT_EQ(sys->heldRecords(), 0u) << "emptied after more than 120 s";
  // Emptying the map and closing are separate steps: one more heartbeat moves the state on.
  sys->heartbeat(0.0);
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kClosed);
  // The clock still stands five seconds past midnight, so further checks must not open Tuesday's
  // ranking early.
  check();
  EXPECT_EQ(sys->getState(), TorpedoActivitySys::kClosed) << "until 00:30";
}

TEST_F(TorpedoActivityTest, TheConfigurationIsReadAtInit) {
  EXPECT_EQ(sys->getEntryScore(1), 500);
  EXPECT_EQ(sys->getListMinimums(), (std::array<int32_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(sys->getMaxRewardRank(), 20) << "the largest EndRank of list 1";
  // The kinds' fields, in their stored order, use the rank lists' names.
  TorpedoPlayer record;
  std::vector<std::string> names;
  // The order is fixed in blocks of six kinds: best values from 4 to 9, use counts from 10 to 15,
  // then the rank type at 16 and top values from 17 to 22. Kind 2's use count is therefore at 12.
  // Five award states follow from 23 to 27, with the weekly coin last.
  for (const auto& f : record.get_fields()) names.push_back(f->get_name());
  ASSERT_EQ(names.size(), 29u);
  EXPECT_EQ(names[4], "normalTorpedoMaxCoin");
  EXPECT_EQ(names[9], "goldHoopTorpedoMaxCoin");
  // The spelling is part of the stored document, so changing it would lose touch with saved
  // counts.
  EXPECT_EQ(names[12], "sliverTorpedoUseCount");
  EXPECT_EQ(names[16], "curRankType");
  EXPECT_EQ(names[22], "goldHoopTorpedoTopCoin");
  // The rank list reads the stored top value by this name; if the two differed, the list would
  // look for a field no record writes.
  EXPECT_EQ(names[22], torpedo_rank_fields[5].amount_field);
  EXPECT_EQ(names[23], "guaranteed_0");
  EXPECT_EQ(names[27], "guaranteed_4");
  EXPECT_EQ(names[28], "weekCoin");
}

// ---- through the worker ----------------------------------------------------------------

TEST_F(TorpedoActivityTest, ThroughTheWorkerWhatIsCountedMeanwhileRunsOnTheStoredRecord) {
  world.put_game_doc(tbl_torpedo_activity, bson_doc()
                                               .add("playerId", 8501)
                                               .add("nickName", "old")
                                               .add("vipLevel", 3)
                                               .add("copperTorpedoMaxCoin", int64_t{900})
                                               .add("copperTorpedoUseCount", 4)
                                               .add("weekCoin", int64_t{50}));
  world.put_game_doc(tbl_torpedo_activity, bson_doc().add("playerId", 8502).add("copperTorpedoUseCount", 2));
  // Both enter before the opening, so no record is held or asked for until their first shot.
  i_game_player* first = ranked_player(8501);
  i_game_player* second = ranked_player(8502);
  db_game* db = db_game::get_instance();
  auto worker = std::make_unique<db_worker>(*db);
  worker->start();
  // From here the game database's reads and writes go through the worker, and their results arrive
  // at a later pump().
  db->set_worker(worker.get());
  // Waits for the worker to settle, then for up to 1 s (200 times 5 ms) until nothing is waiting,
  // and then takes the results on the test's own thread. Between pumps the system sees nothing
  // new, which makes the unloaded state below repeatable.
  auto pump = [&] {
    ASSERT_TRUE(worker->settle_all(std::chrono::seconds(20)));
    for (int i = 0; i < 200 && worker->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker->pump();
  };
  open();
  int32_t bonus = -1;
  EXPECT_EQ(sys->recordTorpedo(kCopper, 500, first, &bonus), 500) << "answered at once";
  EXPECT_EQ(bonus, 0);
  EXPECT_EQ(sys->recordTorpedo(kCopper, 700, second, &bonus), 700);
  auto record = sys->findPlayer(8501);
  ASSERT_TRUE(record);
  EXPECT_FALSE(sys->isLoaded(8501));
  EXPECT_EQ(record->maxCoin[kCopperKind]->get(), 0) << "counted once the stored record comes";
  // The second player leaves while the read is still under way: the record is no longer found, but
  // its pending count must not be lost.
  play::fire(play::player_left{8502});
  EXPECT_FALSE(sys->findPlayer(8502));
  pump();
  EXPECT_TRUE(sys->isLoaded(8501));
  // The waiting result of 500 is run on the stored values: the best stays 900, the uses go from 4
  // to 5, and the weekly coin from 50 to 550.
  EXPECT_EQ(record->maxCoin[kCopperKind]->get(), 900);
  EXPECT_EQ(record->useCount[kCopperKind]->get(), 5);
  EXPECT_EQ(record->weekCoin->get(), 550);
  EXPECT_EQ(record->nickName->get(), "p8501") << "the identity set meanwhile stays";
  EXPECT_EQ(record->vipLevel->get(), 1);
  // The first pump delivered the reads and so caused the saves; a second is needed for those
  // writes to reach the database.
  pump();
  const bson_doc doc = stored(8501);
  EXPECT_EQ(field(doc, "copperTorpedoUseCount"), 5.0) << "saved once counted";
  EXPECT_EQ(field(doc, "weekCoin"), 550.0);
  const bson_doc left = stored(8502);
  // Stored with 2 uses, plus the one shot before leaving.
  EXPECT_EQ(field(left, "copperTorpedoUseCount"), 3.0) << "a record that left meanwhile is saved once taken";
  EXPECT_EQ(field(left, "copperTorpedoMaxCoin"), 700.0);
  // Detached before the worker stops, so that later database calls, those of the teardown
  // included, are not handed to a stopped worker.
  db->set_worker(nullptr);
  worker->stop();
}

// A failed read leaves the record unread: nothing is saved over the stored document, the
// counts wait, and the read is asked again at the next save or at the player's leaving.
TEST_F(TorpedoActivityTest, AFailedReadKeepsTheCountsWaitingUntilTheReadIsAskedAgain) {
  for (int32_t id : {8601, 8602}) {
    world.put_game_doc(tbl_torpedo_activity, bson_doc()
                                                 .add("playerId", id)
                                                 .add("copperTorpedoMaxCoin", int64_t{900})
                                                 .add("copperTorpedoUseCount", 4));
  }
  struct retry_case {
    int32_t id;
    bool by_leaving;
  };
  for (const retry_case& c : {retry_case{8601, false}, retry_case{8602, true}}) {
    SCOPED_TRACE(c.id);
    i_game_player* host_player = ranked_player(c.id);
    // Opened after the player has entered, so entering starts no read and the armed failure hits
    // the one that the shot asks for.
    open();
    world.mongo().fail_next("find");
    int32_t bonus = 0;
    // The shooter gets the answer even though the read failed; the count is held back until a read
    // succeeds.
    ASSERT_EQ(sys->recordTorpedo(kCopper, 1200, host_player, &bonus), 1200);
    auto record = sys->findPlayer(c.id);
    ASSERT_TRUE(record);
    EXPECT_FALSE(sys->isLoaded(c.id));
    EXPECT_EQ(record->useCount[kCopperKind]->get(), 0) << "counted once the stored record comes";
    EXPECT_EQ(sys->getGuaranteedStat(host_player, 1), 0);
    EXPECT_EQ(sys->receiveGuaranteedAward(1, host_player), TorpedoActivitySys::kAwardFailed);
    // Still the old count: saving the unread record here would have replaced 4 uses with a fresh
    // record's figures.
    EXPECT_EQ(field(stored(c.id), "copperTorpedoUseCount"), 4.0);
    if (c.by_leaving) {
      // Armed again before saveAll(), since each armed failure is used up by one read.
      world.mongo().fail_next("find");
      sys->saveAll();  // asked again, failed again: still not saved
      EXPECT_FALSE(sys->isLoaded(c.id));
      EXPECT_EQ(field(stored(c.id), "copperTorpedoUseCount"), 4.0) << "an unread record is not saved";
      // No failure is armed now, so leaving reads the document, runs the waiting count on it,
      // saves it and drops the record in one go.
      play::fire(play::player_left{c.id});
      EXPECT_FALSE(sys->findPlayer(c.id));
    } else {
      sys->heartbeat(31.0);  // the periodic save asks again
      EXPECT_TRUE(sys->isLoaded(c.id));
      EXPECT_EQ(record->useCount[kCopperKind]->get(), 5);
      EXPECT_EQ(sys->getGuaranteedStat(host_player, 1), 1) << "the entry score 500 reached";
    }
    const bson_doc doc = stored(c.id);
    EXPECT_EQ(field(doc, "copperTorpedoUseCount"), 5.0) << "saved once counted";
    // The higher of the stored 900 and the new 1200, as Monday keeps the best.
    EXPECT_EQ(field(doc, "copperTorpedoMaxCoin"), 1200.0);
    // Closed again for the next case, so that its player also enters without a read.
    sys = restart();
  }
}

// ---- the packet family -----------------------------------------------------------------

class TorpedoActivityPackets : public TorpedoActivityTest {
 protected:
  template <class R, class M>
  R answer(const boost::shared_ptr<host::host_player>& h, const boost::shared_ptr<M>& msg) {
    // Counted before the request, so replies left from earlier calls on the same player do not
    // matter.
    const std::size_t before = proc_test::replies<R>(*h).size();
    EXPECT_TRUE(proc_test::request<M>(h, msg));
    const std::vector<R> all = proc_test::replies<R>(*h);
    EXPECT_EQ(all.size(), before + 1) << "one reply";
    // With no reply or several, an empty message is returned, so the caller never reads an older
    // reply by mistake.
    return all.size() == before + 1 ? all.back() : R();
  }
  template <class M>
  static boost::shared_ptr<M> of_rank_type(int32_t rank_type) {
    auto msg = boost::make_shared<M>();
    msg->set_ranktype(rank_type);
    return msg;
  }
};

TEST_F(TorpedoActivityPackets, TheFamilyIsListedInOrderAndDeclaredByTheFeature) {
  std::vector<int> listed;
  for (const packet_line& line : torpedo_activity_packet_lines()) listed.push_back(line.packet_id);
  // The order is part of the check: the comparison is with the exact sequence, not a set.
  EXPECT_EQ(listed, (std::vector<int>{10145, 16134, 10146, 16135, 10204, 16203}));
  const auto declared = std::find_if(module_features().begin(), module_features().end(),
                                     [](const feature* f) { return std::string(f->name) == "torpedo_activity"; });
  ASSERT_NE(declared, module_features().end());
  // Compares the function itself, so a feature with another function returning an equal list would
  // fail.
  EXPECT_EQ((*declared)->packets, &torpedo_activity_packet_lines);
}

TEST_F(TorpedoActivityPackets, AnEmptyRankingStillSetsEveryValueAndEchoesTheRankType) {
  open();
  (void)ranked_player(6601);
  const auto reply = answer<fish_protocols::packetl2c_get_torpedo_rank_result>(
      host.find_player(6601), of_rank_type<fish_protocols::packetc2l_get_torpedo_rank>(1));
  EXPECT_EQ(reply.ranklist_size(), 0);
  EXPECT_EQ(reply.ranktype(), 1);
  // A field set to 0 and a field left out both read as 0; the has_ calls tell them apart.
  EXPECT_TRUE(reply.has_selfrankgold() && reply.has_selfmaxgold() && reply.has_guaranteedstat());
  EXPECT_EQ(reply.selfrankgold(), 0);
}

TEST_F(TorpedoActivityPackets, TheChangeListShowsUnsignedIdsUnderTheShowIdFlagOldestFirst) {
  open();
  // Above 2147483647, so printed as a signed 32-bit number it would show as -1294967296.
  const int64_t big = 3000000000LL;
  i_game_player* shooter = ranked_player(big);
  (void)ranked_player(6702);
  int32_t bonus = 0;
  // Falling amounts, so that oldest first cannot be confused with a list sorted upwards by gold.
  for (int32_t gold : {300, 200, 100}) ASSERT_EQ(sys->recordTorpedo(kCopper, gold, shooter, &bonus), gold);
  const auto flagged = host.find_player(6702);
  // The flag belongs to the player who asks, not to the shooter: the same entries show the id to
  // this player and the nickname to the shooter, who has no flag set.
  flagged->set_show_id_flag(true);
  const auto shown = answer<fish_protocols::packetl2c_get_torpedo_rank_change_list_result>(
      flagged, of_rank_type<fish_protocols::packetc2l_get_torpedo_rank_change_list>(1));
  ASSERT_EQ(shown.changelist_size(), 3);
  EXPECT_EQ(shown.ranktype(), 1);
  std::vector<int64_t> golds;
  for (const auto& change : shown.changelist()) {
    EXPECT_EQ(change.nickname(), "3000000000");
    EXPECT_EQ(change.torpedoid(), kCopper);
    golds.push_back(change.changegold());
  }
  EXPECT_EQ(golds, (std::vector<int64_t>{300, 200, 100}));
  const auto named = answer<fish_protocols::packetl2c_get_torpedo_rank_change_list_result>(
      host.find_player(big), of_rank_type<fish_protocols::packetc2l_get_torpedo_rank_change_list>(1));
  ASSERT_EQ(named.changelist_size(), 3);
  EXPECT_EQ(named.changelist(0).nickname(), "p3000000000");
}

TEST_F(TorpedoActivityPackets, TheAwardClaimAnswersEachStateAndEchoesTheRankType) {
  open();
  i_game_player* claimer = ranked_player(6801);
  const auto h = host.find_player(6801);
  // Checks on every claim that the rank type comes back, refused claims included, and hands over
  // the result code.
  const auto claim = [&](int32_t rank_type) {
    const auto reply = answer<fish_protocols::packetl2c_receive_torpedo_guaranteed_award_result>(
        h, of_rank_type<fish_protocols::packetc2l_receive_torpedo_guaranteed_award>(rank_type));
    EXPECT_EQ(reply.ranktype(), rank_type);
    return reply.result();
  };
  int32_t bonus = 0;
  (void)sys->recordTorpedo(kCopper, 100, claimer, &bonus);
  EXPECT_EQ(claim(1), 71) << "not reached";
  (void)sys->recordTorpedo(kCopper, 500, claimer, &bonus);
  // The same claim is sent twice: the first pays with 1, the second answers 48 because the award
  // is already taken.
  EXPECT_EQ(claim(1), 1);
  EXPECT_EQ(claim(1), 48);
  // Rank type 7 has no award, and the answer is the same 2 that a player without a record gets.
  EXPECT_EQ(claim(7), 2);
  auto stranger = boost::make_shared<host::host_player>(6899, "p6899");
  const auto none = answer<fish_protocols::packetl2c_receive_torpedo_guaranteed_award_result>(
      stranger, of_rank_type<fish_protocols::packetc2l_receive_torpedo_guaranteed_award>(1));
  EXPECT_EQ(none.result(), 2) << "no record held";
}

}  // namespace
}  // namespace torpedo_activity_test
