// The player's tick and its periodic statistics.
#include "game_brinemor/player/logic_player.h"

namespace fish_space {

void logic_player::heartbeat(double /*elapsed*/) {}
void logic_player::write_daily_online_stats(bool /*yesterday_is_new*/) {}
int logic_player::get_item_value() const { return 0; }
void logic_player::write_channel_stats() {}

}  // namespace fish_space
