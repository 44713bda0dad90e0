// The operation activities' packet family: the activity overview (10191), which has no reply
// of its own. Its body fires play::activity_info_asked with the request's activity id (0
// when it has none); the feature owning the id sends its information, and any other id
// gets nothing. OPERATION_ACTIVITY_PACKETS (operation_activity_packets.cpp), named by the
// feature's declaration; the line runs for any host player. Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines operation_activity_packet_lines();
