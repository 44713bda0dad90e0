#include "game_brinemor/proc/packet_table.h"

#include <vector>

namespace {

// One line per handled client packet:
//   {fish_protocols::e_mst_c2l_<name>, handle_as<fish_protocols::packetc2l_<name>, &on_<name>>},
// Without a line a client packet has no handler, and the host closes a client that sends it.
const std::vector<packet_handler_entry> kHandlers = {
};

}  // namespace

std::span<const packet_handler_entry> client_packet_handlers() { return kHandlers; }
