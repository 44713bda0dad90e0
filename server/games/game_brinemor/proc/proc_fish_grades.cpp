/*
 * Answers three requests with true and does nothing else: player, host and message are left
 * unread, no reply is sent and no state changes. The unnamed parameters keep the signature that
 * the handler frame calls, so the packets stay handled.
 */
#include "game_brinemor/proc/proc_fish_grades.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

bool on_lucky_lottery(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                      const boost::shared_ptr<fish_protocols::packetc2l_lucky_lottery>& /*msg*/) {
  return true;
}

bool on_get_points_rank(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_points_rank>& /*msg*/) {
  return true;
}

bool on_medium_grade_exchange(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                              const boost::shared_ptr<fish_protocols::packetc2l_medium_grade_exchange>& /*msg*/) {
  return true;
}

}  // namespace fish_space
