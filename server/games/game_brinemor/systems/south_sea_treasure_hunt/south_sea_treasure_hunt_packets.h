// The south-sea treasure hunt's packet family: the entry check (10176), the room states
// (10173), the room enter (10174), the hunt draw (10172) and the notice list (10175), each
// request before its reply, in SOUTH_SEA_TREASURE_HUNT_PACKETS
// (south_sea_treasure_hunt_packets.cpp), named by the feature's declaration. Every request
// runs for any host player and is answered once: the entry check hands a missing
// logic_player to SouthSeaTreasureHuntSys (which answers 0), the room enter and the hunt
// draw answer with only their packet_id without one, and the room states and the notices
// need none. Each reply goes to the requester alone. A missing system or reply is the
// handler frame's error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines south_sea_treasure_hunt_packet_lines();
