// The player's item use, torpedo trades and the leave settlements.
#include "game_brinemor/player/logic_player.h"

namespace fish_space {

int logic_player::handle_use_item(int32_t /*item_id*/, int32_t* /*out_count*/, use_item_context* /*context*/) {
  return 2;
}
int logic_player::torpedo_compose(int32_t /*recipe_id*/, int32_t /*count*/) { return 2; }
int logic_player::torpedo_exchange(int32_t /*item_id*/, int32_t /*count*/, int32_t /*type*/) { return 2; }
int logic_player::remove_item(int32_t /*item_id*/, int32_t /*reason*/) { return 2; }
void logic_player::check_bankrupt() {}
void logic_player::settle_drill_on_leave() {}
void logic_player::calRandGoldInBag() {}

}  // namespace fish_space
