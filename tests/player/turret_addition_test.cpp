// Turret and wing additions: a wing's rolls up to its ResetValue, the refusals (top
// level, timed units, exhausted or missing candidates) that take nothing, the wing's
// confirmation, and resets with their refund and the cannon rate they leave.
#include <functional>
#include <string>

#include "fish_protocol.pb.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "turret_fixture.h"
#include "host/host_records.h"

namespace player_test {
namespace {

using fish_space::TurretMgr;
using fish_space::TurretUnit;
using fish_space::WingUnit;

// Kind argument that makes a roll, confirmation or reset act on a wing; turrets pass a literal 1.
// The same value comes back as type() in the replies.
constexpr int32_t kWingKind = 2;

// Everything one roll reports. The fields start at 0, so a refused roll that leaves its
// out-parameters alone shows add_id 0, which the refusal test relies on.
struct roll {
  int32_t result = 0;
  int32_t add_id = 0, left = 0, item = 0, count = 0;
};

// Turns the four out-parameters of randTurretAddition into one returned value, so a test can
// compare several rolls without resetting variables between them.
roll roll_unit(TurretMgr& t, int32_t type, int32_t id) {
  roll r;
  r.result = t.randTurretAddition(type, id, r.add_id, r.left, r.item, r.count);
  return r;
}

// The last message of type T sent to the player, parsed; empty when none was.
template <class T>
boost::shared_ptr<T> last_sent(const entered& e) {
  // A default-constructed message already knows its packet id, so the id needs no separate
  // argument.
  const int32_t id = T().packet_id();
  // Walks from the newest message back. A test that expects a new reply must therefore expect
  // something different from the previous one, or an old reply would satisfy it.
  for (auto it = e.host->sent().rbegin(); it != e.host->sent().rend(); ++it) {
    if (it->packet_id != id) continue;
    auto msg = boost::make_shared<T>();
    // A body that does not parse is passed over and the search goes on to older messages with the
    // same id.
    if (msg->ParseFromString(it->body)) return msg;
  }
  return boost::shared_ptr<T>();
}

// Four rolls in a row on a wing whose mResetValue is 3. The first is paid with the level-up item
// and the next two with the roll item; the fourth is refused with 19 because no roll is left.
TEST_F(TurretTest, AWingRollsUpToItsResetValueAndPaysEachRoll) {
  entered e = enter_player(9000);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  ASSERT_TRUE(t->addWing(kAdditionWing, 0, 0));
  ASSERT_TRUE(e.player->add_item(kLevelItem, 10, 0, std::string()));
  ASSERT_TRUE(e.player->add_item(kRollItem, 10, 0, std::string()));
  struct step {
    int32_t result, left, item, count;
    int64_t level_items, roll_items;
  };
  // Rolls left run 3 - 1 = 2, then 1, then 0. The level item drops once, from 10 to 9, and the
  // roll item goes 10, 9, 8. The refused fourth row repeats the counts of the third.
  const step steps[] = {
      {1, 2, kLevelItem, 1, 9, 10},
      {1, 1, kRollItem, 1, 9, 9},
      {1, 0, kRollItem, 1, 9, 8},
      {19, 0, 0, 0, 9, 8},
  };
  for (const step& s : steps) {
    const roll r = roll_unit(*t, kWingKind, kAdditionWing);
    EXPECT_EQ(r.result, s.result);
    EXPECT_EQ(r.left, s.left);
    EXPECT_EQ(r.item, s.item);
    EXPECT_EQ(r.count, s.count);
    if (s.result == 1) {
      // Which of the wing's two skills comes up is random, so the test accepts both and then
      // checks that the wing stored the same one it reported.
      EXPECT_TRUE(r.add_id == 71 || r.add_id == 72) << r.add_id;
      EXPECT_EQ(t->get_wing_map()->findUnit(kAdditionWing)->get_int(WingUnit::RandAddID), r.add_id);
    }
    EXPECT_EQ(e.player->get_item_count(kLevelItem), s.level_items);
    EXPECT_EQ(e.player->get_item_count(kRollItem), s.roll_items);
  }
  EXPECT_EQ(t->getWingAdditionLv(kAdditionWing), 0) << "nothing changes before the confirmation";
}

// Runs each refusal on its own player and compares the level item before and after the roll. The
// result codes differ by reason, so a case also pins which check answered.
TEST_F(TurretTest, RefusedRollsTakeNothing) {
  struct refusal {
    const char* name;
    int32_t type;
    int32_t id;
    std::function<void(TurretTest&, entered&)> prepare;
    int32_t result;
    // Ten items cover the turret's cost of 2, so a refusal in the rows that keep this default
    // cannot come from a lack of items. The last row overrides it with 1.
    int32_t items = 10;
  };
  // The 100 is what makes the turret timed; the permanent units in these tests are added with 0 in
  // that place.
  const auto timed_turret = [](TurretTest&, entered& e) { ASSERT_TRUE(turrets(e)->addTurret(kSkillTurret, 100, 0)); };
  const refusal cases[] = {
      {"a turret not owned", 1, kSkillTurret, [](TurretTest&, entered&) {}, 86},
      {"a timed turret", 1, kSkillTurret, timed_turret, 86},
      {"a timed wing", kWingKind, kAdditionWing,
       [](TurretTest&, entered& e) { ASSERT_TRUE(turrets(e)->addWing(kAdditionWing, 100, 0)); }, 86},
      {"a turret at TopLevel", 1, kSkillTurret,
       [](TurretTest&, entered& e) {
         ASSERT_TRUE(turrets(e)->addTurret(kSkillTurret, 0, 0));
         // 4 is the mTopLevel the fixture gives this turret.
         set_turret_level(e, kSkillTurret, 4);
       },
       35},
      {"a wing at TopLevel without a pending roll", kWingKind, kAdditionWing,
       [](TurretTest&, entered& e) {
         ASSERT_TRUE(turrets(e)->addWing(kAdditionWing, 0, 0));
         // 2 is the wing's mTopLevel. RandTimes stays 0 here; with a roll pending, the same wing
         // may roll again, as the next test shows.
         turrets(e)->get_wing_map()->findUnit(kAdditionWing)->set_int(WingUnit::AdditionLv, 2);
       },
       35},
      {"a turret whose candidates are exhausted", 1, kSkillTurret,
       [](TurretTest&, entered& e) {
         ASSERT_TRUE(turrets(e)->addTurret(kSkillTurret, 0, 0));
         auto& skills = turrets(e)->get_turret_map()->findUnit(kSkillTurret)->skills();
         // The counts 1 and 2 equal the top values of skills 51 and 52, so neither candidate can
         // be drawn. The turret's level is still 0, which keeps the TopLevel refusal (35) out of
         // this case.
         skills.addSkill(51, 1);
         skills.addSkill(52, 2);
       },
       2},
      {"a turret candidate without a skill row", 1, kMissingSkillTurret,
       [](TurretTest&, entered& e) { ASSERT_TRUE(turrets(e)->addTurret(kMissingSkillTurret, 0, 0)); }, 2},
      {"a wing candidate without a skill row", kWingKind, kMissingSkillWing,
       [](TurretTest&, entered& e) { ASSERT_TRUE(turrets(e)->addWing(kMissingSkillWing, 0, 0)); }, 0},
      {"too few items", 1, kSkillTurret,
       [](TurretTest&, entered& e) {
         // The row grants 1 item while a roll costs 2, so the one item must still be there
         // afterwards.
         ASSERT_TRUE(turrets(e)->addTurret(kSkillTurret, 0, 0));
       },
       86, 1},
  };
  int64_t id = 9100;
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter_player(++id);
    c.prepare(*this, e);
    // A failed ASSERT inside prepare returns from the lambda alone. Without this check the case
    // would go on with a unit that was not set up.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(e.player->add_item(kLevelItem, c.items, 0, std::string()));
    const int64_t held = e.player->get_item_count(kLevelItem);
    const roll r = roll_unit(*turrets(e), c.type, c.id);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.add_id, 0);
    EXPECT_EQ(e.player->get_item_count(kLevelItem), held);
  }
}

