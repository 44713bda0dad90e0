#include "game_brinemor/proc/proc_fish_records.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

bool on_syn_record_info(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                        const boost::shared_ptr<fish_protocols::packetc2l_syn_record_info>& /*msg*/) {
  return true;
}

}  // namespace fish_space
