// proc_fish_protocol: the factories of the general messages (the schema file
// fish_protocol.proto: room list, seating, state check, shop, turrets, torpedoes,
// lotteries, record sync), one line each in FISH_PROTOCOL_PACKETS
// (proc_fish_protocol.cpp), filed in packet_manager by regedit_fish_protocol_packets
// (packet_lists.h), the lobby's first list. Client messages' factories run their bodies in
// the handler frame of proc_fish_logic.h. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_lists.h"
