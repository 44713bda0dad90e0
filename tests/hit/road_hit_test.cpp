// The scene's hit road at a real table: a certain kill from the shot to the log database,
// a sure miss's attempts and income, the abandoned-bullet pool (credits and kills), the
// locks a kill releases, the drill's explosion and the bomb settlement.
#include <boost/make_shared.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "fish_def.pb.h"
#include "fish_logic.pb.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "road_fixture.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/enable_random.h"
#include "host/host_records.h"

namespace hit_test {
namespace {

using fish_space::logic_bullet;
using module_test::number_of;

// Must stay clear of the ids that make_fish hands out, or the missing-fish cases would hit a real
// fish.
constexpr int32_t kMissingFish = 99999;

// The batch's packets other than the attribute announcements of the payments.
std::vector<host::sent_packet> without_attrs(const std::vector<host::sent_packet>& batch) {
  // The order of the remaining packets is kept, because the caller compares their ids as a list.
  std::vector<host::sent_packet> out;
  for (const host::sent_packet& p : batch) {
    if (p.packet_id != fish_protocols::e_mst_l2c_bc_change_attr) out.push_back(p);
  }
  return out;
}
std::vector<int32_t> ids_of(const std::vector<host::sent_packet>& batch) {
  std::vector<int32_t> out;
  for (const host::sent_packet& p : batch) out.push_back(p.packet_id);
  return out;
}

// Follows one bullet from the shot through payment, broadcast and a repeated report to the stored
// row. The shot costs 10 x 5 = 50, and the fish's score of 10 at that rate pays 500.
TEST_F(RoadTest, ACertainKillIsBroadcastPaidOnceAndBookedForTheFish) {
  seat_shooter(kPlainRoom);
  world.clear_log(tbl_AllFishLog);
  fish_space::fish_ptr fish = make_fish(kAlways);
  // Sends off what making the fish queued, so the batch checked later starts with the shot.
  table().flush_msgs();
  const int64_t gold = player->get_gold();
  const int32_t bullet = fire_shot();
  player->hit_fish(bullet, static_cast<int32_t>(fish->get_id()));
  EXPECT_EQ(player->get_gold(), gold - 50 + 500);

  // Earlier flushes have left batches behind, so the test counts from here and expects exactly one
  // more.
  const std::size_t batches = host.table_batches().size();
  table().flush_msgs();
  ASSERT_EQ(host.table_batches().size(), batches + 1);
  const std::vector<host::sent_packet> batch = without_attrs(host.table_batches().back().second);
  // The shot must come before the death in the same batch, as the comparison is by order.
  ASSERT_EQ(ids_of(batch), (std::vector<int32_t>{fish_protocols::e_mst_l2c_bc_manual_fire,
                                                  fish_protocols::e_mst_l2c_bc_fish_die}));
  fish_protocols::packetl2c_bc_fish_die die;
  ASSERT_TRUE(die.ParseFromString(batch[1].body));
  EXPECT_EQ(die.fish_id(), static_cast<int32_t>(fish->get_id()));
  EXPECT_EQ(die.kill_id(), kPlayerId);
  EXPECT_EQ(die.score(), 500);
  EXPECT_EQ(die.fishcfgid(), kAlways);
  EXPECT_EQ(die.fishscore(), 10);
  EXPECT_FALSE(scene().get_fish_mgr()->find_fish(fish->get_id()));

  // The bullet is spent and the fish gone by now, so the queue stays empty and gold doesn't move a
  // second time.
  player->hit_fish(bullet, static_cast<int32_t>(fish->get_id()));
  EXPECT_TRUE(table().queued().empty()) << "a second report of the bullet does nothing";
  EXPECT_TRUE(scene().get_fish_mgr()->get_fishes().empty());
  EXPECT_EQ(player->get_gold(), gold - 50 + 500);

  fish.reset();  // the dead fish reports to its room when it is let go
  player->leave_table(false);
  const std::vector<bson_doc> rows = world.log_docs(tbl_AllFishLog, bson_doc().add("fishid", kAlways));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(number_of(rows[0], "hitcount"), 1);
  EXPECT_EQ(number_of(rows[0], "deadcount"), 1);
  EXPECT_EQ(number_of(rows[0], "hitrate"), 1000000.0);
  // Income is the 50 the shot cost and outlay the 500 the kill paid, both booked once despite the
  // two reports.
  EXPECT_EQ(number_of(rows[0], "totalincome"), 50);
  EXPECT_EQ(number_of(rows[0], "totaloutlay"), 500);
}

// Power 3 gives three tries from one bullet, each leaving its own log line, and a value of 10 x 5
// x 3 = 150.
TEST_F(RoadTest, ASureMissTriesOncePerPowerAndBooksTheBulletsValue) {
  seat_shooter(kPlainRoom, 3);
  fish_space::hit_trace::set_enabled(true);
  const fish_space::fish_ptr fish = make_fish(kNever);
  // Read before the shot, since the room's total need not start at zero; the test compares the
  // difference.
  const double income = room().fs<long long>(room_field::TotalIncome).get();
  const int32_t bullet = fire_shot();
  // Cleared after the shot, so the count of three covers the hit report alone.
  world.log().clear();
  player->hit_fish(bullet, static_cast<int32_t>(fish->get_id()));
  EXPECT_EQ(count_lines("鱼ID " + std::to_string(kNever) + " 正常概率 0"), 3);
  EXPECT_TRUE(scene().get_fish_mgr()->find_fish(fish->get_id()));
  player->leave_table(false);
  const std::vector<bson_doc> rooms = world.game_docs(tbl_brinemor_room, bson_doc().add("room_id", kPlainRoom));
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(number_of(rooms[0], "TotalIncome") - income, 150);
}

// Two bullets meet a missing fish twice each: the ordinary one is credited once and then spent,
// while the drill is never marked as hit and leaves the pool alone.
TEST_F(RoadTest, OnlyASpentOrdinaryBulletOnAMissingFishFeedsTheAbandonedPool) {
  seat_shooter(kPlainRoom, 2);
  const boost::shared_ptr<fish_space::TurretMgr> turrets = player->get_turret_mgr();
  ASSERT_TRUE(turrets->updateSkillState({17, 0, false}));
  const int32_t violent = fire_shot(true);
  const auto bullet = turrets->findBullet(violent);
  ASSERT_TRUE(bullet);
  // Rate 10 x room rate 5 x power 2 is 100, and the violent shot doubles it to 200.
  EXPECT_EQ(bullet->get_value(), 200);
  // The room's pool and its counter are compared as differences, because they may hold amounts
  // from before this test; the player's own pool is compared directly.
  const int64_t room_pool = room().fs<long long>(room_field::Abandonedbullets).get();
  const int64_t room_day = room().get_counter(room_counter::Abandonedbullets);
  world.log().clear();
  for (int report = 0; report < 2; ++report) player->hit_fish(violent, kMissingFish);
  EXPECT_EQ(player->Abandonedbullets().get(), 200) << "the second report finds the bullet spent";
  EXPECT_EQ(room().fs<long long>(room_field::Abandonedbullets).get() - room_pool, 200);
  EXPECT_EQ(room().get_counter(room_counter::Abandonedbullets) - room_day, 200);
  EXPECT_EQ(count_lines("玩家废弹池增加 200\t当前 200"), 1);
  // The table document is read back only after this forced store, and must show the same 200.
  ASSERT_TRUE(table().store_game_object(true));
  const auto tables = world.game_docs(tbl_brinemor_table, bson_doc().add("room_id", kPlainRoom));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(number_of(tables[0], "Abandonedbullets"), 200);

  const auto drill = make_bullet(logic_bullet::kDrill, 50);
  // A cap far above the drill's winnings keeps it from exploding during the two reports.
  drill->set_won_cap(100000);
  for (int report = 0; report < 2; ++report) player->hit_fish(drill->get_bullet_id(), kMissingFish);
  EXPECT_EQ(player->Abandonedbullets().get(), 200) << "a drill stays live and credits nothing";
  EXPECT_FALSE(drill->is_hit());
}

// The small fish scores 5, so at bullet rate 20 its death costs 5 x 20 = 100, which is the whole
// pool. The pool must end at exactly 0, with one death broadcast and one log line.
TEST_F(RoadTest, AMissedSmallFishDiesOutOfTheAbandonedPool) {
  seat(kPlainRoom);
  player->Abandonedbullets().set(100);
  const fish_space::fish_ptr fish = make_fish(kSmall);
  table().flush_msgs();
  world.log().clear();
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 20);
  player->hit_fish(bullet->get_bullet_id(), static_cast<int32_t>(fish->get_id()));
  EXPECT_EQ(player->Abandonedbullets().get(), 0);
  EXPECT_FALSE(scene().get_fish_mgr()->find_fish(fish->get_id()));
  EXPECT_EQ(queued<fish_protocols::packetl2c_bc_fish_die>(fish_protocols::e_mst_l2c_bc_fish_die).size(), 1u);
  EXPECT_EQ(count_lines("废弹击杀鱼:" + std::to_string(kSmall)), 1);
}

// Calls the lock release directly and kills nothing, so the fish is still alive when its lock
// goes. Skill 17 is switched on first, because the release must end the skill together with the
// lock.
TEST_F(RoadTest, AKillEndsTheLocksOnTheDeadFish) {
  seat(kPlainRoom);
  const boost::shared_ptr<fish_space::TurretMgr> turrets = player->get_turret_mgr();
  ASSERT_TRUE(turrets->updateSkillState({17, 0, false}));
  const fish_space::fish_ptr fish = make_fish(kNever);
  player->lock_fish(static_cast<int32_t>(fish->get_id()));
  ASSERT_EQ(turrets->getLockFishId(), static_cast<int>(fish->get_id()));
  table().flush_msgs();
  scene().release_fish_locks(fish->get_id());
  EXPECT_EQ(turrets->getLockFishId(), 0);
  EXPECT_FALSE(turrets->isSkillActive(17));
}

// The cases share one player and run in order: the lock goes from none to the first fish, stays
// there, moves to the second and ends at 0. Reordering them changes the expected lock_after
// values.
TEST_F(RoadTest, ALockAnswersByTheSkillsAndTheFish) {
  seat(kPlainRoom);
  const boost::shared_ptr<fish_space::TurretMgr> turrets = player->get_turret_mgr();
  const fish_space::fish_ptr first = make_fish(kNever);
  const fish_space::fish_ptr second = make_fish(kNever);
  struct lock_case {
    const char* name;
    bool skill;
    int32_t fish_id;
    int32_t result;
    int32_t lock_after;
    bool to_table;
  };
  const int32_t a = static_cast<int32_t>(first->get_id()), b = static_cast<int32_t>(second->get_id());
  // A result other than 1 doesn't mean the lock stayed: 119 still moves it, and fish id 0 answers
  // 120 like a missing fish but clears it.
  const lock_case cases[] = {
      {"no skill: 119 to the player, the lock still moves", false, a, 119, a, false},
      {"a missing fish: 120, the lock stays", false, kMissingFish, 120, a, false},
      {"skill 5 on a fish: 1 to the table", true, b, 1, b, true},
      {"0 ends the lock", true, 0, 120, 0, false},
  };
  for (const lock_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.skill) { ASSERT_TRUE(turrets->updateSkillState({5, 0, false})); }
    table().flush_msgs();
    // The player's sent list keeps growing over the cases, so the count before the call tells
    // whether this one added an answer.
    const std::size_t sent = host_player->sent().size();
    player->lock_fish(c.fish_id);
    EXPECT_EQ(turrets->getLockFishId(), c.lock_after);
    const auto on_table = queued<fish_protocols::packetl2c_bc_lock_fish>(fish_protocols::e_mst_l2c_bc_lock_fish);
    fish_protocols::packetl2c_bc_lock_fish answer;
    // An answer takes one route, so each branch also checks that the other route stayed silent.
    if (c.to_table) {
      ASSERT_EQ(on_table.size(), 1u);
      answer = *on_table[0];
      EXPECT_EQ(host_player->sent().size(), sent);
    } else {
      EXPECT_TRUE(on_table.empty());
      ASSERT_EQ(host_player->sent().size(), sent + 1);
      ASSERT_TRUE(answer.ParseFromString(host_player->sent().back().body));
    }
    EXPECT_EQ(answer.result(), c.result);
    EXPECT_EQ(answer.fish_id(), c.fish_id);
    EXPECT_EQ(answer.player_id(), kPlayerId);
  }
}

