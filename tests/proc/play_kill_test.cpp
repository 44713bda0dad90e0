// The lock and hit handlers at a table with fish: the lock's answers and where they go, the
// lock ended by its fish's death, and the hit's order around the scene (a hit before its
// shot settles nothing, a hit after it settles the kill before the bullet leaves, a bomb
// fish's kill left for the multi-fish settlement).
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "play_fixture.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace play_test {
namespace play_kill_test {

using proc_test::replies;
using proc_test::request;

constexpr int32_t kKillRate = 10;
constexpr int32_t kSkillLockCard = 5;
constexpr int32_t kMissingFish = 9999;

boost::shared_ptr<fish_protocols::packetc2l_lock_fish> lock(int32_t fish_id) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_lock_fish>();
  msg->set_fish_id(fish_id);
  return msg;
}

boost::shared_ptr<fish_protocols::packetc2l_hit_fish> kill_hit(int32_t bullet_id, int32_t fish_id) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_hit_fish>();
  msg->set_bullet_id(bullet_id);
  msg->set_fish_id(fish_id);
  return msg;
}

boost::shared_ptr<fish_protocols::packetc2l_hit_fishs> hits(int32_t bullet_id, const std::vector<int32_t>& fish_ids) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_hit_fishs>();
  msg->set_bullet_id(bullet_id);
  msg->set_hit_type(1);
  for (int32_t id : fish_ids) msg->add_fish_ids(id);
  return msg;
}

void give_lock_card(fish_space::logic_player& p) {
  const int32_t now = static_cast<int32_t>(ToolHelper::get_instance()->getTime());
  ASSERT_TRUE(p.get_turret_mgr()->updateSkillState({kSkillLockCard, now + 30, false}));
}

// 1 goes to the table; 119 (no lock card) and 120 (no such fish) to the player alone. The
// lock follows a fish that is there, card or not; 0 ends it.
TEST_F(PlayTest, ALockAnswersTheTableOrThePlayerAndFollowsAFishThatIsThere) {
  struct Case {
    const char* name;
    bool card;
    bool fish_there;  // else kMissingFish, or 0 with zero
    bool zero;
    int32_t result;
    bool to_table;
  };
  const Case cases[] = {
      {"with a lock card", true, true, false, 1, true},
      {"without a lock card", false, true, false, 119, false},
      {"a fish not there", true, false, false, 120, false},
      {"0, the end of a lock", true, false, true, 120, false},
  };
  int64_t id = 1600;
  for (const Case& c : cases) {
    auto host_player = seat(++id);
    auto p = player(id);
    if (c.card) give_lock_card(*p);
    const int32_t earlier = make_fish(kNeverKilled);
    p->get_turret_mgr()->setLockFishId(earlier);
    const int32_t target = c.fish_there ? make_fish(kNeverKilled) : (c.zero ? 0 : kMissingFish);
    table(kPlayRoom, 1).flush_msgs();
    host.clear_records();

    EXPECT_TRUE(request(host_player, lock(target))) << c.name;
    const auto told = queued<fish_protocols::packetl2c_bc_lock_fish>(kPlayRoom);
    const auto own = replies<fish_protocols::packetl2c_bc_lock_fish>(*host_player);
    ASSERT_EQ(told.size() + own.size(), 1u) << c.name;
    const fish_protocols::packetl2c_bc_lock_fish& answer = c.to_table ? told.at(0) : own.at(0);
    EXPECT_EQ(told.size(), c.to_table ? 1u : 0u) << c.name;
    EXPECT_EQ(answer.result(), c.result) << c.name;
    EXPECT_EQ(answer.fish_id(), target) << c.name;
    EXPECT_EQ(answer.player_id(), id) << c.name;
    const int32_t locked = c.fish_there ? target : (c.zero ? 0 : earlier);
    EXPECT_EQ(p->get_turret_mgr()->getLockFishId(), locked) << c.name;
    p->leave_table(false);
  }
}

