// A stay in a mode room (arena, freedom match, chip palace) with the mode's proxy handed
// over as its system does, a shot there paid in the mode's currency, then a shot in a
// normal room at a real table: it is charged in gold through the default proxy and a
// kill's payout is paid in gold, and the mode's bullets and chips are left as the stay
// left them.
#include <boost/make_shared.hpp>

#include <functional>
#include <string>

#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/chip_palace/chip_palace_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "seating_fixture.h"
#include "sshare/db/db_names.h"

namespace seating_test {
namespace mode_stay_test {

using fish_space::fire_info;
using fish_space::FishPlayerArenaMatchProxy;
using fish_space::FishPlayerFreedomMatchProxy;
using fish_space::FishPlayerProxyBase;
using fish_space::logic_bullet;
using fish_space::logic_player;

// RoomType 4; once the player is seated the stay reads it as the mode's type (the room
// takes nobody into a match room while no match runs).
constexpr int kModeRoom = 7;
constexpr int kNormalRoom = 3;  // RoomType 4
constexpr int32_t kRate = 10;
constexpr int32_t kRoomRate = 5;
constexpr uint8_t kPower = 2;
constexpr int64_t kShotCost = kRate * kRoomRate * kPower;
constexpr int64_t kGold = 4000;
constexpr int64_t kChips = 1200;
constexpr int32_t kMatchBullets = 5;
constexpr int64_t kKillPayout = 500;
constexpr int32_t kReasonKill = 30;

// The room's RoomType for the life of the object.
class ScopedRoomType {
 public:
  ScopedRoomType(const logic_room& room, int type)
      : row_(const_cast<Fish_RoomCFGData*>(room.get_room_cfg())), saved_(row_->mRoomType) {
    row_->mRoomType = type;
  }
  ~ScopedRoomType() { row_->mRoomType = saved_; }

 private:
  Fish_RoomCFGData* row_;
  int saved_;
};

// The mode's bullets the player holds there; chips are read from the player.
using bullets_of = std::function<int32_t()>;

class ModeStayTest : public SeatingTest {
 protected:
  void SetUp() override {
    SeatingTest::SetUp();
    GlobalSysMgr* systems = GlobalSysMgr::get_instance();
    if (!systems->get_sys<ArenaMatchSys>()) systems->init();
    for (const std::string* c : {&tbl_arenaMatchPlayer, &tbl_freedomMatchPlayer, &tbl_brinemorChipPalacePlayer})
      world.clear_game(*c);
    systems->get_sys<ArenaMatchSys>()->setCurMatch(1);
  }
  void TearDown() override {
    GlobalSysMgr::get_instance()->get_sys<ArenaMatchSys>()->setCurMatch(0);
    SeatingTest::TearDown();
  }

  // A player with gold and chips, entered into the lobby.
  boost::shared_ptr<logic_player> enter(int64_t id) {
    auto h = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    h->set_attribute(host::attr_gold, kGold);
    h->set_attribute(host::attr_chip, kChips);
    h->set_attribute(host::attr_diamond, 10);
    h->set_attribute(host::attr_turret_level, 4);
    host.add_player(h);
    EXPECT_TRUE(lobby->player_enter(h)) << id;
    return player(id);
  }
  // Seated at table 1 of the room with room rate 5 and power 2.
  void seat(logic_player& p, int room) {
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(p.get_player_id()), room, 1), 1) << room;
    p.RoomRate().set(kRoomRate);
    p.BulletPower().set(static_cast<signed char>(kPower));
  }
  static fire_info shot(int32_t bullet_id) {
    fire_info f;
    f.bullet_id = bullet_id;
    f.bullet_type = logic_bullet::kOrdinary;
    f.bullet_rate = kRate;
    f.room_rate = kRoomRate;
    f.bullet_power = kPower;
    return f;
  }
};

// How the player leaves the mode room.
enum class way_out { leave, change_table, stay_ends };