// The counterpart of the refused wing at TopLevel: a pending roll lets the player keep rolling,
// since the level rises at the confirmation and not at the roll.
TEST_F(TurretTest, AWingWithAPendingRollAtTopLevelRollsAgain) {
  entered e = enter_player(9200);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  ASSERT_TRUE(t->addWing(kAdditionWing, 0, 0));
  // Only the roll item is granted. This is a later roll of the same round, so it is not paid with
  // the level item.
  ASSERT_TRUE(e.player->add_item(kRollItem, 10, 0, std::string()));
  const boost::shared_ptr<WingUnit> wing = t->get_wing_map()->findUnit(kAdditionWing);
  wing->set_int(WingUnit::AdditionLv, 2);
  // One roll of the three counts as used, so the roll below leaves 3 - 2 = 1.
  wing->set_int(WingUnit::RandTimes, 1);
  wing->set_int(WingUnit::RandAddID, 71);
  const roll r = roll_unit(*t, kWingKind, kAdditionWing);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.item, kRollItem);
  EXPECT_EQ(r.left, 1);
}

// Unlike a wing, a turret needs no confirmation: its level, its skills and the message to the
// player all change within the roll.
TEST_F(TurretTest, ATurretRollTakesEffectAtOnce) {
  entered e = enter_player(9250);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  ASSERT_TRUE(t->addTurret(kSkillTurret, 0, 0));
  ASSERT_TRUE(e.player->add_item(kLevelItem, 10, 0, std::string()));
  e.player->TurretID().set(kSkillTurret);
  // Makes the skill turret the current one for the manager as well. The change message checked at
  // the end is about the current turret, so this must come before the roll.
  e.player->sync_turret_to_mgr();
  // 2 matches the mVipClear of the turret's row.
  e.host->set_attribute(host::attr_vip, 2);
  const roll r = roll_unit(*t, 1, kSkillTurret);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.item, kLevelItem);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(e.player->get_item_count(kLevelItem), 8);
  EXPECT_EQ(t->getTurretAdditionLv(kSkillTurret), 1);
  // Skills 41 and 42 open the rates 100 and 200. Level 1 brings in skill 43, which raises them by
  // 100, so the total for skill 4 becomes 300.
  EXPECT_EQ(t->getSkillAddition(4), 300) << "battery level 1 reached";
  // The argument is a skill id, not a row id. Row 51 adds 2 to skill 9, where row 45 already gives
  // 3, so 5 in all; row 52 adds 1 to skill 11, which had nothing.
  EXPECT_EQ(t->getSkillAddition(r.add_id == 51 ? 9 : 11), r.add_id == 51 ? 3 + 2 : 1);
  const auto result = last_sent<fish_protocols::packetl2c_change_turret_result>(e);
  ASSERT_TRUE(result) << "the current turret's change goes to the player";
  EXPECT_EQ(result->turret_lv(), 1);
}

