// The fish's hit attempt and the kill payout before the item drops.
#include <cstdint>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"

namespace fish_space {

bool logic_fish::hit(logic_player* /*player*/, const boost::shared_ptr<logic_bullet>& /*bullet*/,
                     logic_scene* /*scene*/, int32_t* /*state*/) {
  return false;
}

void logic_fish::get_drop(const boost::shared_ptr<logic_bullet>& /*bullet*/, HitRewardEventData* /*reward*/,
                          logic_player* /*player*/, bool /*warhead*/) {}

}  // namespace fish_space
