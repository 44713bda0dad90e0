#include "game_brinemor/proc/proc_fish_looks.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

bool on_change_turret(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                      const boost::shared_ptr<fish_protocols::packetc2l_change_turret>& /*msg*/) {
  return true;
}

bool on_change_headid(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                      const boost::shared_ptr<fish_protocols::packetc2l_change_headid>& /*msg*/) {
  return true;
}

bool on_rand_turret_addition(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                             const boost::shared_ptr<fish_protocols::packetc2l_rand_turret_addition>& /*msg*/) {
  return true;
}

bool on_turret_addition_confirm(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                                const boost::shared_ptr<fish_protocols::packetc2l_turret_addition_confirm>& /*msg*/) {
  return true;
}

bool on_turret_addition_reset(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                              const boost::shared_ptr<fish_protocols::packetc2l_turret_addition_reset>& /*msg*/) {
  return true;
}

bool on_auto_fire(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                  const boost::shared_ptr<fish_protocols::packetc2l_auto_fire>& /*msg*/) {
  return true;
}

}  // namespace fish_space
