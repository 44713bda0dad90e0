// The module's client packet handlers, one {packet id, handler} line per packet in
// packet_table.cpp. A handler is written for its message type and listed through
// handle_as (packet_registry.h). Host's calling thread only.
#pragma once

#include <span>

#include "game_brinemor/proc/packet_registry.h"

std::span<const packet_handler_entry> client_packet_handlers();
