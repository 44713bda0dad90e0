// The torpedo ranking's packet family: the ranking with the requester's own values (10145),
// the recent results (10146) and the guaranteed-award claim (10204), each request before
// its reply, in TORPEDO_ACTIVITY_PACKETS (torpedo_activity_packets.cpp), named by the
// feature's declaration. Every request runs for any host player and is answered once, to
// the requester alone; a listed player shows as his unsigned decimal id to a requester with
// the show-id flag. A missing system or reply is the handler frame's error and false.
// Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines torpedo_activity_packet_lines();
