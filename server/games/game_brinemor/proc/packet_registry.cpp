/*
 * Files packet factories by id, first from the handler lists and then from the catalogue for ids
 * still free; in the opposite order a listed packet would find its id taken.
 */
#include "game_brinemor/proc/packet_registry.h"

#include "protocol/packet_catalogue.h"

void regedit_packet_lines(packet_lines lines, enable_object_factory& registry) {
  for (const packet_line& line : lines) registry.regedit_object(line.packet_id, line.make_factory());
}

// New() hands over ownership; wrapping it as Message before the conversion to void keeps the right
// deleter.
boost::shared_ptr<void> catalogue_factory::create() {
  return boost::shared_ptr<google::protobuf::Message>(prototype_.New());
}

std::size_t fill_packet_registry(enable_object_factory& registry) {
  std::size_t filed = 0;
  for (const fish_protocols::packet_entry& packet : fish_protocols::packet_catalogue()) {
    const int32_t id = static_cast<int32_t>(packet.id);
    if (!packet.registered || registry.find_factory(id)) continue;
    registry.regedit_object(id, boost::make_shared<catalogue_factory>(*packet.prototype));
    ++filed;
  }
  return filed;
}
