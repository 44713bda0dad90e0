#include "game_brinemor/proc/proc_fish_shop.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

bool on_buy_item(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                 const boost::shared_ptr<fish_protocols::packetc2l_buy_item>& /*msg*/) {
  return true;
}

bool on_use_item(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                 const boost::shared_ptr<fish_protocols::packetc2l_use_item>& /*msg*/) {
  return true;
}

}  // namespace fish_space
