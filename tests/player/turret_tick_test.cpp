// The turret manager's heartbeat and skill bonuses: the 5 s expiry block (at once on the
// first heartbeat, one turret and one wing per block, lower ids first), the current
// turret or wing running out at a table, and the skill sums of the current turret and
// wing.
#include <set>
#include <string>

#include "fish_protocol.pb.h"
#include "sshare/frame/tool_helper.h"
#include "turret_fixture.h"

namespace player_test {
namespace {

using fish_space::TurretMgr;
using fish_space::TurretUnit;

time_t tick_now() { return ToolHelper::get_instance()->getTime(); }

// The four grants are made with the higher id first, and turret 3 ends before turret 2. Turret 2
// still goes in the first block, which shows that the id decides the order and not the end time or
// the order of giving.
TEST_F(TurretTest, TheFirstHeartbeatExpiresAtOnceAndTheNextUnitFiveSecondsLater) {
  entered e = enter_player(7500);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  const time_t start = tick_now();
  ASSERT_TRUE(t->addTurret(kOtherTurret, 10, 0));
  ASSERT_TRUE(t->addTurret(kPlainTurret, 20, 0));
  ASSERT_TRUE(t->addWing(kAdditionWing, 10, 0));
  ASSERT_TRUE(t->addWing(kPlainWing, 10, 0));
  set_clock(start + 30);
  // Stored before the heartbeat, so that the is_changed checks below are about the removals and
  // not about the four grants.
  ASSERT_TRUE(e.player->store_game_object(false));

  // Wing ids are shifted by 100 so that both kinds fit in one set: wing 2 shows as 102. It reads
  // the maps, so units that ran out but were not yet removed still count.
  auto held = [&] {
    std::set<int> ids;
    for (const auto& [id, unit] : t->get_turret_map()->get_elements()) ids.insert(static_cast<int>(id));
    for (const auto& [id, unit] : t->get_wing_map()->get_elements()) ids.insert(100 + static_cast<int>(id));
    return ids;
  };
  e.player->heartbeat_all_sys(0.01);
  EXPECT_EQ(held(), (std::set<int>{1, kOtherTurret, 100 + kAdditionWing}));
  EXPECT_TRUE(t->field(TurretMgr::TurretCheck).is_changed());
  EXPECT_TRUE(t->field(TurretMgr::WingCheck).is_changed());
  // The first block starts the count anew. This beat brings it to exactly 5, which is not enough;
  // the 0.01 after it makes 5.01 and the second block removes turret 3 and wing 2.
  e.player->heartbeat_all_sys(5.0);
  EXPECT_EQ(held(), (std::set<int>{1, kOtherTurret, 100 + kAdditionWing})) << "5 s is not more than 5 s";
  e.player->heartbeat_all_sys(0.01);
  EXPECT_EQ(held(), (std::set<int>{1}));
}

// Whichever unit runs out, the player must end on turret 1 without a wing, the table must see one
// result packet, and a rate broadcast follows only if the rate has to come down to kOpenRate.
TEST_F(TurretTest, TheCurrentUnitRunningOutAtATableFallsBackAndBringsTheRateDown) {
  struct case_row {
    const char* name;
    bool wing;
    int rate;
    bool rate_change;
  };
  const case_row cases[] = {
      {"turret, rate above the open rate", false, 300, true},
      {"turret, rate at the open rate", false, kOpenRate, false},
      {"wing, rate above the open rate", true, 200, true},
  };
  int64_t id = 7600;
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter_player(++id);
    const boost::shared_ptr<TurretMgr> t = turrets(e);
    fake_table table(1);
    ASSERT_TRUE(e.player->enter_table(&table));
    if (c.wing) {
      ASSERT_TRUE(t->addWing(kPlainWing, 10, 0));
      e.player->WingID().set(kPlainWing);
    } else {
      ASSERT_TRUE(t->addTurret(kPlainTurret, 10, 0));
      e.player->TurretID().set(kPlainTurret);
    }
    // The ids were set on the player; this hands them to the manager, whose current turret and
    // wing are checked after the heartbeat.
    e.player->sync_turret_to_mgr();
    t->setTurretRate(c.rate);
    // One second past the 10 granted. The step is relative, so the clock may run on from case to
    // case.
    set_clock(tick_now() + 11);
    // A short beat is enough, because a new player's first heartbeat runs the expiry block at
    // once.
    e.player->heartbeat_all_sys(0.1);

    EXPECT_EQ(e.player->TurretID().get(), 1);
    EXPECT_EQ(e.player->WingID().get(), 0);
    EXPECT_EQ(t->getCurTurretId(), 1);
    EXPECT_EQ(t->getCurWingId(), 0);
    const auto results = table.sent_as<fish_protocols::packetl2c_change_turret_result>();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->result(), msg_type_def::e_rmt_success);
    EXPECT_EQ(results[0]->turret_id(), 1);
    EXPECT_EQ(results[0]->wing_id(), 0);
    EXPECT_EQ(results[0]->player_id(), static_cast<int32_t>(id));
    const auto rates = table.sent_as<fish_protocols::packetl2c_bc_change_rate>();
    if (c.rate_change) {
      ASSERT_EQ(rates.size(), 1u);
      EXPECT_EQ(rates[0]->turret_rate(), kOpenRate);
      EXPECT_EQ(t->getTurretRate(), kOpenRate);
    } else {
      EXPECT_TRUE(rates.empty());
    }
    // The table is destroyed at the end of this pass, before the player, so he has to leave it
    // first.
    e.player->leave_table(false);
  }
}

