// Bullets in flight and skill states: one bullet per live id, the fire check, a drill's
// explosion and settlement in the heartbeat, the settlement of a leaving player's
// bullets, and skill states that end by time or never.
#include <string>

#include "fish_logic.pb.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/play/fire_info.h"
#include "sshare/frame/tool_helper.h"
#include "turret_fixture.h"

namespace player_test {
namespace {

using fish_space::fire_info;
using fish_space::logic_bullet;
using fish_space::skill_state_info;
using fish_space::TurretMgr;

// The game's own clock, which set_clock moves. The ends of skill states are measured against it.
time_t bullet_now() { return ToolHelper::get_instance()->getTime(); }

// A second create with a live id returns an empty pointer and leaves the first bullet as it was,
// which its rate of 10, not 20, shows. Removing an unknown id does nothing.
TEST_F(TurretTest, ALiveBulletIdIsNeverCreatedTwice) {
  entered e = enter_player(8000);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  EXPECT_TRUE(t->isBulletEmpty());
  const boost::shared_ptr<logic_bullet> first = t->createBullet(7, logic_bullet::kOrdinary, 10);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_owner_id(), 8000);
  EXPECT_FALSE(t->createBullet(7, logic_bullet::kOrdinary, 20));
  EXPECT_EQ(t->findBullet(7), first);
  EXPECT_EQ(t->findBullet(7)->get_rate(), 10);
  EXPECT_FALSE(t->findBullet(8));
  t->removeBullet(8);
  t->removeBullet(7);
  EXPECT_TRUE(t->isBulletEmpty());
  EXPECT_TRUE(t->createBullet(7, logic_bullet::kOrdinary, 20)) << "a removed id is free again";
}

// Every value a bullet shows, for comparing two bullets field by field.
std::string shown(const logic_bullet& b) {
  // Joins the values with their names into one string, so a single comparison covers the whole
  // bullet and a mismatch names the field. A field added to the bullet has to be added here too,
  // or the reuse tests will not see it.
  return std::to_string(b.get_bullet_id()) + " owner " + std::to_string(b.get_owner_id()) + " rate " +
         std::to_string(b.get_rate()) + " type " + std::to_string(b.get_bullet_type()) + " life " +
         std::to_string(b.get_life()) + " hit " + std::to_string(b.is_hit()) + " exploded " +
         std::to_string(b.is_exploded()) + " item " + std::to_string(b.get_ref_item_id()) + " violent " +
         std::to_string(b.is_violent()) + " power " + std::to_string(b.get_power()) + " won " +
         std::to_string(b.get_won_gold()) + " cap " + std::to_string(b.get_won_cap()) + " drill " +
         std::to_string(b.get_drill_score()) + " bomb " + std::to_string(b.get_bomb_total()) + " score cap " +
         std::to_string(b.get_score_cap()) + " buff " + std::to_string(b.get_buff_state()) + " value " +
         std::to_string(b.get_value());
}

// Every field away from a fresh bullet's value.
void spend(logic_bullet& b) {
  // The id, owner, rate and type are not touched here because they come from init. The tests vary
  // id, rate and type between one shot and the next instead.
  b.set_hit();
  b.set_exploded();
  b.update_life(1.5);
  b.set_ref_item_id(525);
  b.set_violent(true);
  b.set_power(3);
  b.add_won_gold(40);
  b.set_won_cap(900);
  b.set_drill_score(70);
  (void)b.add_bomb_total(60);
  b.set_score_cap(800);
  b.set_buff_state(2);
}

// A removed bullet object is taken over by the next createBullet. These cases prove that nothing
// of the earlier shot shows through, and the last part proves that an object someone still holds
// is left alone.
TEST_F(TurretTest, ASpentBulletServesALaterShotAsANewOneUnlessItIsStillHeld) {
  entered e = enter_player(8050);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  struct renew_case {
    const char* name;
    int32_t type;
    bool by_heartbeat;
  };
  const renew_case cases[] = {
      {"an ordinary bullet, removed", logic_bullet::kOrdinary, false},
      {"a drill, removed", logic_bullet::kDrill, false},
      {"an ordinary bullet whose life ran out", logic_bullet::kOrdinary, true},
  };
  // The third case ends its bullet through the heartbeat, and bullets age only while the player
  // sits at a table with a scene.
  fake_table table(1);
  ASSERT_TRUE(e.player->enter_table(&table));
  int32_t id = 10;
  for (const renew_case& c : cases) {
    SCOPED_TRACE(c.name);
    // A raw pointer kept just for comparing addresses. A shared pointer here would count as a
    // holder and prevent the reuse being tested.
    const logic_bullet* spent = nullptr;
    {
      // The inner block ends any share that first may hold before the bullet is removed.
      const boost::shared_ptr<logic_bullet>& first = t->createBullet(++id, logic_bullet::kOrdinary, 10);
      ASSERT_TRUE(first);
      spend(*first);
      spent = first.get();
    }
    if (c.by_heartbeat) {
      // The 7.0 comes on top of the 1.5 that spend() passed to update_life; together they are
      // expected to end this bullet, which spend() also marked as exploded.
      e.player->heartbeat_all_sys(7.0);
    } else {
      t->removeBullet(id);
    }
    ASSERT_TRUE(t->isBulletEmpty());
    // The new shot has another id and a rate of 30 instead of 10, and in the second case another
    // type, so a value left over from the first shot would show.
    const boost::shared_ptr<logic_bullet> next = t->createBullet(++id, c.type, 30);
    ASSERT_TRUE(next);
    EXPECT_EQ(next.get(), spent) << "the spent bullet is taken over";
    logic_bullet fresh;
    // The reference is a bullet that was never used, set up with the same id, owner, rate and
    // type.
    fresh.init(id, 8050, 30, c.type);
    EXPECT_EQ(shown(*next), shown(fresh));
    EXPECT_EQ(t->findBullet(id), next);
    t->removeBullet(id);
  }

  // A share held elsewhere (a hit in progress) keeps its bullet as it was.
  const boost::shared_ptr<logic_bullet> held = t->createBullet(50, logic_bullet::kOrdinary, 10);
  ASSERT_TRUE(held);
  spend(*held);
  const std::string before = shown(*held);
  // Removal takes the bullet out of the manager at once, even though the test still holds it.
  t->removeBullet(50);
  EXPECT_FALSE(t->findBullet(50));
  const boost::shared_ptr<logic_bullet> other = t->createBullet(51, logic_bullet::kOrdinary, 20);
  ASSERT_TRUE(other);
  // The held object must not be handed out again: the new shot would overwrite the values that the
  // holder is still working with.
  EXPECT_NE(other.get(), held.get());
  EXPECT_EQ(shown(*held), before);
  logic_bullet fresh;
  fresh.init(51, 8050, 20, logic_bullet::kOrdinary);
  EXPECT_EQ(shown(*other), shown(fresh));
  e.player->leave_table(false);
}

// Fills, checks, empties and refills the manager three times, so that reuse is tested with many
// objects waiting at once and not just with one.
TEST_F(TurretTest, ManyBulletsInFlightAreKeptApartAndEachSpentOneIsNew) {
  entered e = enter_player(8060);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (int32_t id = 1; id <= 20; ++id) {
      // The rate is id + round, for example 5 + 2 = 7 for bullet 5 in the last round, so it tells
      // apart both the bullets of one round and the same id in different rounds.
      const boost::shared_ptr<logic_bullet>& b = t->createBullet(id, logic_bullet::kOrdinary, id + round);
      ASSERT_TRUE(b);
      spend(*b);
    }
    for (int32_t id = 1; id <= 20; ++id) {
      const boost::shared_ptr<logic_bullet>& b = t->findBullet(id);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->get_bullet_id(), id);
      EXPECT_EQ(b->get_rate(), id + round);
      // Compares each pair of live bullets once. Two ids sharing one object would mean that a
      // spent bullet had been handed out twice.
      for (int32_t other = id + 1; other <= 20; ++other) EXPECT_NE(b.get(), t->findBullet(other).get());
    }
    // Removes in the reverse order of creation, so the objects come back in a different order from
    // the one in which they went out.
    for (int32_t id = 20; id >= 1; --id) t->removeBullet(id);
    EXPECT_TRUE(t->isBulletEmpty());
    for (int32_t id = 1; id <= 20; ++id) {
      // Same ids, but now warheads at rate 5. They follow 20 spent ordinary bullets, so a field
      // that was not renewed would differ from the fresh one.
      const boost::shared_ptr<logic_bullet> b = t->createBullet(id, logic_bullet::kWarhead, 5);
      logic_bullet fresh;
      fresh.init(id, 8060, 5, logic_bullet::kWarhead);
      EXPECT_EQ(shown(*b), shown(fresh));
    }
    // Leaves the manager empty, since the next round creates ids 1 to 20 again and a live id would
    // be refused.
    for (int32_t id = 1; id <= 20; ++id) t->removeBullet(id);
  }
}

