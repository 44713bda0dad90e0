// The shop and item handler bodies: purchase (10105) and item use (10106). Each runs in
// the handler frame of proc_fish_logic.h and answers true. Filed by
// regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

bool on_buy_item(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_buy_item>& msg);
bool on_use_item(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_use_item>& msg);

}  // namespace fish_space
