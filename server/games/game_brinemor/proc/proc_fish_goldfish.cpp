#include "game_brinemor/proc/proc_fish_goldfish.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

bool on_goldfish_lottery(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                         const boost::shared_ptr<fish_protocols::packetc2l_goldfish_lottery>& /*msg*/) {
  return true;
}

}  // namespace fish_space
