// The kill-crab activity's packet family: the attack (10181), the harm ranking (10212) and
// the crab information (10180), each request before its reply, in KILL_CRAB_ACTIVITY_PACKETS
// (kill_crab_activity_packets.cpp), named by the feature's declaration and filed by the
// start-up after the core's families. Every request runs for any host player: the attack
// hands a missing logic_player to KillCrabActivitySys, which refuses it with 0; the harm
// ranking works from the host player's id and show-id flag; the information is the
// system's to send (16174, only while the activity runs). Replies go to the requester
// alone. A missing system or reply is the handler frame's error and false. Host's calling
// thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines kill_crab_activity_packet_lines();
