// The turret level-up (10111) and torpedo trade (10127 exchange, 10163 compose) handler
// bodies. Each runs in the handler frame of proc_fish_logic.h and answers true. Filed by
// regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

bool on_turret_levelup(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_turret_levelup>& msg);
bool on_torpedo_exchange(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_torpedo_exchange>& msg);
bool on_torpedo_compose(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_torpedo_compose>& msg);

}  // namespace fish_space
