// odds_hit_rules: the kill decision's odds controls: the buff candidates and buffs of the
// chain (hit_buffs), the player's point kill (KillAndSendScoreMgr) and the room's pool
// control (pool_control), behind the decision's plug-in. The lobby installs one at its
// table load. The shooter's and the fish's values the buffs read are gathered once per
// attempt. Game thread only.
#pragma once

#include <optional>

#include "game_brinemor/hit/hit_odds_rules.h"
#include "game_brinemor/odds/hit_buffs.h"

namespace odds {

class odds_hit_rules : public fish_space::hit_odds_rules {
 public:
  // The buffs whose first test passes (hit_buffs.h's *_may_apply).
  uint32_t begin_attempt(const fish_space::HitFishContext& context) override;
  void end_attempt() override;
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

  // The shooter and the fish as the buffs read them.
  struct buff_view {
    buff_player player;
    buff_fish fish;
  };

 private:
  // The attempt's view, gathered at its first question; outside an attempt, or for
  // another context, `own` is filled instead.
  buff_view& view_of(const fish_space::HitFishContext& context, std::optional<buff_view>& own);

  const fish_space::HitFishContext* attempt_ = nullptr;
  std::optional<buff_view> view_;
};

}  // namespace odds
