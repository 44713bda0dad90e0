// The scene's hit road: hit reports of a seated player's bullets on fish.
#include <cstdint>
#include <vector>

#include "game_brinemor/lobby/logic_scene.h"
#include "game_brinemor/player/logic_player.h"

void logic_scene::hit_fish(fish_space::logic_player& /*player*/, int32_t /*bullet_id*/, int32_t /*fish_id*/) {}

void logic_scene::hit_fishs(fish_space::logic_player& /*player*/, int32_t /*bullet_id*/, int32_t /*hit_param*/,
                            const std::vector<int32_t>& /*fish_ids*/, int32_t /*hit_type*/) {}

void logic_scene::release_fish_locks(uint32_t /*fish_id*/) {}
