// The player's gold pools: buffs, the day buff, the gold switch and the conversions.
#include "game_brinemor/player/logic_player.h"

namespace fish_space {

void logic_player::apply_buff(int /*buff_id*/) {}
void logic_player::release_day_buff() {}
void logic_player::check_gold_switch() {}
void logic_player::apply_bankruptcy_conversion() {}
void logic_player::convert_hidden_pools() {}

}  // namespace fish_space
