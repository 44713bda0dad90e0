// The legendary-kun palace's packet family: the palace information (10192), the shop
// refresh (10193), the shop purchase (10195), the legendary fish's call (10194) and the
// boss information (10198), each request before its reply, and the boss countdown (16191),
// which only the table pushes, in LEGENDARYFISH_GRADE_PACKETS
// (legendaryfish_grade_packets.cpp), named by the feature's declaration. Every request runs
// for any host player and is answered once, to the requester alone, from what
// LegendaryFishGradeSys gives after the request's own operation (no database is read
// here); the shop's replies list slot 1, then slot 2. The boss information asks the rules
// of the requester's room (room_rules::boss_info). A host player without a bound
// logic_player gets result 2 (with the request's slot or type echoed, no shop list), an
// empty boss information, and the system is not asked to act for him. A missing system or
// reply is the handler frame's error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines legendaryfish_grade_packet_lines();
