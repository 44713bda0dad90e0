#include "game_brinemor/proc/packet_registry.h"

#include <exception>
#include <map>

#include "protocol/packet_catalogue.h"
#include "sshare/frame/logger.h"

boost::shared_ptr<void> catalogue_factory::create() {
  return boost::shared_ptr<google::protobuf::Message>(prototype_.New());
}

bool catalogue_factory::dispatch(boost::shared_ptr<void> peer, boost::shared_ptr<void> player,
                                 boost::shared_ptr<void> msg) {
  if (!handler_) return false;
  auto host_player = boost::static_pointer_cast<i_game_player>(player);
  try {
    return handler_(boost::static_pointer_cast<peer_tcp>(peer), host_player,
                    boost::static_pointer_cast<google::protobuf::Message>(msg));
  } catch (const std::exception& e) {
    get_logger()->errorFmt("packet %d of player %lld: %s", packet_id_,
                           static_cast<long long>(host_player ? host_player->get_player_id() : 0), e.what());
    return false;
  }
}

std::size_t fill_packet_registry(enable_object_factory& registry, std::span<const packet_handler_entry> handlers) {
  using fish_protocols::packet_direction;
  std::map<int32_t, packet_handler> by_id;
  for (const packet_handler_entry& line : handlers) {
    const fish_protocols::packet_entry* packet = fish_protocols::find_packet(line.packet_id);
    if (!packet || !packet->registered || packet->direction != packet_direction::client_to_logic) {
      get_logger()->errorFmt("packet table: %d is not a registered client packet", line.packet_id);
    } else if (!by_id.emplace(line.packet_id, line.handler).second) {
      get_logger()->errorFmt("packet table: %d has a second handler", line.packet_id);
    }
  }
  std::size_t filed = 0;
  for (const fish_protocols::packet_entry& packet : fish_protocols::packet_catalogue()) {
    if (!packet.registered) continue;
    const int32_t id = static_cast<int32_t>(packet.id);
    auto handler = by_id.find(id);
    if (registry.find_factory(id)) {
      if (handler != by_id.end()) get_logger()->errorFmt("packet table: %d is served by its own factory", id);
      continue;
    }
    registry.regedit_object(id, boost::make_shared<catalogue_factory>(
                                    id, *packet.prototype, handler == by_id.end() ? nullptr : handler->second));
    ++filed;
  }
  return filed;
}
