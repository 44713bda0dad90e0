// World notices of big wins, composed by the scene and sent through the winner's host player.
#include <cstdint>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/lobby/logic_scene.h"
#include "game_brinemor/player/logic_player.h"

void logic_scene::notice_kill_ticket_fish(fish_space::logic_player& /*player*/, const Fish_FishCFGData& /*fish_cfg*/,
                                          int32_t /*rate*/, int32_t /*ticket*/) {}

void logic_scene::notice_execute(fish_space::logic_player& /*player*/, const Fish_FishCFGData& /*fish_cfg*/,
                                 const fish_space::HitRewardEventData& /*reward*/) {}

void logic_scene::notice_get_dimensity(const Fish_FishCFGData& /*fish_cfg*/, int32_t /*dimensity*/, int32_t /*rate*/,
                                       fish_space::logic_player& /*player*/) {}

void logic_scene::notice_hit_fish(fish_space::logic_player& /*player*/, int32_t /*rate*/,
                                  const Fish_FishCFGData* /*fish_cfg*/, int64_t /*gold*/) {}

void logic_scene::notice_torpedo_get_ticket(fish_space::logic_player& /*player*/, int32_t /*ticket*/,
                                            int32_t /*warhead_id*/) {}

void logic_scene::notice_use_torpedo(fish_space::logic_player& /*player*/, int64_t /*gold*/, int32_t /*warhead_id*/) {}
