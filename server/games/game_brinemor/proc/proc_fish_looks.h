// The look and auto-fire handler bodies: turret change (10214), head change (10225), the
// turret additions (10226 draw, 10227 confirm, 10228 reset) and auto fire (10209). Each
// runs in the handler frame of proc_fish_logic.h and answers true. Filed by
// regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

bool on_change_turret(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_change_turret>& msg);
bool on_change_headid(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_change_headid>& msg);
bool on_rand_turret_addition(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                             const boost::shared_ptr<fish_protocols::packetc2l_rand_turret_addition>& msg);
bool on_turret_addition_confirm(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                                const boost::shared_ptr<fish_protocols::packetc2l_turret_addition_confirm>& msg);
bool on_turret_addition_reset(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                              const boost::shared_ptr<fish_protocols::packetc2l_turret_addition_reset>& msg);
bool on_auto_fire(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                  const boost::shared_ptr<fish_protocols::packetc2l_auto_fire>& msg);

}  // namespace fish_space