// Skill 4 is 200 from the turret's row, 100 more from battery level 1 and 7 from the wing: 200 + 7
// = 207. With VIP 1 the turret's part drops out and the wing's 7 stays, while the opened rates do
// not depend on the VIP level.
TEST_F(TurretTest, SkillSumsOfTheCurrentTurretAndWing) {
  struct sum_case {
    const char* name;
    int level;
    int vip;
    int wing;
    int skill;
    int expected;
    std::set<int> rates;
  };
  const sum_case cases[] = {
      {"the row's own skills open two rates", 0, 2, 0, 4, 200, {100, 200}},
      {"battery level 1 adds to the rate skill", 1, 2, 0, 4, 300, {100, 200, 300}},
      {"battery level 3 not reached", 2, 2, 0, 7, 0, {100, 200, 300}},
      {"battery level 3 reached", 3, 2, 0, 7, 5, {100, 200, 300}},
      {"with the wing", 0, 2, kPlainWing, 4, 207, {100, 200}},
      {"VIP below VipClear counts only the wing", 1, 1, kPlainWing, 4, 7, {100, 200, 300}},
      {"VIP below VipClear without a wing", 1, 1, 0, 4, 0, {100, 200, 300}},
      {"an unknown skill", 3, 2, kPlainWing, 99, 0, {100, 200, 300}},
  };
  int64_t id = 7700;
  for (const sum_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter_player(++id);
    const boost::shared_ptr<TurretMgr> t = turrets(e);
    e.host->set_attribute(host::attr_vip, c.vip);
    ASSERT_TRUE(t->addTurret(kSkillTurret, 0, 0));
    // The wing is owned in every case but worn only where c.wing is not 0, so the sums without it
    // also show that an owned, unworn wing adds nothing.
    ASSERT_TRUE(t->addWing(kPlainWing, 0, 0));
    e.player->TurretID().set(kSkillTurret);
    e.player->WingID().set(static_cast<short>(c.wing));
    t->refreshOnEnter();
    // Levels are raised one at a time after refreshOnEnter, with no further refresh call here, so
    // the sums and rates have to follow each rise. Level 0 skips the loop.
    for (int level = 1; level <= c.level; ++level) set_turret_level(e, kSkillTurret, level);
    EXPECT_EQ(t->getSkillAddition(c.skill), c.expected);
    ASSERT_TRUE(t->getCurRateLimits());
    EXPECT_EQ(*t->getCurRateLimits(), c.rates);
  }
}

// Removing the current units directly from their maps must leave no stale bonus: the sum goes from
// 207 to the wing's 7 and then to 0.
TEST_F(TurretTest, TheCurrentUnitsBonusesFollowTheUnitThroughItsRemovalAndReturn) {
  entered e = enter_player(7850);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  e.host->set_attribute(host::attr_vip, 2);
  ASSERT_TRUE(t->addTurret(kSkillTurret, 0, 0));
  ASSERT_TRUE(t->addWing(kPlainWing, 0, 0));
  e.player->TurretID().set(kSkillTurret);
  e.player->WingID().set(static_cast<short>(kPlainWing));
  t->refreshOnEnter();
  ASSERT_TRUE(t->getCurRateLimits());
  EXPECT_EQ(*t->getCurRateLimits(), (std::set<int>{100, 200}));
  EXPECT_EQ(t->getSkillAddition(4), 207);

  ASSERT_TRUE(t->get_turret_map()->del_obj(kSkillTurret));
  // Without a current turret unit there is no rate set at all, so callers get a null pointer and
  // not an empty set.
  EXPECT_EQ(t->getCurRateLimits(), nullptr);
  EXPECT_EQ(t->getSkillAddition(4), 7);
  t->get_wing_map()->clear();
  EXPECT_EQ(t->getSkillAddition(4), 0);

  ASSERT_TRUE(t->addTurret(kSkillTurret, 0, 0));
  ASSERT_TRUE(t->addWing(kPlainWing, 0, 0));
  // TurretID and WingID are not set again; the refresh has to find the new units by the ids the
  // player already has.
  t->refreshOnEnter();
  ASSERT_TRUE(t->getCurRateLimits());
  EXPECT_EQ(*t->getCurRateLimits(), (std::set<int>{100, 200}));
  EXPECT_EQ(t->getSkillAddition(4), 207);
}

// Skill 9 adds up the row's part and that of the skill added to the unit, 3 + 2 = 5, so neither
// replaces the other.
TEST_F(TurretTest, AddedSkillsCountOnTopOfTheRowAndARowlessCurrentTurretCountsNowhere) {
  entered e = enter_player(7800);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  e.host->set_attribute(host::attr_vip, 2);
  ASSERT_TRUE(t->addTurret(kSkillTurret, 0, 0));
  t->get_turret_map()->findUnit(kSkillTurret)->skills().addSkill(51, 1);
  e.player->TurretID().set(kSkillTurret);
  t->refreshOnEnter();
  EXPECT_EQ(t->getSkillAddition(9), 3 + 2);
  EXPECT_EQ(t->getTurretAdditionLv(kPlainTurret), 0) << "not owned";

  t->setCurTurret(42, 1);
  // After a switch to an id without a row, the reported id stays the earlier one while the skill
  // sum falls to 0; the two need not agree.
  EXPECT_EQ(t->getCurTurretId(), kSkillTurret);
  EXPECT_EQ(t->getSkillAddition(9), 0);
}

}  // namespace
}  // namespace player_test
