// The dragon palace's packet family: the palace information (10148), the rankings
// (10149), the scale exchange (10150), the extra exchanges (10151) and the daily
// dimensity rewards (10152), each request before its reply, in DRAGON_GRADE_PACKETS
// (dragon_grade_packets.cpp), named by the feature's declaration. Every request runs for
// any host player and is answered once from what DragonGradeSys gives at the request (no
// database is read here); a host player without a bound logic_player gets no prices in
// the information and result 0 from the exchange, the extra exchanges and the daily
// rewards, and the system is not asked to act for him. A missing system or reply, or an
// error thrown by the system, is the handler frame's error: no reply and false. Host's
// calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines dragon_grade_packet_lines();
