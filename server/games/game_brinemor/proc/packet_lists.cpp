/*
 * Keeps the list functions in a static array, so the span stays valid.
 */
#include "game_brinemor/proc/packet_lists.h"

namespace {

const packet_list kPacketLists[] = {
    fish_protocol_packet_lines,
    fish_logic_packet_lines,
};

}  // namespace

std::span<const packet_list> module_packet_lists() { return kPacketLists; }
