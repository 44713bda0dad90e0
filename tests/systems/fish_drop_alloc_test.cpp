// What the fish drops' handler costs the kill of a fish without a drop rule: nothing added
// to the kill's drop map and no allocation, counted by this program's operator new against
// the same kill event without the handler.
#include "counting_new.h"

#include <cstdint>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/fish_drop/fish_drop_sys.h"
#include "kill_fixture.h"

namespace fish_drop_alloc_test {
namespace {

using fish_space::logic_bullet;

class FishDropAllocTest : public kill_test::KillTest {};

TEST_F(FishDropAllocTest, AKillOfAFishWithoutARuleAddsNothingAndAllocatesNothing) {
  struct kill_case {
    const char* name;
    int32_t kind;
    int32_t rate;
  };
  const kill_case cases[] = {
      {"a plain fish at a golden rate", kill_test::kPlain, fish_drop::kGoldenMinRate},
      {"a golden fish below the golden rate", kill_test::kGolden, fish_drop::kGoldenMinRate - 1},
  };
  seat(hit_test::kPlainRoom);
  for (const kill_case& c : cases) {
    SCOPED_TRACE(c.name);
    const fish_space::fish_ptr fish = make_fish(c.kind);
    const auto bullet = make_bullet(logic_bullet::kOrdinary, c.rate);
    ASSERT_TRUE(fish && bullet);
    fish_space::HitRewardEventData reward;
    fish_space::drop_map drops;
    play::fish_killed kill{nullptr, *player, *fish, *bullet, reward, drops};
    play::fire(kill);  // first uses behind the event's other subscribers
    std::size_t before = g_allocations;
    play::fire(kill);
    const std::size_t without = g_allocations - before;

    FishDropSys handler;
    handler.init();
    before = g_allocations;
    play::fire(kill);
    EXPECT_EQ(g_allocations - before, without) << "allocations of the handler";
    EXPECT_TRUE(drops.empty());
  }
}

}  // namespace
}  // namespace fish_drop_alloc_test