// Confirms first with nothing pending, then after a real roll, and last for a turret. The wing's
// level and skill list change at the confirmation, which also clears the pending roll.
TEST_F(TurretTest, ConfirmingAWingsRoll) {
  entered e = enter_player(9300);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  ASSERT_TRUE(t->addWing(kAdditionWing, 0, 0));
  ASSERT_TRUE(e.player->add_item(kLevelItem, 10, 0, std::string()));

  t->confirmTurretAddition(kWingKind, kAdditionWing);
  auto reply = last_sent<fish_protocols::packetl2c_turret_addition_confirm_result>(e);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result(), 2) << "no roll pending";
  EXPECT_FALSE(reply->has_wingdata());

  const roll r = roll_unit(*t, kWingKind, kAdditionWing);
  ASSERT_EQ(r.result, 1);
  t->confirmTurretAddition(kWingKind, kAdditionWing);
  reply = last_sent<fish_protocols::packetl2c_turret_addition_confirm_result>(e);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result(), 1);
  EXPECT_EQ(reply->id(), kAdditionWing);
  EXPECT_EQ(reply->type(), kWingKind);
  EXPECT_EQ(reply->wingdata().wingid(), kAdditionWing);
  EXPECT_EQ(reply->wingdata().additionlv(), 1);
  // The count and the id of the pending roll are both back at 0, so the next round starts with all
  // its rolls. The wing itself is checked for the same below.
  EXPECT_EQ(reply->wingdata().randtimes(), 0);
  EXPECT_EQ(reply->wingdata().randid(), 0);
  ASSERT_EQ(reply->wingdata().addtionlist_size(), 1);
  EXPECT_EQ(reply->wingdata().addtionlist(0).skillid(), r.add_id);
  EXPECT_EQ(reply->wingdata().addtionlist(0).addtimes(), 1);
  EXPECT_EQ(t->getWingAdditionLv(kAdditionWing), 1);
  const boost::shared_ptr<WingUnit> wing = t->get_wing_map()->findUnit(kAdditionWing);
  EXPECT_EQ(wing->get_int(WingUnit::RandTimes), 0);
  EXPECT_EQ(wing->get_int(WingUnit::RandAddID), 0);

  // Compares the number of messages, because last_sent would still find the wing's earlier reply.
  const std::size_t sent = e.host->sent().size();
  t->confirmTurretAddition(1, kSkillTurret);
  EXPECT_EQ(e.host->sent().size(), sent) << "a turret has nothing to confirm";
}

