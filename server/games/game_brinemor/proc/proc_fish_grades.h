// The lucky wheel (10207), points rank (10160) and medium-grade exchange (10161) handler
// bodies. Each runs in the handler frame of proc_fish_logic.h and answers true. Filed by
// regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

bool on_lucky_lottery(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_lucky_lottery>& msg);
bool on_get_points_rank(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_points_rank>& msg);
bool on_medium_grade_exchange(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                              const boost::shared_ptr<fish_protocols::packetc2l_medium_grade_exchange>& msg);

}  // namespace fish_space
