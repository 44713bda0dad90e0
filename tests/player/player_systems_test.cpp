// The player's own systems: the lottery (35), statistics (5) and turret (53) shells are
// registered under their type ids, a second system of a taken id leaves the first in
// place, and the red-envelope manager counts the gold a player fires.
#include <limits>
#include <boost/make_shared.hpp>

#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "player_world.h"

namespace player_world {
namespace {

using fish_space::logic_player;
using fish_space::TurretMgr;

constexpr int32_t kSystemsPlayer = 3101;

TEST_F(PlayerWorldTest, TheSystemShellsAreRegisteredByTheirTypeIds) {
  entered e = enter(kSystemsPlayer);
  logic_player& p = *e.player;
  struct shell {
    const char* name;
    uint16_t id;
    boost::shared_ptr<game_sys_base> sys;
  };
  const shell shells[] = {
      {"PlayerLottery", 35, p.get_sys<PlayerLottery>()},
      {"PlayerStatMgr", 5, p.get_sys<PlayerStatMgr>()},
      {"TurretMgr", 53, p.get_sys<TurretMgr>()},
  };
  for (const shell& s : shells) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.sys);
    EXPECT_EQ(s.sys->get_sys_type(), s.id);
    EXPECT_EQ(p.find_sys(s.id), s.sys);
    EXPECT_EQ(s.sys->get_player<logic_player>(), &p);
  }
  const boost::shared_ptr<game_sys_base> first = p.get_sys<PlayerLottery>();
  p.regedit_sys(PlayerLottery::create());
  EXPECT_EQ(p.get_sys<PlayerLottery>(), first) << "a taken id keeps its system";
}

TEST_F(PlayerWorldTest, TheRedEnvelopeManagerCountsFiredGoldUntilItsGear) {
  entered e = enter(kSystemsPlayer + 1);
  const boost::shared_ptr<RedEnvelopeMgr> envelopes = e.player->get_sys<RedEnvelopeMgr>();
  ASSERT_TRUE(envelopes);
  EXPECT_FALSE(envelopes->isGearReached());
  EXPECT_EQ(envelopes->getPendingAcc(), 0);
  envelopes->addPendingAcc(300);
  EXPECT_EQ(envelopes->getPendingAcc(), 300);
  envelopes->addPendingAcc(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(envelopes->getPendingAcc(), std::numeric_limits<int32_t>::min() + 299) << "wraps as signed 32-bit";
}

}  // namespace
}  // namespace player_world
