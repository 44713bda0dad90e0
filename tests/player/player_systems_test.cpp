// The player's own systems: the lottery (35), statistics (5) and turret (53) shells are
// registered under their type ids, a second system of a taken id leaves the first in
// place, and the red-envelope manager counts the gold a player fires. The managers as
// objects: a player's fourteen, their document fields made by init before any document
// loads, and a pooled manager destroyed whole and its own block given back, whichever of
// its bases comes first.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>
#include <boost/make_shared.hpp>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/player/drop_rate_mgr.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"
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

TEST_F(PlayerWorldTest, ManagersDeclareTheirFieldsInInitBeforeTheDocumentLoads) {
  const boost::shared_ptr<logic_player> p = logic_player::create();  // not entered: no document read
  EXPECT_EQ(p->sys_count(), 14u);
  struct declared {
    const char* name;
    boost::shared_ptr<fish_space::player_document_fields> fresh;
    fish_space::player_document_fields* on_player;
    std::vector<std::string> fields;
  };
  const declared managers[] = {
      {"BenefitsMgr", BenefitsMgr::create(), p->get_sys<BenefitsMgr>().get(),
       {"hasReceiveAlmsCount", "recvBenefitTime", "LastRecvBenefitDateTime"}},
      {"RoomWeightMgr", RoomWeightMgr::create(), p->get_sys<RoomWeightMgr>().get(),
       {"DailyOutlay", "MediumGiftRechargedCount", "SharkGiftRechargedCount", "MythicalGiftRechargedCount",
        "SharkPlayFishNewplayerGiftCount", "SharkPlayFishNewplayerCount", "MythicalPointsNewplayerGiftCount",
        "MythicalPointsNewplayerCount", "MediumExchangeNewplayerGiftTimes", "MediumExchangeNewplayerTimes"}},
      {"RedEnvelopeMgr", RedEnvelopeMgr::create(), p->get_sys<RedEnvelopeMgr>().get(),
       {"redpacketCheck", "CurRedEnvelopeRoomIndex", "CurRedEnvelopeGeer"}},
      {"LegendaryShopMgr", LegendaryShopMgr::create(), p->get_sys<LegendaryShopMgr>().get(),
       {"LegendaryShopCheck", "shopFlushTime"}},
  };
  const auto& document = p->get_fields();
  for (const declared& m : managers) {
    SCOPED_TRACE(m.name);
    ASSERT_TRUE(m.fresh && m.on_player);
    EXPECT_EQ(m.fresh->field_count(), 0u) << "a constructed manager holds no field";
    std::vector<std::string> names;
    for (std::size_t i = 0; i < m.on_player->field_count(); ++i) {
      field_base& f = m.on_player->field(i);
      names.push_back(f.get_name());
      const bool on_document = std::any_of(document.begin(), document.end(),
                                           [&](const boost::shared_ptr<field_base>& d) { return d.get() == &f; });
      EXPECT_TRUE(on_document) << f.get_name() << " is not a field of the player's document";
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = m.fields;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

int g_destroyed = 0;
struct destruction_probe {
  ~destruction_probe() { ++g_destroyed; }
};
class sys_first_probe : public game_sys_base, public EnableObjPool<sys_first_probe> {
  GAME_SYS_TYPE(901)
  destruction_probe probe;
};
class pool_first_probe : public EnableObjPool<pool_first_probe>, public game_sys_base {
  GAME_SYS_TYPE(902)
  destruction_probe probe;
};

// Made and released as a system: the pool's deleter destroys the whole object once and
// frees the object's own block, which the next create hands out. With the system base
// first the pool's base lies inside the object, so a deleter that freed that address, or
// a default delete, would fail here.
template <class T>
void expect_released_whole(const char* name) {
  SCOPED_TRACE(name);
  g_destroyed = 0;
  boost::shared_ptr<game_sys_base> held = T::create();
  ASSERT_TRUE(held);
  using pool_deleter = void (*)(T*);
  const pool_deleter* deleter = boost::get_deleter<pool_deleter>(held);
  ASSERT_TRUE(deleter) << "the pointer carries a deleter of the object's own type";
  EXPECT_EQ(*deleter, &EnableObjPool<T>::release);
  const void* block = dynamic_cast<const void*>(held.get());
  held.reset();
  EXPECT_EQ(g_destroyed, 1) << "the whole object's destructor ran";
  const boost::shared_ptr<T> next = T::create();
  EXPECT_EQ(static_cast<const void*>(next.get()), block);
}

TEST(PooledManagers, ReleasedToTheirPoolWholeWhicheverBaseComesFirst) {
  {
    const boost::shared_ptr<sys_first_probe> probe = sys_first_probe::create();
    ASSERT_NE(static_cast<const void*>(static_cast<EnableObjPool<sys_first_probe>*>(probe.get())),
              static_cast<const void*>(probe.get()))
        << "the pool's base lies inside the object";
  }
  expect_released_whole<sys_first_probe>("system base first");
  expect_released_whole<pool_first_probe>("pool base first");

  // The managers themselves: a block released through the system base is the next one.
  for (int round = 0; round < 2; ++round) {
    boost::shared_ptr<game_sys_base> benefits = BenefitsMgr::create();
    boost::shared_ptr<game_sys_base> drop_rate = DropRateMgr::create();
    const void* benefits_block = dynamic_cast<const void*>(benefits.get());
    const void* drop_rate_block = dynamic_cast<const void*>(drop_rate.get());
    benefits.reset();
    drop_rate.reset();
    EXPECT_EQ(static_cast<const void*>(BenefitsMgr::create().get()), benefits_block);
    EXPECT_EQ(static_cast<const void*>(DropRateMgr::create().get()), drop_rate_block);
  }
}

}  // namespace
}  // namespace player_world
