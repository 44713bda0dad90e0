// The player's small rewards and bag consumption.
#include "game_brinemor/player/logic_player.h"

namespace fish_space {

int logic_player::receive_ad_reward() { return 2; }
int logic_player::receive_tomorrow_gift() { return 2; }
int logic_player::use_item(int32_t /*item_id*/, int32_t /*count*/, int32_t /*reason*/) { return 2; }
void logic_player::report_first_visit_bankrupt() {}
int64_t logic_player::record_new_player_step15() { return 0; }

}  // namespace fish_space
