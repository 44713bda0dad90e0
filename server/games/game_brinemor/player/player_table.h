// What the player needs of the table it sits at. The table implements it; the player holds
// the table by this interface from its seat until it leaves. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

struct Fish_RoomCFGData;
namespace google::protobuf {
class Message;
}

namespace fish_space {

class logic_player;

class i_player_table {
 public:
  static constexpr int kSeatCount = 4;

  virtual ~i_player_table() = default;
  // The Fish_RoomCFG row of the table's room; never null while a player sits there.
  virtual const Fish_RoomCFGData* get_room_cfg() const = 0;
  // The id of the table's room document.
  virtual int32_t get_room_object_id() const = 0;
  // The player id in a seat (0 to 3); 0 for an empty seat.
  virtual int32_t get_seat_player_id(int seat) const = 0;
  // Frees the player's seat (the turret settlement and the scene's and room's clean-up).
  virtual void leave_seat(int32_t player_id) = 0;
  // Has the lobby and the host drop the player (a robot forced off).
  virtual void kick_player(int32_t player_id) = 0;
  // Queues the message (sent under packet_id) for every seat at the table's next flush.
  virtual void broadcast_packet(int32_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) = 0;
  // The scene's rate change for the player (turret rate, event 16, 15203 queued); nothing without a scene.
  virtual void change_scene_rate(logic_player& player, int32_t rate) = 0;
};

}  // namespace fish_space
