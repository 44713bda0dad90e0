// What the player needs of the table it sits at. The table implements it; the player holds
// the table by this interface from its seat until it leaves. Game thread only.
#pragma once

#include <cstdint>

struct Fish_RoomCFGData;

namespace fish_space {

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
};

}  // namespace fish_space