TEST_F(ModeStayTest, AfterAStayInEachModeANormalRoomShotCostsGoldAndAKillPaysGold) {
  // Hands the mode's proxy to the seated player as its system does and answers the bullets
  // of the record it handed over (none for the chip palace); with `stay_ends` the record
  // counts down its stay and takes the player away.
  using hand_over_fn = std::function<bullets_of(logic_player&, bool stay_ends)>;
  const hand_over_fn arena = [](logic_player& p, bool stay_ends) -> bullets_of {
    auto record = GlobalSysMgr::get_instance()->get_sys<ArenaMatchSys>()->getPlayer(p);
    record->set_int(FishPlayerArenaMatchProxy::bulletCount, kMatchBullets);
    p.set_proxy(record);
    if (stay_ends) record->setRemainTime(1.0);
    return [record] { return record->get_int(FishPlayerArenaMatchProxy::bulletCount); };
  };
  const hand_over_fn freedom = [](logic_player& p, bool stay_ends) -> bullets_of {
    auto record = GlobalSysMgr::get_instance()->get_sys<FreedomMatchSys>()->getPlayer(p, kModeRoom);
    record->set_int(FishPlayerFreedomMatchProxy::bulletCount, kMatchBullets);
    p.set_proxy(record);
    if (stay_ends) record->setRemainTime(1.0);
    return [record] { return record->get_int(FishPlayerFreedomMatchProxy::bulletCount); };
  };
  const hand_over_fn chip_palace = [](logic_player& p, bool) -> bullets_of {
    p.set_proxy(FishPlayerProxyBase::createProxy(p.get_host_player(), FishPlayerProxyBase::kKindChipPalace, ""));
    return [] { return kMatchBullets; };
  };
  struct stay_case {
    const char* mode;
    int room_type;
    const hand_over_fn& hand_over;
    way_out out;
    // What the stay's one shot took: gold, chips, match bullets.
    int64_t stay_gold, stay_chips;
    int32_t stay_bullets;
  };
  const stay_case cases[] = {
      {"arena, left", 5, arena, way_out::leave, kShotCost, 0, 1},
      {"arena, stay ended", 5, arena, way_out::stay_ends, kShotCost, 0, 1},
      {"freedom match, table changed", 6, freedom, way_out::change_table, 0, 0, 1},
      {"freedom match, stay ended", 6, freedom, way_out::stay_ends, 0, 0, 1},
      {"chip palace, left", 2, chip_palace, way_out::leave, 0, kShotCost, 0},
      {"chip palace, table changed", 2, chip_palace, way_out::change_table, 0, kShotCost, 0},
  };
  int64_t id = 9750;
  for (const stay_case& c : cases) {
    SCOPED_TRACE(c.mode);
    const boost::shared_ptr<logic_player> p = enter(++id);
    seat(*p, kModeRoom);
    bullets_of bullets;
    {
      ScopedRoomType type(*lobby->get_room(kModeRoom), c.room_type);
      bullets = c.hand_over(*p, c.out == way_out::stay_ends);
      fire_info stay_shot = shot(1);
      p->fire(stay_shot);
      ASSERT_EQ(stay_shot.result, 1) << "the mode lets its shot fire";
      EXPECT_EQ(p->get_gold(), kGold - c.stay_gold);
      EXPECT_EQ(p->get_chip(), kChips - c.stay_chips);
      EXPECT_EQ(bullets(), kMatchBullets - c.stay_bullets);
      switch (c.out) {
        case way_out::leave: p->leave_table(false); break;
        case way_out::change_table: p->leave_table(true); break;
        case way_out::stay_ends: p->get_proxy()->update(2.0, p.get()); break;
      }
      ASSERT_FALSE(p->get_table()) << "the player left the mode room";
    }
    const int64_t gold = p->get_gold();
    const int32_t bullets_left = bullets();

    seat(*p, kNormalRoom);
    ASSERT_TRUE(p->get_proxy());
    EXPECT_EQ(p->get_proxy()->get_kind(), FishPlayerProxyBase::kKindDefault);
    EXPECT_TRUE(p->get_proxy()->can_lower_rate());
    EXPECT_EQ(p->get_mode_gold(), gold);
    fire_info normal_shot = shot(2);
    p->fire(normal_shot);
    EXPECT_EQ(normal_shot.result, 1);
    EXPECT_TRUE(p->get_turret_mgr()->findBullet(2));
    EXPECT_EQ(p->get_gold(), gold - kShotCost) << "the shot is paid in gold";
    EXPECT_TRUE(p->change_gold_via_proxy(kKillPayout, kReasonKill, false));
    EXPECT_EQ(p->get_gold(), gold - kShotCost + kKillPayout) << "the kill is paid in gold";
    EXPECT_EQ(p->get_chip(), kChips - c.stay_chips) << "the chips stay as the stay left them";
    EXPECT_EQ(bullets(), bullets_left) << "the match bullets stay as the stay left them";
    p->leave_table(false);
  }
}

}  // namespace mode_stay_test
}  // namespace seating_test
