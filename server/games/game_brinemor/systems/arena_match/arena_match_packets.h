// The arena match's packet family: the match information (10121), the bullet sync
// (10223), the ranking history (10213) and the join (10155), each request before its
// reply, then the round's end (16127) and added bullets (16218), which ArenaMatchSys
// sends, in ARENA_MATCH_PACKETS (arena_match_packets.cpp), named by the feature's
// declaration and filed by the start-up after the core's families. Every request runs for
// any host player, bound to a logic_player or not: without one the information sends
// nothing and the join is refused with 2 to the requester alone. A join's reply goes at
// once to every seat of the joiner's table when he sits at one, else to him; every other
// reply goes to the requester alone. A missing system or reply is the handler frame's
// error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines arena_match_packet_lines();
