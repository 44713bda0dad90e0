// The freedom match's packet family: the information (10156, 16145), the bullet sync
// (10224, 16230), the join (10157, 16213) and the settlement request (10158) with the end
// notice (16214), in FREEDOM_MATCH_PACKETS (freedom_match_packets.cpp), named by the
// feature's declaration and filed by the start-up in feature-list order. Every request runs
// for any host player, bound to a logic_player or not: without one the information sends
// nothing and the join is refused with 2. The join's reply goes to every seat of the
// requester's table when he sits at one, else to him alone; the bullet sync answers the
// requester; the settlement request has no reply of its own (the system's 16214). A
// missing system or reply is the handler frame's error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines freedom_match_packet_lines();
