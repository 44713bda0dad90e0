#include "game_brinemor/proc/proc_fish_trades.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

bool on_turret_levelup(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                       const boost::shared_ptr<fish_protocols::packetc2l_turret_levelup>& /*msg*/) {
  return true;
}

bool on_torpedo_exchange(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                         const boost::shared_ptr<fish_protocols::packetc2l_torpedo_exchange>& /*msg*/) {
  return true;
}

bool on_torpedo_compose(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                        const boost::shared_ptr<fish_protocols::packetc2l_torpedo_compose>& /*msg*/) {
  return true;
}

}  // namespace fish_space