TEST_F(TurretTest, TheFireCheckComparesRoomRatePowerAsBytesAndType) {
  entered e = enter_player(8100);
  fake_table table(1);
  ASSERT_TRUE(e.player->enter_table(&table));
  struct fire_case {
    const char* name;
    int player_power;
    int32_t room_rate;
    uint8_t power;
    int32_t type;
    bool ok;
  };
  // Each refused row differs from the first row in one field, so it shows which comparison turned
  // the shot down.
  const fire_case cases[] = {
      {"ordinary", 2, 5, 2, 1, true},
      {"warhead", 2, 5, 2, 10, true},
      {"execute", 2, 5, 2, 20, true},
      {"drill", 2, 5, 2, 30, true},
      {"type 2", 2, 5, 2, 2, false},
      {"room rate differs", 2, 4, 2, 1, false},
      {"power differs", 2, 5, 3, 1, false},
      {"a power stored as a negative byte matches its unsigned value", -1, 5, 255, 1, true},
  };
  e.player->RoomRate().set(5);
  for (const fire_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The player's power is stored as a signed byte while the shot carries an unsigned one. -1 and
    // 255 have the same bits; compared as plain integers they would differ and the last row would
    // fail.
    e.player->BulletPower().set(static_cast<signed char>(c.player_power));
    fire_info fire;
    fire.room_rate = c.room_rate;
    fire.bullet_power = c.power;
    fire.bullet_type = c.type;
    EXPECT_EQ(turrets(e)->checkFireParams(fire), c.ok);
  }
}

