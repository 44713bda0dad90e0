// The lucky wheel's packet family: the lottery request (10207) and its result, in
// LUCKY_LOTTERY_PACKETS (lucky_lottery_packets.cpp), named by the feature's declaration and
// filed by the start-up after the core's families. The handler asks LuckyLotterySys,
// answers the requesting host player and true; a missing system or reply is the handler
// frame's error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines lucky_lottery_packet_lines();
