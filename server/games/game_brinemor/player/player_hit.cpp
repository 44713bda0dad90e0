// The seated player's hit hand-over, fish lock and the item a kill by an item bullet costs.
#include <boost/make_shared.hpp>

#include <cstdint>

#include "fish_logic.pb.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/turret/turret_mgr.h"

namespace fish_space {

namespace {

constexpr int32_t kLockDone = 1;
constexpr int32_t kLockNoTurret = 2;
constexpr int32_t kLockNoSkill = 119;
constexpr int32_t kLockNoFish = 120;
constexpr int32_t kSkillLock = 5;
constexpr int32_t kSkillViolentLock = 17;

}  // namespace

// The table's scene settles a hit of the seated player's bullet on a fish; outside a
// table nothing happens.
void logic_player::hit_fish(int32_t bullet_id, int32_t fish_id) {
  if (table_) table_->hit_fish(*this, bullet_id, fish_id);
}

// Seated: 15216 with the fish id and the result: 1 queued for the table; 2 (no turret
// manager), 119 (neither skill 5 nor 17 active) or 120 (the scene has no such fish) to
// the player alone. The turret's locked fish becomes a fish the scene has, whatever the
// skills; 0 ends the lock; another missing fish leaves it as it was.
void logic_player::lock_fish(int32_t fish_id) {
  if (!table_) return;
  const boost::shared_ptr<TurretMgr> turrets = get_turret_mgr();
  int32_t result = kLockDone;
  if (!turrets) {
    result = kLockNoTurret;
  } else if (!turrets->isSkillActive(kSkillLock) && !turrets->isSkillActive(kSkillViolentLock)) {
    result = kLockNoSkill;
  }
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_lock_fish>();
  msg->set_fish_id(fish_id);
  if (table_->has_fish(fish_id)) {
    if (turrets) turrets->setLockFishId(fish_id);
  } else {
    result = kLockNoFish;
    // 0 is the end of a lock (a locked fish died): the lock must not stay on it.
    if (fish_id == 0 && turrets) turrets->setLockFishId(0);
  }
  msg->set_result(result);
  msg->set_player_id(static_cast<int32_t>(get_player_id()));
  if (result == kLockDone) {
    table_->broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
  } else {
    (void)send_msg(msg);
  }
}

// The item a kill by an item bullet costs: one of `item_id` taken from the bag with
// `reason`, once per kill record (the record keeps the item taken, so the kill
// settlement and a room system of the same kill take one item between them). True when
// taken now or before for this record; false, with nothing taken, when the bag lacks it.
bool logic_player::take_kill_item(int32_t item_id, int32_t reason, HitRewardEventData& reward) {
  if (reward.used_item_id == item_id && item_id != 0) return true;
  logic_item_bag* bag = get_item_bag();
  if (!bag || !bag->consume_item(item_id, 1, reason)) return false;
  reward.used_item_id = item_id;
  return true;
}

}  // namespace fish_space
