// The mythical-beasts room's packet family: the room panel (10200), the room event
// broadcast (16195, which the room's system creates by id) and the daily points award
// (10201), each request before its reply, in MYTHICAL_GRADE_PACKETS
// (mythical_grade_packets.cpp), named by the feature's declaration. The panel needs the
// requester's logic_player (no reply without one) and is answered once today's list and
// the requester's stored record are read (at a later heartbeat after a start); the award runs for any host player and
// hands a missing logic_player to MythicalGradeSys, which refuses it. Every reply goes to
// the requester alone. A missing system or reply is the handler frame's error and false.
// Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines mythical_grade_packet_lines();
