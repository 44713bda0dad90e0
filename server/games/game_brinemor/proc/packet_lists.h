// The core's packet lists: every core handler family's packet_lines, one line each in
// packet_lists.cpp, in registration order. The start-up (engine/module_startup.h) files
// them once, then the features' lists, on the host's calling thread; a new core family
// adds its list function there, a feature names its list in its declaration.
#pragma once

#include <span>

#include "game_brinemor/proc/packet_registry.h"

// The general messages: proc_fish_protocol.cpp.
packet_lines fish_protocol_packet_lines();
void regedit_fish_protocol_packets();
// The table-play messages: proc_fish_logic.cpp.
packet_lines fish_logic_packet_lines();
void regedit_fish_logic_packets();

// A family's list.
using packet_list = packet_lines (*)();
// Every family's list, in registration order.
std::span<const packet_list> module_packet_lists();