// A lock taken without a card (119) still ends when its fish dies: the kill releases it.
TEST_F(PlayTest, ALockWithoutACardEndsWhenItsFishIsKilled) {
  auto host_player = seat(1001);
  const auto turrets = player(1001)->get_turret_mgr();
  const int32_t fish = make_fish(kCertainKill);
  ASSERT_TRUE(request(host_player, lock(fish)));
  ASSERT_EQ(turrets->getLockFishId(), fish);
  ASSERT_TRUE(request(host_player, shot(5)));
  mark_sent(*host_player);
  EXPECT_TRUE(request(host_player, kill_hit(5, fish)));
  EXPECT_FALSE(fish_alive(fish));
  EXPECT_EQ(turrets->getLockFishId(), 0);
  const auto own = replies<fish_protocols::packetl2c_bc_lock_fish>(*host_player);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own.back().fish_id(), 0) << "the end of the lock";
}

// A kill still in the table's queue when the killer leaves reaches the killer, whether it
// moves to another table, leaves with a neighbour staying or is the last to leave.
TEST_F(PlayTest, AKillQueuedWhenTheKillerLeavesReachesTheKiller) {
  struct Case {
    const char* name;
    bool neighbour;
    bool change_table;
  };
  const Case cases[] = {
      {"changes table", true, true},
      {"leaves, a neighbour stays", true, false},
      {"the last to leave", false, false},
  };
  auto* cfg = const_cast<Fish_RoomCFGData*>(Fish_RoomCFG::instance()->getData(kPlayRoom));
  ASSERT_NE(cfg, nullptr);
  const bool kept = cfg->mChangeTable;
  cfg->mChangeTable = true;
  int64_t id = 1700;
  for (const Case& c : cases) {
    const int64_t killer_id = ++id;
    auto killer = seat(killer_id);
    boost::shared_ptr<host::host_player> neighbour = c.neighbour ? seat(++id) : nullptr;
    const int32_t fish = make_fish(kCertainKill);
    ASSERT_TRUE(request(killer, shot(5))) << c.name;
    ASSERT_TRUE(request(killer, kill_hit(5, fish))) << c.name;
    ASSERT_EQ(queued<fish_protocols::packetl2c_bc_fish_die>(kPlayRoom).size(), 1u) << c.name;
    const std::size_t before = replies<fish_protocols::packetl2c_bc_fish_die>(*killer).size();

    if (c.change_table) {
      EXPECT_TRUE(request(killer, boost::make_shared<fish_protocols::packetc2l_change_table>())) << c.name;
      ASSERT_EQ(seats(table(kPlayRoom, 2))[0], killer_id) << c.name;
    } else {
      EXPECT_TRUE(request(killer, boost::make_shared<fish_protocols::packetc2l_leave_table>())) << c.name;
    }
    const auto died = replies<fish_protocols::packetl2c_bc_fish_die>(*killer);
    ASSERT_EQ(died.size(), before + 1) << c.name;
    EXPECT_EQ(died.back().fish_id(), fish) << c.name;
    EXPECT_EQ(died.back().kill_id(), killer_id) << c.name;
    if (neighbour) {
      EXPECT_EQ(replies<fish_protocols::packetl2c_bc_fish_die>(*neighbour).size(), 1u) << c.name << ": once";
      tick(0.05);
      EXPECT_EQ(replies<fish_protocols::packetl2c_bc_fish_die>(*neighbour).size(), 1u) << c.name << ": once";
      player(id)->leave_table(false);
    }
    player(killer_id)->leave_table(false);
  }
  cfg->mChangeTable = kept;
}

