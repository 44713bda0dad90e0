// The record sync handler body (10208): each reported guide step (0 to 16) becomes one
// event 10 {49, step, count} with the player as its second argument; other steps are
// skipped, nothing is answered. Runs in the handler frame of proc_fish_logic.h and answers
// true. Filed by regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

// Records of one message that are reported (steps in range, in message order); the rest
// are dropped with one warning line.
inline constexpr int kMaxSyncedRecords = 32;

bool on_syn_record_info(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_syn_record_info>& msg);

}  // namespace fish_space
