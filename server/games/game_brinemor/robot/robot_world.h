// robot_world: what the robot side asks of the lobby it plays in, which the lobby
// implements and plugs into the robot manager while it runs. The robot side reads no
// play object of the game: only this door and the table's own messages. Host's calling
// thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/base/player_id.h"

struct Fish_LargeFishCFGData;
namespace google::protobuf {
class Message;
}

class robot_world {
 public:
  // What a robot's shooting asks of its player.
  struct robot_standing {
    bool in_lobby = false;
    bool leaving = false;  // its leave flag is set
    int64_t gold = 0;
  };

  // The large-fish row `large_fish_id` of the room that the seat code `scene_key` names,
  // as that room holds it; null when the room or the row is missing.
  virtual const Fish_LargeFishCFGData* room_large_fish(int32_t scene_key, int32_t large_fish_id) const = 0;
  virtual robot_standing robot_standing_of(player_id_t robot_id) const = 0;
  // Sets the player's robot leave flag (the table's robot upkeep then drops it).
  virtual void set_robot_leave(player_id_t robot_id) = 0;
  // Puts a client packet of the robot into its player's packet queue, as a client's
  // packet; false when the lobby has no such player.
  virtual bool post_robot_packet(player_id_t robot_id, uint16_t packet_id,
                                 const boost::shared_ptr<google::protobuf::Message>& msg) = 0;

 protected:
  ~robot_world() = default;
};
