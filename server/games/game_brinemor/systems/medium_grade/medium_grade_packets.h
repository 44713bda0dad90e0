// The medium-grade room's packet family: the points rank (10160) and the exchange (10161),
// one line each in MEDIUM_GRADE_PACKETS (medium_grade_packets.cpp), named by the feature's
// declaration and filed by the start-up after the core's families. Each handler asks
// MediumGradeSys, answers the requesting host player and true; a missing system or reply
// is the handler frame's error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines medium_grade_packet_lines();
