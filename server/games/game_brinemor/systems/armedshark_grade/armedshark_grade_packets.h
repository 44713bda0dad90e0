// The giant-shark palace's packet family: the palace information (10183), the histories
// (10186), the bomb aircraft (10184), the key lottery (10185) and the execute (10187), each
// request before its reply, in ARMEDSHARK_GRADE_PACKETS (armedshark_grade_packets.cpp), named
// by the feature's declaration and filed by the start-up after the core's families. Every
// request runs for any host player, bound to a logic_player or not, and is answered once:
// the bomb and the lottery hand a missing logic_player to ArmedSharkGradeSys, which refuses
// it, and the information leaves out the execute count. The bomb's reply is queued on the
// caller's table when he sits at one, else sent to him alone; every other reply goes to
// the requester alone. A missing system or reply is the handler frame's error and false.
// Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines armedshark_grade_packet_lines();
