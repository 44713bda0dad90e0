/*
 * Builds fish from table kinds against a recording scene and checks both what a fish computes
 * while it lives and what it reports when it is destroyed. The fixture loads the tables and its
 * helper ties each fish to the scene, which collects the records and countdowns that the
 * assertions read. Destruction triggers the reports, so tests drop the last fish_ptr, by reset or
 * by closing a block, before they look at the scene. Score tests make many fish because some kinds
 * draw their score at random.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "scene_recorder.h"

namespace {

using fish_space::fish_predicate;
using fish_space::fish_ptr;
using fish_space::logic_fish;

// gtest builds a new fixture for each test, so the scene's records and the ids start afresh. The
// systems reached through GlobalSysMgr are not part of it and can carry counts from one test to
// the next.
class FishTest : public ::testing::Test {
 protected:
  void SetUp() override { fish_test::loadSceneTables(); }

  // Ids start at 1 because the counter is raised before use. The fish gets the address of scene_
  // and reports to it on destruction, so it must die before the fixture does. A kind without a row
  // still gives a non-null pointer, to an uninitialised fish.
  fish_ptr make(int32_t kind, int32_t route = 1) {
    fish_ptr fish = logic_fish::create();
    fish->init_fish(++last_id_, kind, fish_space::RouteMgr::getInstance()->createAdvancedRoute(route), &scene_, 0, 0,
                    0);
    return fish;
  }

  fish_test::scene_recorder scene_;
  int32_t last_id_ = 0;
};

// Route 1 therefore lives 30 s, and 30 + 2 = 32. The two updates add up: 31.9 stays just short of
// the life and the further 0.1 reaches it.
TEST_F(FishTest, LifeIsRouteLifePlusTwo) {
  fish_ptr fish = make(5);
  EXPECT_DOUBLE_EQ(fish->get_life(), 32.0);
  fish->update_time(31.9);
  EXPECT_FALSE(fish->is_expired());
  fish->update_time(0.1);
  EXPECT_TRUE(fish->is_expired());
}

TEST_F(FishTest, ScoreByScoreType) {
  struct Case {
    int32_t kind;
    std::set<int32_t> allowed;  // every score a draw may give
    const char* what;
  };
  const Case cases[] = {
      {5, {2}, "fixed"},
      {13, {100}, "pairs with a trailing value: the trailing value is ignored"},
      {14, {0}, "no pairs"},
  };
  for (const Case& c : cases) {
    // Every make() sets the score anew, so 50 fish would expose a kind that draws when it should
    // be fixed.
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(c.allowed.count(make(c.kind)->get_score())) << c.what;
  }

  fish_test::error_lines errors;
  std::map<int32_t, int> times;
  // With weights 3 and 1 the expected share is 3/4. Over 4000 draws the standard deviation is
  // about 0.007, so a tolerance of 0.05 practically never fails by chance.
  for (int i = 0; i < 4000; ++i) times[make(12)->get_score()]++;
  EXPECT_EQ(times.size(), 2u);
  EXPECT_NEAR(times[200] / 4000.0, 0.75, 0.05) << "200 has weight 3 against 1";
  EXPECT_TRUE(errors.lines.empty());

  // Counts the scores of 0 to match them with the error lines. This works only because the lines
  // were still empty after the weighted draws.
  int zeros = 0;
  for (int i = 0; i < 1000; ++i) {
    const int32_t score = make(11)->get_score();
    EXPECT_GE(score, 0);
    EXPECT_LE(score, 30);
    zeros += score == 0;
  }
  EXPECT_GT(zeros, 0) << "a draw in [-10, 0] gives 0";
  EXPECT_EQ(errors.lines.size(), static_cast<std::size_t>(zeros)) << "one error line per non-positive draw";

  // Drops the lines of the random draws, so that the exact comparison below sees only what kind 15
  // logs.
  errors.lines.clear();
  EXPECT_EQ(make(15)->get_score(), 0);
  EXPECT_EQ(errors.lines, std::vector<std::string>{"logic_fish._initFishScore, 未知鱼类型, id: 15"});
}

TEST_F(FishTest, MissingKindLeavesTheFishUninitialised) {
  fish_test::error_lines errors;
  {
    // The block ends before the scene is checked, so the empty fish_stats covers the destructor as
    // well.
    fish_ptr fish = make(999);
    EXPECT_EQ(fish->get_fish_cfg(), nullptr);
    EXPECT_EQ(fish->get_scene(), nullptr);
    EXPECT_EQ(fish->get_score(), 0);
  }
  EXPECT_EQ(errors.lines, std::vector<std::string>{"logic_fish::init_fish，找不到鱼[999] 对应的 Fish_FishCFG数据"});
  EXPECT_TRUE(scene_.fish_stats.empty()) << "an uninitialised fish reports nothing";
}

// With the last character as head 1, "0101" gives true for heads 1 and 3 and false for 2 and 4.
// Head 5 lies beyond the four characters and gives false instead of failing.
TEST_F(FishTest, BulletHeadsReadTheTextFromItsEnd) {
  fish_ptr fish = make(16);  // "0101"
  const bool expected[] = {false, true, false, true, false, false};
  for (int head = 0; head < 6; ++head) EXPECT_EQ(fish->can_hit_by_bullet_head(head), expected[head]) << head;
  EXPECT_FALSE(make(5)->can_hit_by_bullet_head(1)) << "an empty text";
}

TEST_F(FishTest, PredicatesFollowTheKindsRows) {
  using P = fish_predicate;
  struct Case {
    int32_t kind;
    int32_t room;
    std::set<P> truths;  // every other predicate is false
  };
  const Case cases[] = {
      {5, 1, {P::can_bomb, P::is_plain_kind}},
      {20, 1, {P::is_show_type_2, P::is_type_4, P::is_special_kind, P::is_item_bullet_target, P::uses_play_pool,
               P::is_play_pool_one, P::uses_big_pool}},
      {30, 1, {P::is_boss, P::is_plain_kind}},
      {30, 3, {P::is_boss, P::is_plain_kind, P::is_room_special_boss}},
      {31, 1, {P::can_bomb, P::is_plain_kind, P::is_type_3_not_boss, P::is_special_kind, P::is_item_bullet_target,
               P::uses_play_pool}},
      {352, 1, {P::can_bomb, P::is_plain_kind, P::is_kind_350_353}},
      {801, 1, {P::can_bomb, P::is_plain_kind, P::is_type_8, P::is_special_kind, P::is_item_bullet_target}},
      {901, 1, {P::can_bomb, P::is_plain_kind, P::is_type_14}},
  };
  for (const Case& c : cases) {
    scene_.room = c.room;
    fish_ptr fish = make(c.kind);
    // Runs through the whole enum, so a predicate that is wrongly true fails just like one that is
    // wrongly false, and a new one that holds for these kinds must be added to the table.
    for (int i = 0; i < static_cast<int>(P::count); ++i) {
      const P p = static_cast<P>(i);
      EXPECT_EQ(fish->test(p), c.truths.count(p) == 1) << "kind " << c.kind << " room " << c.room << " predicate " << i;
    }
  }
  fish_ptr counted = make(5);
  counted->set_counted(1);
  EXPECT_TRUE(counted->is_check_fish());
  EXPECT_EQ(make(31)->get_dimensity(), 7);
  EXPECT_EQ(make(5)->get_dimensity(), 0);
}

TEST_F(FishTest, DestructionReportsToTheRoomAndTheCounters) {
  GlobalSysMgr* systems = GlobalSysMgr::get_instance();
  auto crab = systems->get_sys<KillCrabActivitySys>();
  auto high = systems->get_sys<fish_high_grade::HighGradeSys>();
  auto ticket = systems->get_sys<fish_ticket_grade::TicketGradeSys>();
  ASSERT_TRUE(crab && high && ticket);
  scene_.room = 3;

  // The untouched crab has to come first: the zero income and the clear dirty flag hold only until
  // a crab with income reports for room 3.
  make(1000).reset();
  ASSERT_NE(crab->getRoomIncomeStat(3), nullptr) << "a never-hit crab still reports";
  EXPECT_EQ(crab->getRoomIncomeStat(3)->income, 0);
  EXPECT_FALSE(crab->getRoomIncomeStat(3)->dirty);
  ASSERT_EQ(scene_.fish_stats.size(), 1u);
  EXPECT_EQ(scene_.fish_stats[0].fish_id, 1000);
  EXPECT_FALSE(scene_.fish_stats[0].killed);
  EXPECT_EQ(scene_.fish_stats[0].income, 0);

  {
    fish_ptr fish = make(1000);
    fish->add_hit();
    fish->add_hit();
    fish->add_income(70);
    fish->set_last_rate(12);
    fish->add_outlay(300);
    fish->add_chip_income(4);
    fish->add_chip_outlay(5);
  }
  EXPECT_EQ(crab->getRoomIncomeStat(3)->income, 70);
  EXPECT_TRUE(crab->getRoomIncomeStat(3)->dirty);
  // Refers to an element of a container that the next destroyed fish appends to, so all reads of
  // it come before that.
  const fish_space::fish_stat_record& r = scene_.fish_stats.back();
  // No call marks the fish as killed. The flag follows from the values set on it, while the
  // untouched crab above reported false.
  EXPECT_TRUE(r.killed);
  EXPECT_EQ(r.hits, 2);
  EXPECT_EQ(r.last_rate, 12);
  EXPECT_EQ(r.income, 70);
  EXPECT_EQ(r.outlay, 300);
  EXPECT_EQ(r.chip_income, 4);
  EXPECT_EQ(r.chip_outlay, 5);

  make(801).reset();
  EXPECT_TRUE(scene_.shark_records.empty()) << "a shark without income writes nothing";
  {
    fish_ptr shark = make(801);
    shark->add_income(500);
    shark->set_item_hit(1);
  }
  ASSERT_EQ(scene_.shark_records.size(), 1u);
  EXPECT_EQ(scene_.shark_records[0].fishId, 801);
  EXPECT_EQ(scene_.shark_records[0].income, 500);
  EXPECT_EQ(scene_.shark_records[0].kind, 1);
  EXPECT_EQ(scene_.shark_records[0].playerId, 0);

  // The counters may already hold income from elsewhere, so the checks compare differences.
  const int64_t before703 = high->roomStat().monkeyIncome;
  const int64_t before_ticket = ticket->getIncome();
  // The temporary fish_ptr dies at the end of the statement, so the income has been reported
  // before the next line runs.
  make(703)->add_income(40);
  make(901)->add_income(25);
  EXPECT_EQ(high->roomStat().monkeyIncome, before703 + 40);
  EXPECT_TRUE(high->roomStat().changed);
  EXPECT_EQ(ticket->getIncome(), before_ticket + 25);
  // Two crabs, two sharks, one 703 and one 901 make six.
  EXPECT_EQ(scene_.fish_stats.size(), 6u) << "one record per destroyed fish";
}

// Rooms 3 and 8 announce their special boss's group countdown when it leaves, whether it
// swam out or was killed; other kinds and other rooms' special bosses do not.
TEST_F(FishTest, SpecialBossOfRooms3And8AnnouncesItsGroupCountdown) {
  struct Case {
    const char* name;
    int32_t room;
    int32_t kind;
    std::vector<int32_t> groups;  // the countdowns asked of the scene
  };
  const Case cases[] = {
      {"room 3's special boss", 3, 30, {60}},
      {"room 8's special boss", 8, 31, {61}},
      {"another kind in room 8", 8, 30, {}},
      {"a special boss outside rooms 3 and 8", 6, 30, {}},
      {"a room without a row", 1, 30, {}},
  };
  for (const Case& c : cases) {
    scene_.room = c.room;
    scene_.countdown_groups.clear();
    fish_ptr fish = make(c.kind);
    EXPECT_TRUE(scene_.countdown_groups.empty()) << c.name << ": not while it swims";
    fish.reset();
    EXPECT_EQ(scene_.countdown_groups, c.groups) << c.name;
  }
  // The last case left the room at 1, where nothing is announced, so room 3 has to be set again.
  scene_.room = 3;
  scene_.countdown_groups.clear();
  {
    fish_ptr killed = make(30);
    killed->set_last_rate(500000);
  }
  EXPECT_EQ(scene_.countdown_groups, (std::vector<int32_t>{60})) << "a killed boss announces it too";
}

}  // namespace
