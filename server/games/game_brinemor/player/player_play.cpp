// The seated player's play settings: the cannon rate, the bullet power and the room rate.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <vector>

#include "game_brinemor/play/room_rates.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"

namespace fish_space {

namespace {

constexpr int kDone = 1;
constexpr int kRefused = 2;
constexpr int kVipTooLow = 13;
constexpr int kSkillTurretRoom = 1;

// The rooms in which a player picks the bullet power and the room rate.
constexpr int kTunableRooms[] = {3, 6, 7, 8, 9};
// The room rate and the power are saved as one signed byte and multiply every shot's cost
// and payout: only these ranges keep the cost a positive charge.
constexpr int kMinRoomRate = 1;
constexpr int kMaxRoomRate = 127;
constexpr int kMinPower = 1;
constexpr int kMaxPower = 3;

bool is_tunable_room(int room_id) {
  return std::find(std::begin(kTunableRooms), std::end(kTunableRooms), room_id) != std::end(kTunableRooms);
}

}  // namespace

// The table's scene sets the rate at once (the turret manager's rate changes).
void logic_player::change_table_rate(int32_t rate) {
  if (table_) table_->change_rate(*this, rate);
}

// The seated player's play settings. Cannon rate: a rate the current
// turret opens at the top turret level in a skill-turret room is set at once; else a
// rate below the turret rate needs a proxy that lowers, and only a rate the room and the
// turret level leave unchanged is set (by the scene, which announces it); anything else
// is ignored without an answer.
void logic_player::change_rate(int32_t rate) {
  if (!table_ || !table_->has_scene()) return;
  const Fish_RoomCFGData* room = table_->get_room_cfg();
  if (!room) return;
  if (rate != 0 && is_max_turret_level() && room->mSkillTurret == kSkillTurretRoom) {
    const std::set<int>* turret_rates = get_cur_rate_limits();
    if (turret_rates && turret_rates->count(rate)) {
      table_->change_rate(*this, rate);
      return;
    }
  }
  const bool may_lower = proxy_ && proxy_->can_lower_rate();
  if (static_cast<uint32_t>(rate) < static_cast<uint32_t>(get_turret_rate()) && !may_lower) return;

  const Fish_TurretLevelCFGData* level = Fish_TurretLevelCFG::instance()->getData(get_turret_level());
  const std::optional<int32_t> open = level ? std::optional<int32_t>(level->mOpenRate) : std::nullopt;
  // A room without rates reads as {1}, as the room itself does.
  static const std::vector<int32_t> kNoRates{1};
  const std::vector<int32_t>& rates = room->mRateList.empty() ? kNoRates : room->mRateList;
  if (room_rates::limit(rates, open, static_cast<uint32_t>(rate)) != static_cast<uint32_t>(rate)) return;
  table_->change_rate(*this, rate);
}

// 1 set, 2 refused (not seated, not 1 to 3, or a room that keeps power 1), 13 the VIP
// level is below the one power 2 or 3 needs.
int logic_player::change_bullet_power(int32_t power) {
  if (!table_) return kRefused;
  if (power < kMinPower || power > kMaxPower) return kRefused;
  const int16_t vip = static_cast<int16_t>(get_vip_level());
  if (power == 2 && vip < state_.bullet_power_lv1_vip) return kVipTooLow;
  if (power == 3 && vip < state_.bullet_power_lv2_vip) return kVipTooLow;
  if (!is_tunable_room(get_room_id())) return kRefused;
  BulletPower().set(static_cast<signed char>(power));
  return kDone;
}

// 1 set, 2 refused (not seated, not 1 to 127, or a room that keeps room rate 1).
int logic_player::change_room_rate(int32_t rate) {
  if (!table_) return kRefused;
  if (rate < kMinRoomRate || rate > kMaxRoomRate) return kRefused;
  if (!is_tunable_room(get_room_id())) return kRefused;
  RoomRate().set(static_cast<signed char>(rate));
  return kDone;
}

}  // namespace fish_space