// Resets a turret and a wing in turn. The expected results run 2, 1, 2, 1, 86, so no two
// neighbours are equal and a reset that sent no reply would be noticed.
TEST_F(TurretTest, ResetsRefundTheLevelsEntryAndRefuseWhatHasNothingToStrip) {
  entered e = enter_player(9400);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  ASSERT_TRUE(t->addTurret(kSkillTurret, 0, 0));
  ASSERT_TRUE(t->addWing(kAdditionWing, 0, 0));
  auto reset = [&](int32_t type, int32_t id) {
    t->resetTurretAddition(type, id);
    return last_sent<fish_protocols::packetl2c_turret_addition_reset_result>(e);
  };

  auto reply = reset(1, kSkillTurret);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result(), 2) << "level 0";
  EXPECT_EQ(e.player->get_item_count(kLevelItem), 0);

  set_turret_level(e, kSkillTurret, 3);
  reply = reset(1, kSkillTurret);
  EXPECT_EQ(reply->result(), 1);
  // The refund is the entry of mResetReturnCount for the level: level 3 takes the third of {1, 2,
  // 3, 4}. The wing at level 1 below takes the first of {5, 6}.
  EXPECT_EQ(reply->returncount(), 3);
  EXPECT_EQ(e.player->get_item_count(kLevelItem), 3);
  EXPECT_EQ(t->getTurretAdditionLv(kSkillTurret), 0);
  EXPECT_TRUE(t->get_turret_map()->findUnit(kSkillTurret)->skills().get_elements().empty());

  const boost::shared_ptr<WingUnit> wing = t->get_wing_map()->findUnit(kAdditionWing);
  wing->set_int(WingUnit::AdditionLv, 1);
  // RandTimes alone marks the roll as pending; RandAddID is left at 0. Putting RandTimes back to 0
  // is enough to allow the reset.
  wing->set_int(WingUnit::RandTimes, 1);
  reply = reset(kWingKind, kAdditionWing);
  EXPECT_EQ(reply->result(), 2) << "a roll is pending";
  wing->set_int(WingUnit::RandTimes, 0);
  reply = reset(kWingKind, kAdditionWing);
  EXPECT_EQ(reply->result(), 1);
  EXPECT_EQ(reply->returncount(), 5);
  EXPECT_EQ(reply->type(), kWingKind);

  reply = reset(1, kPlainTurret);
  EXPECT_EQ(reply->result(), 86) << "not owned";
}

