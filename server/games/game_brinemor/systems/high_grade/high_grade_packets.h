// The senior room's packet family: the room information (10221), the two kill broadcasts
// (16154, 16225, which HighGradeSys creates by id), the ranks (10162), the kill history
// (10219), the boss call (10220) and the exchange (10222), each request before its reply,
// in HIGH_GRADE_PACKETS (high_grade_packets.cpp), named by the feature's declaration. The
// ranks and the exchange need the requester's logic_player (no reply without one); the
// information, the history and the call run for any host player, the call handing a
// missing logic_player to HighGradeSys, which refuses it. The jackpot shown is the
// system's own field, which exists whether room 3 is bound or not. Every reply goes to the
// requester alone. A missing system or reply is the handler frame's error and false.
// Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines high_grade_packet_lines();
