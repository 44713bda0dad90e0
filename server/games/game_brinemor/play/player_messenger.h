// What a caller sends to a player: a message to the player's own client (a robot's goes to
// the robot manager) and one for the whole table it sits at. The player (logic_player)
// implements it; a feature that answers or tells its player uses nothing else.
// Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace google::protobuf {
class Message;
}
namespace fish_space {
class logic_player;
}

namespace play {

class player_messenger {
 public:
  virtual ~player_messenger() = default;

  // Sends one message to this player's client and answers the host; a robot's message is
  // handed to the robot manager (1). 0 without a host player.
  virtual int32_t send_packet_to_self(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) = 0;
  // Queues the message for the whole table when seated; else sends it to this player.
  virtual void send_packet_to_table_or_self(uint16_t packet_id,
                                            const boost::shared_ptr<google::protobuf::Message>& msg) = 0;

  // The same under the message's own packet id.
  template <class T>
  int32_t send_msg(const boost::shared_ptr<T>& msg) {
    return send_packet_to_self(static_cast<uint16_t>(msg->packet_id()), msg);
  }
  template <class T>
  void send_to_table_or_self(const boost::shared_ptr<T>& msg) {
    send_packet_to_table_or_self(static_cast<uint16_t>(msg->packet_id()), msg);
  }
};

// The messenger of a player, for a caller that holds the player but not its class
// (player/player_doors.cpp).
player_messenger& messenger_of(fish_space::logic_player& player);

}  // namespace play