// The rate a reset takes away goes through the player's rate change: the largest rate
// left (or the level's open rate when none is left) is set only where the player could
// choose it, in a room of rates 10, 20, 100, 200 and 300.
TEST_F(TurretTest, AResetThatTakesTheRateAwayAsksForTheLargestLeftOrTheOpenRate) {
  constexpr int kRatesRoom = 12;
  constexpr int kSkillRoom = 13;
  auto& rooms = Fish_RoomCFG::instance()->getMapData();
  for (int id : {kRatesRoom, kSkillRoom}) {
    Fish_RoomCFGData room;
    room.mRoomID = id;
    room.mRoomType = 1;
    room.mRateList = {10, 20, 100, 200, 300};
    // The two rooms differ in this flag alone, so the different outcomes at rate 300 come from the
    // flag together with the player's level.
    room.mSkillTurret = id == kSkillRoom ? 1 : 0;
    rooms[id] = room;
  }
  // The number of rows in the level table serves as the player's highest level.
  const int top_level = static_cast<int>(Fish_TurretLevelCFG::instance()->getSize());
  struct rate_case {
    const char* name;
    int room;
    int32_t turret;
    int rate;
    int turret_level;
    int expected;
    std::size_t rate_changes;
  };
  // At addition level 1 the skill turret opens 200 and 300; the reset leaves 100 and 200, so 200
  // is the rate asked for. The battery turret has no skills of its own and opens 100 through skill
  // 43 alone, so its reset leaves nothing and the level's open rate is used. The last row's 50 was
  // not opened by the turret, so losing the addition does not touch it.
  const rate_case cases[] = {
      {"the largest rate left, the turret's own at the top level of a skill room", kSkillRoom, kSkillTurret, 300,
       top_level, 200, 1},
      {"the largest rate left is above the level's open rate: refused", kRatesRoom, kSkillTurret, 300, 1, 300, 0},
      // Level 2 opens rate 20.
      {"no rate left: the level's open rate", kRatesRoom, kBatteryTurret, 100, 2, 20, 1},
      {"a rate the turret does not open stays", kRatesRoom, kSkillTurret, 50, 1, 50, 0},
  };
  int64_t id = 9500;
  for (const rate_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter_player(++id);
    const boost::shared_ptr<TurretMgr> t = turrets(e);
    fake_table table(c.room);
    ASSERT_TRUE(e.player->enter_table(&table));
    // This is the player's level, which decides the open rate. The set_turret_level call below
    // sets something else, the turret's own addition level.
    e.host->set_attribute(host::attr_turret_level, c.turret_level);
    ASSERT_TRUE(t->addTurret(c.turret, 0, 0));
    // A reset at level 0 is refused, so the turret needs an addition to lose.
    set_turret_level(e, c.turret, 1);
    e.player->TurretID().set(static_cast<short>(c.turret));
    e.player->sync_turret_to_mgr();
    // Sets the starting rate without a broadcast, as the rows that expect no rate change show.
    // What is counted below comes from the reset.
    t->setTurretRate(c.rate);
    t->resetTurretAddition(1, c.turret);
    EXPECT_EQ(t->getTurretRate(), c.expected);
    const auto rates = table.sent_as<fish_protocols::packetl2c_bc_change_rate>();
    EXPECT_EQ(rates.size(), c.rate_changes);
    // The table is declared after the player and so is destroyed first; the player has to leave
    // its seat before that.
    e.player->leave_table(false);
  }
  // The room table is a shared instance, so the added rooms are taken out again for the tests that
  // follow.
  for (int id : {kRatesRoom, kSkillRoom}) rooms.erase(id);
}

}  // namespace
}  // namespace player_test