// Steps the heartbeat across the two stages of a drill: the explosion when its life ends, then the
// settlement, which pays the gold and removes the bullet.
TEST_F(TurretTest, ADrillExplodesOnceWhenItsLifeEndsAndIsSettledEightSecondsLater) {
  entered e = enter_player(8200);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  fake_table table(1);
  ASSERT_TRUE(e.player->enter_table(&table));
  // The fish id is read from the drop scratch when the drill is settled; it comes back in
  // drill_outlays below.
  e.player->get_drop_scratch().fish_id = 77;
  const boost::shared_ptr<logic_bullet> drill = t->createBullet(9, logic_bullet::kDrill, 10);
  ASSERT_TRUE(drill);
  drill->set_drill_score(1000);
  const int64_t gold_before = gold(e);

  // Stops half a second short of the drill's life. The next 1.0 carries it past the end, and the
  // 4.0 after that must not announce a second explosion.
  e.player->heartbeat_all_sys(kDrillLife - 0.5);
  EXPECT_TRUE(table.sent_as<fish_protocols::packetl2c_notify_bullet_explode>().empty());
  e.player->heartbeat_all_sys(1.0);
  e.player->heartbeat_all_sys(4.0);
  const auto explosions = table.sent_as<fish_protocols::packetl2c_notify_bullet_explode>();
  ASSERT_EQ(explosions.size(), 1u);
  EXPECT_EQ(explosions[0]->playerid(), 8200);
  EXPECT_EQ(explosions[0]->bulletid(), 9);
  EXPECT_EQ(gold(e), gold_before) << "nothing paid before the 8 s";
  EXPECT_TRUE(t->findBullet(9));

  // 4.0 + 4.1 = 8.1 seconds since the heartbeat that exploded the drill, just past the 8.
  e.player->heartbeat_all_sys(4.1);
  const int64_t won = gold(e) - gold_before;
  // 1000 x 0.01 x 10 = 100 gold for each step of the random factor, so these bounds stand for
  // factors from 45 to 50.
  EXPECT_GE(won, 4500);
  EXPECT_LE(won, 5000);
  EXPECT_EQ(won % 100, 0) << "score 1000 x 0.01 x rate 10 x a whole factor";
  EXPECT_EQ(e.player->get_gold(), 5000 + won);
  const auto settled = table.sent_as<fish_protocols::packetl2c_bc_bullet_explode>();
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0]->score(), won);
  EXPECT_EQ(settled[0]->bulletid(), 9);
  EXPECT_EQ(settled[0]->playerid(), 8200);
  ASSERT_EQ(table.drill_outlays.size(), 1u);
  EXPECT_EQ(table.drill_outlays[0].fish_id, 77);
  EXPECT_EQ(table.drill_outlays[0].gold, won);
  EXPECT_TRUE(t->isBulletEmpty());
  // The settlement has its own message, so the count of explosion notices is still 1.
  EXPECT_EQ(table.sent_as<fish_protocols::packetl2c_notify_bullet_explode>().size(), 1u);
}