// Won gold equal to the cap is enough: at_cap holds 1000 of 1000, while the other drill is far
// below 100000.
TEST_F(RoadTest, ADrillExplodesOnAnyReportOnceItsWonGoldReachesItsCap) {
  seat(kPlainRoom);
  const fish_space::fish_ptr fish = make_fish(kNever);
  const fish_space::fish_ptr other = make_fish(kNever);
  const fish_space::fish_ptr boss = make_fish(kBoss);
  const auto below = make_bullet(logic_bullet::kDrill, 10);
  below->set_won_cap(100000);
  const auto at_cap = make_bullet(logic_bullet::kDrill, 10);
  at_cap->set_won_cap(1000);
  at_cap->set_won_gold(1000);
  table().flush_msgs();
  // The boss comes first, while the drill is still unexploded; after the explosion this check
  // could not tell anything.
  player->hit_fish(at_cap->get_bullet_id(), static_cast<int32_t>(boss->get_id()));
  EXPECT_FALSE(at_cap->is_exploded()) << "a drill never hits a boss";
  player->hit_fish(below->get_bullet_id(), static_cast<int32_t>(fish->get_id()));
  EXPECT_FALSE(below->is_exploded());
  player->hit_fish(at_cap->get_bullet_id(), static_cast<int32_t>(other->get_id()));
  EXPECT_TRUE(at_cap->is_exploded()) << "killed or not";
  const auto notices =
      queued<fish_protocols::packetl2c_notify_bullet_explode>(fish_protocols::e_mst_l2c_notify_bullet_explode);
  // One notice for three reports: neither the boss nor the drill below its cap may add another.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]->bulletid(), at_cap->get_bullet_id());
  EXPECT_EQ(notices[0]->playerid(), kPlayerId);
}

