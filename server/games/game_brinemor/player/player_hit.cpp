// The seated player's hit hand-over and fish lock.
#include <cstdint>

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

void logic_player::hit_fish(int32_t /*bullet_id*/, int32_t /*fish_id*/) {}

void logic_player::lock_fish(int32_t /*fish_id*/) {}

}  // namespace fish_space
