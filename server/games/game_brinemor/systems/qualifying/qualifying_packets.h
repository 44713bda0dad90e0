// The qualifying season's packet family: the information (10216, answered by 16221, which
// QualifyingSys::sendQualifyingInfo sends in the running phase alone), the rank list
// (10217, 16222) and a division's reward (10218, 16223), each request before its reply, in
// QUALIFYING_PACKETS (qualifying_packets.cpp), named by the feature's declaration. Every
// request runs for any host player, bound to a logic_player or not: the rank list works
// from the host player's id, show-id flag and nickname, and the information and the reward
// hand the host player to the system, which refuses one without a logic_player. The rank
// list and the reward are answered once each. A missing system or reply is the handler
// frame's error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines qualifying_packet_lines();