TEST_F(RoadTest, ADrillExplosionPaysItsBaseShareWithTheDrillReason) {
  seat(kPlainRoom);
  // Both pools are emptied so that they play no part in the amount, whose bounds below come from
  // score and rate alone.
  player->NewPlayerDominantGoldPool().set(0);
  player->PlayerRecDominantGoldPool().set(0);
  constexpr int32_t kDrillScore = 100, kRate = 10;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    table().flush_msgs();
    // Fixed seeds make the random draws repeatable, and six of them try the bounds with different
    // draws.
    enable_random<mt19937>::get_instance()->get_engine().seed(seed);
    const auto drill = make_bullet(logic_bullet::kDrill, kRate);
    drill->set_drill_score(kDrillScore);
    drill->set_won_cap(100000);
    // The same call is made twice, before and after set_exploded, to show that the explosion mark
    // decides whether anything is settled.
    scene().hit_fishs(*player, drill->get_bullet_id(), 0, {}, 0);
    EXPECT_TRUE(table().queued().empty()) << "a drill that has not exploded settles nothing";
    drill->set_exploded();
    // Cleared just before the settlement, so the single change found afterwards is its payment.
    host_player->clear_changes();
    scene().hit_fishs(*player, drill->get_bullet_id(), 0, {}, 0);
    ASSERT_EQ(host_player->changes().size(), 1u);
    const host::host_change& paid = host_player->changes()[0];
    EXPECT_EQ(paid.operation, "change_gold");
    EXPECT_EQ(paid.reason, 107);
    // 100 x 10 = 1000, so the payment must lie from 450 to 500, both ends included.
    EXPECT_GE(paid.amount, kDrillScore * kRate * 45 / 100);
    EXPECT_LE(paid.amount, kDrillScore * kRate * 50 / 100);
    const auto explode = queued<fish_protocols::packetl2c_bc_bullet_explode>(fish_protocols::e_mst_l2c_bc_bullet_explode);
    ASSERT_EQ(explode.size(), 1u);
    EXPECT_EQ(explode[0]->score(), paid.amount);
    table().flush_msgs();
    player->get_turret_mgr()->removeBullet(drill->get_bullet_id());
  }
}

