// The ticket room's packet family: the room panel (10153) and the quests' reward (10154),
// each request before its reply, in TICKET_GRADE_PACKETS (ticket_grade_packets.cpp), named
// by the feature's declaration. Both run for any host player and are answered once: the
// panel of a player whose record TicketGradeSys has not loaded carries no field, and the
// reward of such a player (or of a host player without a logic_player) lists nothing.
// Every reply goes to the requester alone. A missing system or reply is the handler
// frame's error and false. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines ticket_grade_packet_lines();
