// room_lobby: what the lobby's rooms and tables, and the kill decision through a room, ask
// of the lobby: the turret tiers' players and figures, the recharge pool, an online player
// or an open room by id, a robot's leave and the engine's services. logic_lobby implements
// it and hands it to every room it opens (logic_room::get_lobby); a player hands on the one
// it entered (player/player_lobby.h, room_lobby_of); a room made without a lobby has none.
// Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/lobby/lobby_engine.h"

class logic_room;
class room_player;
template <class T>
class Tfield;

namespace fish_space {
class logic_player;
}

class room_lobby {
 public:
  virtual ~room_lobby() = default;

  // The engine's services; null before the lobby's init.
  virtual lobby_engine* get_engine() const = 0;
  // The online player of the id; null when it is not in the lobby.
  virtual boost::shared_ptr<fish_space::logic_player> find_player(player_id_t player_id) const = 0;
  // The open room of the id; null for none.
  virtual logic_room* find_room(int32_t room_id) const = 0;
  // 16100 {player_id} to the robot manager.
  virtual void send_robot_leave(player_id_t player_id) = 0;

  // The turret tiers: a player seated in a room counts in its tier, a leaving one out of
  // the tier whose set holds it; a kill's figures go to the player's tier.
  virtual void add_turret_player(const room_player& player) = 0;
  virtual void remove_turret_player(const room_player& player) = 0;
  virtual void add_turret_stat(const room_player& player, int32_t amount, int32_t second_amount) = 0;
  // The lobby's recharge pool, which a recharge-buff kill draws on.
  virtual Tfield<long long>& recharge_pool() = 0;
};
