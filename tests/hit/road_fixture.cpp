/*
 * Puts made-up fish kinds into the shared config maps and takes them out again, and drives a
 * seated player's shots for the hit tests. The maps outlive a test, so added ids are remembered
 * until TearDown erases their rows. A shot needs a seated player, and flushing after seating
 * leaves the queue holding just what the test causes.
 */
#include "road_fixture.h"

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/torpedo/torpedo_sys.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"

namespace hit_test {

void RoadTest::SetUpTestSuite() {
  HitTest::SetUpTestSuite();
  // The systems outlive a suite, so init is skipped when an earlier suite has already run it.
  if (!GlobalSysMgr::get_instance()->get_sys<TorpedoSys>()) GlobalSysMgr::get_instance()->init();
}

void RoadTest::TearDown() {
  HitTest::TearDown();
  // Erased after the base TearDown, so the rows are still there while it runs.
  for (int32_t id : added_kinds_) {
    Fish_FishCFG::instance()->getMapData().erase(id);
    Fish_OddsCFG::instance()->getMapData().erase(id);
  }
  added_kinds_.clear();
}

void RoadTest::add_kind(const kind_setup& kind) {
  Fish_FishCFGData row;
  row.mID = kind.id;
  row.mType = kind.type;
  row.mScore = kind.score;
  row.mScoreType = 1;
  row.mCanBomb = kind.can_bomb;
  row.mIsBOSS = kind.boss;
  row.mShowType = kind.show_type;
  row.mServerDieParam = kind.die_param;
  // An existing row with this id is overwritten and later erased, not restored, so use an unused
  // id.
  Fish_FishCFG::instance()->getMapData()[kind.id] = row;
  Fish_OddsCFGData odds;
  odds.mID = kind.id;
  odds.mHitRate = {kind.hit_rate};
  Fish_OddsCFG::instance()->getMapData()[kind.id] = odds;
  added_kinds_.push_back(kind.id);
}

// The cast is unchecked: table 1 must be a logic_table.
logic_table& RoadTest::table() const { return static_cast<logic_table&>(*room().get_tables().at(1)); }

std::vector<int32_t> RoadTest::queued_ids() const {
  std::vector<int32_t> out;
  for (const msg_packet_one& q : table().queued()) out.push_back(q.packet_id);
  return out;
}

void RoadTest::seat_shooter(int room_id_, int power) {
  seat(room_id_);
  player->RoomRate().set(kRoomRate);
  player->BulletPower().set(static_cast<signed char>(power));
  table().flush_msgs();
}

int32_t RoadTest::fire_shot(bool violent) {
  fish_space::fire_info f;
  f.bullet_id = next_bullet++;
  f.bullet_type = fish_space::logic_bullet::kOrdinary;
  f.bullet_rate = kShotRate;
  f.room_rate = kRoomRate;
  f.bullet_power = static_cast<uint8_t>(player->get_bullet_power());
  f.is_violent = violent;
  player->fire(f);
  EXPECT_EQ(f.result, 1);
  return f.bullet_id;
}

int RoadTest::count_lines(const std::string& prefix) const {
  int n = 0;
  // Searching from position 0 alone matches the prefix at the start of the line and nowhere else.
  for (const std::string& line : world.log().info_lines()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace hit_test