// Both heartbeats last 11 seconds, more than the bullet's 10. Surviving the first one shows that
// time without a scene is not counted at all.
TEST_F(TurretTest, BulletsAgeOnlyAtATableWithAScene) {
  entered e = enter_player(8250);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  fake_table table(1);
  table.scene = false;
  ASSERT_TRUE(e.player->enter_table(&table));
  ASSERT_TRUE(t->createBullet(3, logic_bullet::kOrdinary, 10));
  e.player->heartbeat_all_sys(11.0);
  EXPECT_TRUE(t->findBullet(3));
  table.scene = true;
  e.player->heartbeat_all_sys(11.0);
  EXPECT_FALSE(t->findBullet(3)) << "its 10 s ran out";
}

// An ordinary bullet still in flight is worth rate x power, doubled when violent. Leaving reports
// that value to the table and adds it to one of two player totals, chosen by the room's type.
TEST_F(TurretTest, LeavingSettlesBulletsInFlightIntoTheAbandonedPools) {
  struct leave_case {
    const char* name;
    int room;
    bool violent;
    int64_t value;
    bool chip_pool;
  };
  // With rate 10 and power 2 the value is 20, or 40 when violent. The chip room has RoomType 2 and
  // uses the chip total; the other total must stay 0.
  const leave_case cases[] = {
      {"ordinary", 1, false, 20, false},
      {"violent", 1, true, 40, false},
      {"RoomType 2", kChipRoom, false, 20, true},
      {"RoomType 2, violent", kChipRoom, true, 40, true},
  };
  int64_t id = 8300;
  for (const leave_case& c : cases) {
    SCOPED_TRACE(c.name);
    entered e = enter_player(++id);
    const boost::shared_ptr<TurretMgr> t = turrets(e);
    fake_table table(c.room);
    ASSERT_TRUE(e.player->enter_table(&table));
    const boost::shared_ptr<logic_bullet> bullet = t->createBullet(4, logic_bullet::kOrdinary, 10);
    bullet->set_power(2);
    bullet->set_violent(c.violent);
    // An end of 0 does not run out by time, so if the state is gone afterwards, leaving has
    // removed it.
    ASSERT_TRUE(t->updateSkillState({17, 0, false}));
    // Called directly, so that the totals are read before the full leave_table below runs.
    t->onLeaveTable();
    EXPECT_TRUE(t->isBulletEmpty());
    EXPECT_EQ(table.abandoned, (std::vector<int64_t>{c.value}));
    EXPECT_EQ(e.player->Abandonedbullets().get(), c.chip_pool ? 0 : c.value);
    EXPECT_EQ(e.player->AbandonedChipBullets().get(), c.chip_pool ? c.value : 0);
    EXPECT_FALSE(t->isSkillActive(17)) << "the lock skills end with the seat";
    e.player->leave_table(false);
  }
}

