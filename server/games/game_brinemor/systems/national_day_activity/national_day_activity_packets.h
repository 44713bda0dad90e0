// The national-day activity's packet family, in NATIONAL_DAY_ACTIVITY_PACKETS
// (national_day_activity_packets.cpp), named by the feature's declaration: the earnings
// notice (16172), the summer-day lottery and exchange (10177, 10178: accepted, answered with
// nothing) and their replies, the information (10190, answered by the system with 16184),
// the draw (10188) and the exchange (10189). The draw and the exchange run for any host
// player: without a bound game player they are answered 2 (an exchange of every row 0)
// without asking the system. Each reply goes to the requester alone, once, when the
// record is there. A missing system or reply is the handler frame's error and false.
// Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines national_day_activity_packet_lines();
