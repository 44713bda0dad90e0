// odds_hit_rules: the kill decision's odds controls: the buff candidates and buffs of the
// chain (hit_buffs), the player's point kill (KillAndSendScoreMgr) and the room's pool
// control (pool_control), behind the decision's plug-in. The lobby installs one at its
// table load. Game thread only.
#pragma once

#include "game_brinemor/hit/hit_odds_rules.h"

namespace odds {

class odds_hit_rules : public fish_space::hit_odds_rules {
 public:
  int32_t novice_buff(fish_space::HitFishContext& context, int32_t kind, int32_t rate) override;
  int32_t recharge_buff(fish_space::HitFishContext& context, int32_t kind, int32_t rate) override;
  int32_t recharge_buff_boss(fish_space::HitFishContext& context, int32_t kind, int32_t rate) override;
  bool point_kill(fish_space::HitFishContext& context, int32_t kill_and_send_score, int32_t& rate) override;
  bool colour_fish_buff(fish_space::HitFishContext& context, int32_t& rate) override;
  bool boss_buff(fish_space::HitFishContext& context, int32_t& rate) override;
  bool gold_ingot_buff(fish_space::HitFishContext& context, int32_t& rate) override;
  bool personal_pool_buff(fish_space::HitFishContext& context, int32_t& rate) override;
  int32_t refresh_big_pool(logic_room* room, int32_t& coefficient, int32_t& bullets) override;
  int32_t refresh_play_pool(logic_room* room, int32_t& coefficient) override;
};

}  // namespace odds
