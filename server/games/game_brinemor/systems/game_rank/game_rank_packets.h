// The torpedo ranking's packet family: the rank request (10206) and its result (16205), in
// GAME_RANK_PACKETS (game_rank_packets.cpp), named by the feature's declaration and filed
// by the start-up after the core's families. The request runs for any host player, bound
// to a logic_player or not: the handler asks GameRankSys for the torpedo's list and
// answers the requester with at most 20 rows, his place and his count; a missing system or
// reply is the handler frame's error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines game_rank_packet_lines();