// A drill is not abandoned like an ordinary bullet: leaving settles it at once, without the
// explosion or the 8 seconds, and with the same range of 45 to 50 times 100 gold.
TEST_F(TurretTest, ALeavingPlayersDrillIsPaidOut) {
  entered e = enter_player(8400);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  fake_table table(1);
  ASSERT_TRUE(e.player->enter_table(&table));
  const boost::shared_ptr<logic_bullet> drill = t->createBullet(9, logic_bullet::kDrill, 10);
  drill->set_drill_score(1000);
  const int64_t gold_before = gold(e);
  t->onLeaveTable();
  const int64_t won = gold(e) - gold_before;
  EXPECT_GE(won, 4500);
  EXPECT_LE(won, 5000);
  ASSERT_EQ(table.sent_as<fish_protocols::packetl2c_bc_bullet_explode>().size(), 1u);
  EXPECT_TRUE(table.abandoned.empty());
  EXPECT_TRUE(t->isBulletEmpty());
}

// Uses the three kinds of end: 0 for a state without one, a time on the game clock, and -1 to
// remove the state.
TEST_F(TurretTest, SkillStatesEndByTimeOrNeverAndAreAnnounced) {
  entered e = enter_player(8500);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  EXPECT_FALSE(t->updateSkillState({5, 0, false})) << "no table";
  fake_table table(1);
  ASSERT_TRUE(e.player->enter_table(&table));
  const int32_t at = static_cast<int32_t>(bullet_now());
  EXPECT_TRUE(t->updateSkillState({5, 0, false}));
  // Ends at the present second, so the next heartbeat already finds it due.
  EXPECT_TRUE(t->updateSkillState({17, at, false}));
  EXPECT_TRUE(t->updateSkillState({11, at + 30, false}));
  EXPECT_TRUE(t->updateSkillState({11, at + 60, false})) << "updated";
  // The second update replaces the end instead of adding to it: 60 seconds remain, not 90.
  EXPECT_EQ(t->getSkillRemainTime(11, at), 60);
  // 30 seconds past the end still gives 0, not -30.
  EXPECT_EQ(t->getSkillRemainTime(11, at + 90), 0);
  EXPECT_EQ(t->getSkillRemainTime(3, at), 0);
  EXPECT_FALSE(t->updateSkillState({3, -1, true})) << "removing a state that is not active";
  // Drops the notices sent by the updates above, so that the count below covers the heartbeat
  // alone.
  table.skill_notices.clear();

  e.player->heartbeat_all_sys(0.1);
  EXPECT_TRUE(t->isSkillActive(5));
  EXPECT_FALSE(t->isSkillActive(17));
  EXPECT_TRUE(t->isSkillActive(11));
  ASSERT_EQ(table.skill_notices.size(), 1u);
  EXPECT_EQ(table.skill_notices[0].skill_id, 17);
  EXPECT_TRUE(table.skill_notices[0].stop);

  // Moves the clock well past at + 60. The heartbeat still passes only 0.1, so state 11 ends by
  // the clock and not by summed heartbeats.
  set_clock(bullet_now() + 1000);
  e.player->heartbeat_all_sys(0.1);
  EXPECT_TRUE(t->isSkillActive(5)) << "an end of 0 never comes";
  EXPECT_FALSE(t->isSkillActive(11));
  // A removal returns false even when the state was active, so success has to be read from
  // isSkillActive.
  EXPECT_FALSE(t->updateSkillState({5, -1, true}));
  EXPECT_FALSE(t->isSkillActive(5));
}

}  // namespace
}  // namespace player_test
