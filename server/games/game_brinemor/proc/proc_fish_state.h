// The state check's handler body (10004): a snapshot of the player for the client to
// rebuild its view, answered with one packetl2c_check_state_result to the requester. It
// runs in the handler frame of proc_fish_logic.h (bound logic_player found, exceptions
// recorded) and takes its reply and systems before it reads anything. Filed by
// regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

// 15004: whether and where the player sits (roomId only when seated), the bag, turrets and
// wings with their skills in ascending id, the worn ids, levels, experience, the lottery
// and daily counters, the auto-fire seconds (truncated, saturated to 32 bits; dimensity
// never set) and the red envelopes of envelope_rooms::fillRedEnvelopeInfo, the seated
// room's entry with the manager's pending gold added. Its one change: the envelope
// manager's reset of a gear beyond its room's list.
bool on_check_state(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_check_state>& msg);

}  // namespace fish_space
