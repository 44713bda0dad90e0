// The golden-fish lottery handler body (10169): the seated player's draw, broadcast to the
// table as packetl2c_goldfish_lottery_result {result, playerid, id, rewardID only for a
// prize}; a seated line, so an unseated player gets nothing. Runs in the handler frame of proc_fish_logic.h
// and answers true. Filed by regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

bool on_goldfish_lottery(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_goldfish_lottery>& msg);

}  // namespace fish_space