// The scene decides a hit while the bullet is live, so the kill of a certain fish shows the
// order; the handler then removes the bullet and accounts the shot once.
TEST_F(PlayTest, AHitIsSettledOnlyAfterItsShotAndBeforeItsBulletLeaves) {
  auto host_player = seat(1001);
  auto p = player(1001);
  counting_proxy& shots = count_shots(1001);
  const auto turrets = p->get_turret_mgr();
  const int32_t fish = make_fish(kCertainKill);

  ASSERT_TRUE(request(host_player, shot(4)));
  EXPECT_TRUE(request(host_player, kill_hit(5, fish))) << "bullet 5 is not fired yet";
  EXPECT_TRUE(fish_alive(fish));
  EXPECT_TRUE(turrets->findBullet(4));
  EXPECT_EQ(shots.used, 0);
  EXPECT_TRUE(queued<fish_protocols::packetl2c_bc_fish_die>(kPlayRoom).empty());
  EXPECT_EQ(p->get_gold(), 10000 - kKillRate);

  ASSERT_TRUE(request(host_player, shot(5)));
  EXPECT_TRUE(request(host_player, kill_hit(5, fish)));
  const auto died = queued<fish_protocols::packetl2c_bc_fish_die>(kPlayRoom);
  ASSERT_EQ(died.size(), 1u);
  EXPECT_EQ(died[0].fish_id(), fish);
  EXPECT_EQ(died[0].kill_id(), 1001);
  EXPECT_EQ(died[0].score(), kFishScore * kKillRate);
  EXPECT_FALSE(fish_alive(fish));
  EXPECT_FALSE(turrets->findBullet(5));
  EXPECT_EQ(shots.used, 1);
  EXPECT_TRUE(turrets->findBullet(4));
  EXPECT_EQ(p->get_gold(), 10000 - 2 * kKillRate + kFishScore * kKillRate);

  // The same bullet again, and a fresh bullet on a fish that survives: nothing more is
  // paid, and the survivor's bullet is spent and accounted.
  const int32_t survivor = make_fish(kNeverKilled);
  EXPECT_TRUE(request(host_player, kill_hit(5, survivor)));
  EXPECT_EQ(shots.used, 1);
  ASSERT_TRUE(request(host_player, shot(6)));
  EXPECT_TRUE(request(host_player, kill_hit(6, survivor)));
  EXPECT_TRUE(fish_alive(survivor));
  EXPECT_FALSE(turrets->findBullet(6));
  EXPECT_EQ(shots.used, 2);
  EXPECT_EQ(queued<fish_protocols::packetl2c_bc_fish_die>(kPlayRoom).size(), 1u);
  EXPECT_EQ(p->get_gold(), 10000 - 3 * kKillRate + kFishScore * kKillRate);
}

// A bullet that killed a bomb fish stays, capped, for the multi-fish hit of id 0, which
// kills the fish it names, pays the settlement and then spends the bullet.
TEST_F(PlayTest, ABombFishKillIsSettledByTheMultiFishHitOfItsBullet) {
  auto host_player = seat(1001);
  auto p = player(1001);
  counting_proxy& shots = count_shots(1001);
  const auto turrets = p->get_turret_mgr();
  const int32_t bomb = make_fish(kBombFish);
  const std::vector<int32_t> caught = {make_fish(kNeverKilled), make_fish(kCertainKill)};

  ASSERT_TRUE(request(host_player, shot(5)));
  EXPECT_TRUE(request(host_player, kill_hit(5, bomb)));
  EXPECT_FALSE(fish_alive(bomb));
  ASSERT_TRUE(turrets->findBullet(5)) << "the capped bullet waits for its settlement";
  EXPECT_EQ(turrets->findBullet(5)->get_score_cap(), kFishScore * kKillRate);
  EXPECT_EQ(shots.used, 0);
  const int64_t before = p->get_gold();

  EXPECT_TRUE(request(host_player, hits(0, caught)));
  const auto settled = queued<fish_protocols::packetl2c_bc_fishs_die>(kPlayRoom);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(std::vector<int32_t>(settled[0].die_params().begin(), settled[0].die_params().end()), caught);
  EXPECT_EQ(settled[0].player_id(), 1001);
  EXPECT_GT(settled[0].total_score(), 0);
  EXPECT_EQ(p->get_gold() - before, settled[0].total_score());
  for (int32_t fish : caught) EXPECT_FALSE(fish_alive(fish)) << fish;
  EXPECT_FALSE(turrets->findBullet(5));
  EXPECT_EQ(p->get_pending_bomb_bullet(), 0);
  EXPECT_EQ(shots.used, 1);

  // The settlement is over: neither id 0 again nor the bullet's own id settles (or pays)
  // it a second time.
  const int32_t another = make_fish(kCertainKill);
  const int64_t paid = p->get_gold();
  for (int32_t id : {0, 5}) {
    EXPECT_TRUE(request(host_player, hits(id, {another}))) << id;
    EXPECT_TRUE(fish_alive(another)) << id;
    EXPECT_EQ(queued<fish_protocols::packetl2c_bc_fishs_die>(kPlayRoom).size(), 1u) << id;
    EXPECT_EQ(p->get_gold(), paid) << id;
  }
}

}  // namespace play_kill_test
}  // namespace play_test
