// The reward handler bodies: alms (10129), advertisement (10196), red envelope (10199),
// next-day gift (10215) and drop rate (10128), one line each in a table
// (proc_fish_rewards.cpp) of the request, what it asks (the player or one of its systems),
// the call and the reply. Four build their reply from the call and send it to the
// requesting host player; the drop rate leaves any answer to its manager, so a refusal
// goes unanswered. Each runs in the handler frame of proc_fish_logic.h and answers true; a
// missing system is the frame's error and false. Filed by regedit_fish_logic_packets;
// host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_logic.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

bool on_benefits(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packet_c2l_benefits>& msg);
bool on_play_ad_reward(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_play_ad_reward>& msg);
bool on_receive_redpacket_reward(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                                 const boost::shared_ptr<fish_protocols::packetc2l_receive_redpacket_reward>& msg);
bool on_receive_tommorrow_reward(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                                 const boost::shared_ptr<fish_protocols::packetc2l_receive_tommorrow_reward>& msg);
bool on_req_drop_rate(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_req_drop_rate>& msg);

}  // namespace fish_space
