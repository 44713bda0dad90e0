/*
 * Seats the fixture's player and turns one fish into the payout record of a single kill. Both kill
 * overloads end in get_drop, the one taking a kind first making a new fish. The player has to be
 * seated before, since kill pays whoever is held at that moment.
 */
#include "kill_fixture.h"

#include <string>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_room.h"
#include "services.h"

namespace kill_test {

void KillTest::SetUpTestSuite() {
  module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/kill/");
  GlobalSysMgr::get_instance()->init();
}

void KillTest::seat_at_table(int room) {
  if (!player) seat(hit_test::kPlainRoom);
  player->leave_table(false);
  ASSERT_EQ(player->get_table(), nullptr);
  // A failed ASSERT returns from this helper only: room_id keeps its old value and the calling
  // test goes on.
  ASSERT_EQ(lobby->get_room(room)->get_tables().at(1)->enter_table(*player, 0), logic_room::kResultSuccess);
  room_id = room;
}

fish_space::HitRewardEventData KillTest::kill(int32_t kind, const boost::shared_ptr<fish_space::logic_bullet>& bullet,
                                              uint8_t buff_state) {
  return kill(make_fish(kind), bullet, buff_state);
}

fish_space::HitRewardEventData KillTest::kill(const fish_space::fish_ptr& fish,
                                              const boost::shared_ptr<fish_space::logic_bullet>& bullet,
                                              uint8_t buff_state) {
  fish_space::HitRewardEventData reward;
  reward.buff_state = buff_state;
  // A null fish is skipped, so the record comes back with just buff_state set.
  if (fish) fish->get_drop(bullet, &reward, player.get(), false);
  return reward;
}

}  // namespace kill_test
