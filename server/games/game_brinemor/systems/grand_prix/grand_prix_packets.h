// The grand prix's packet family: the rank lists (10179, answered by 16147) and the
// activity's information (16146, sent by GrandPrixSys::sendInfo when the overview asks for
// 200011), in GRAND_PRIX_PACKETS (grand_prix_packets.cpp), named by the feature's
// declaration. The rank request runs for any host player, bound to a logic_player or not:
// it works from the host player's id and show-id flag. Its one reply goes out once both
// own ranks are answered (the system answers them later, or with rank 0 when Redis does
// not). A missing system or reply is the handler frame's error and false.
// Host's calling thread only.
#pragma once

#include "game_brinemor/proc/packet_registry.h"

packet_lines grand_prix_packet_lines();
