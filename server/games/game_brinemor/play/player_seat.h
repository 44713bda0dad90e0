// Where a player sits: its table, the table's room and the player's seat and shot settings
// there. The player (logic_player) implements it; callers that only ask where and at
// which rate a player plays use nothing else. Host's calling thread only.
#pragma once

#include <cstdint>

namespace fish_space {
class i_player_table;
class logic_player;
}  // namespace fish_space

namespace play {

class player_seat {
 public:
  virtual ~player_seat() = default;
  // The player's table; null outside a table.
  virtual fish_space::i_player_table* get_table() const = 0;
  // The "RoomID" and "RoomType" of the table's room; 0 outside a table.
  virtual int get_room_id() const = 0;
  virtual int get_room_type() const = 0;
  // The saved room rate and bullet power; 1 outside a table.
  virtual int get_room_rate() const = 0;
  virtual int get_bullet_power() const = 0;
  // The player's seat at its table; -1 outside a table or when the table does not list it.
  virtual int get_seat_index() const = 0;
  // The rate of the player's current turret, and the highest rate open to the player (the
  // turret level's OpenRate, or at the highest level the largest rate its turret opens).
  virtual int get_turret_rate() const = 0;
  virtual int32_t get_max_rate() const = 0;
  // The player's auto fire switched on or off.
  virtual void switch_auto_fire(bool on) = 0;
};

// The seat of a player, for a caller that holds the player but not its class
// (player/player_doors.cpp).
const player_seat& seat_of(const fish_space::logic_player& player);

}  // namespace play