// The total is held between 0.8 and 1.2 times the bullet's cap. Fish are added in list order at
// score x rate, and one that would pass the ceiling is skipped without ending the count.
TEST_F(RoadTest, ABombSettlementPaysBetweenItsFloorAndItsCeiling) {
  seat(kPlainRoom);
  constexpr int32_t kRate = 50;
  struct bomb_case {
    const char* name;
    int64_t cap;
    std::vector<int32_t> kinds;
    int32_t total;
  };
  // In the second case the ceiling is 1320: two fish of 500 make 1000, a third would make 1500 and
  // isn't counted, and the small one adds 5 x 50 = 250 for 1250. The floors of the other two are
  // 0.8 x 1000 = 800 and 0.8 x 2000 = 1600.
  const bomb_case cases[] = {
      {"an empty list pays the floor", 1000, {}, 800},
      {"kills stop at 1.2 x cap; a later smaller fish may still be added", 1100,
       {kAlways, kAlways, kAlways, kSmall}, 1250},
      {"kills below the floor are raised to it", 2000, {kSmall}, 1600},
  };
  for (const bomb_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> ids;
    for (int32_t kind : c.kinds) ids.push_back(static_cast<int32_t>(make_fish(kind)->get_id()));
    const auto bullet = make_bullet(logic_bullet::kOrdinary, kRate);
    bullet->set_score_cap(c.cap);
    // The settlement is called with bullet id 0, so the pending bullet set here is what links it
    // to the cap and rate.
    player->set_pending_bomb_bullet(bullet->get_bullet_id());
    table().flush_msgs();
    const int64_t gold = player->get_gold();
    scene().hit_fishs(*player, 0, 0, ids, 0);
    EXPECT_EQ(player->get_gold() - gold, c.total);
    // The pending mark is used up by the settlement, so the next case has to set its own.
    EXPECT_EQ(player->get_pending_bomb_bullet(), 0);
    const auto die = queued<fish_protocols::packetl2c_bc_fishs_die>(fish_protocols::e_mst_l2c_bc_fishs_die);
    ASSERT_EQ(die.size(), 1u);
    EXPECT_EQ(die[0]->die_type(), 1);
    EXPECT_EQ(die[0]->total_score(), c.total);
    EXPECT_EQ(die[0]->base_rate(), kRate);
    // The broadcast lists all the fish passed in, including the one whose score didn't fit under
    // the ceiling.
    EXPECT_EQ(std::vector<int32_t>(die[0]->die_params().begin(), die[0]->die_params().end()), ids);
    // That uncounted fish dies as well: the ceiling limits the payment, not the kills.
    for (int32_t id : ids) EXPECT_FALSE(scene().get_fish_mgr()->find_fish(id));
    player->get_turret_mgr()->removeBullet(bullet->get_bullet_id());
  }
}

}  // namespace
}  // namespace hit_test
