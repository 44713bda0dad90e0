// The client packet registry filled from the packet catalogue: one factory class serves
// every message (it creates the message from the catalogue's prototype) and a table of
// {packet id, handler} lines says which handler serves which client packet. The lobby
// fills packet_manager at start-up; the host then looks packets up in it.
// Host's calling thread only.
#pragma once

#include <google/protobuf/message.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <span>

#include "sshare/module/game_interfaces.h"
#include "sshare/module/packet_manager.h"

// A handler of one client packet: (connection, host player, message); false when the
// packet was not handled. Thrown exceptions are caught by the factory.
using packet_handler = bool (*)(const boost::shared_ptr<peer_tcp>& peer, const boost::shared_ptr<i_game_player>& player,
                                const boost::shared_ptr<google::protobuf::Message>& msg);

struct packet_handler_entry {
  int32_t packet_id;
  packet_handler handler;
};

// A handler written for its own message type, as a packet_handler: the registry creates
// each message from its own prototype, so the cast is to the message's true type.
template <class T, bool (*Handle)(const boost::shared_ptr<peer_tcp>&, const boost::shared_ptr<i_game_player>&,
                                  const boost::shared_ptr<T>&)>
bool handle_as(const boost::shared_ptr<peer_tcp>& peer, const boost::shared_ptr<i_game_player>& player,
               const boost::shared_ptr<google::protobuf::Message>& msg) {
  return Handle(peer, player, boost::static_pointer_cast<T>(msg));
}

// The factory of one catalogue message. create() gives a new message of the prototype's
// type (as boost::shared_ptr<google::protobuf::Message>); dispatch runs the handler, if
// any, and logs an exception with the packet id and the player instead of passing it on.
class catalogue_factory final : public factory_base {
 public:
  catalogue_factory(int32_t packet_id, const google::protobuf::Message& prototype, packet_handler handler)
      : packet_id_(packet_id), prototype_(prototype), handler_(handler) {}

  boost::shared_ptr<void> create() override;
  bool has_handler() override { return handler_ != nullptr; }
  bool dispatch(boost::shared_ptr<void> peer, boost::shared_ptr<void> player, boost::shared_ptr<void> msg) override;

 private:
  int32_t packet_id_;
  const google::protobuf::Message& prototype_;
  packet_handler handler_;
};

// Files a catalogue_factory for every packet the catalogue marks registered and the
// registry holds no factory for yet (the handler files' own factories, filed first, stay),
// with the handler of its line in `handlers`. A handler line for a packet that is not a
// registered client packet, a second line for one id, or a line for a packet served by
// its own factory is logged and left out. Returns the number of factories filed.
std::size_t fill_packet_registry(enable_object_factory& registry, std::span<const packet_handler_entry> handlers);
