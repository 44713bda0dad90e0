// What the lobby and its rooms read and change of one player: the player's narrow door
// into the play space. The lobby's player (logic_player) implements it; the rooms, the
// turret-tier statistics and the contribution bonus use nothing else.
// Host's calling thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game_brinemor/base/player_id.h"

class game_sys_mgr;
class i_game_player;
namespace fish_space {
class logic_player;
}

class room_player {
 public:
  virtual ~room_player() = default;
  // The host's whole id.
  virtual player_id_t get_player_id() const = 0;
  virtual bool is_robot() const = 0;
  // The host's player, passed along with the seat event; null when unbound.
  virtual i_game_player* get_host_player() const = 0;
  virtual int32_t get_turret_level() const = 0;
  // The saved "noValuePlayer".
  virtual bool is_no_value_player() const = 0;
  // Gold of the player's current mode.
  virtual int64_t get_mode_gold() const = 0;
  // Whether the turret is at the top level of Fish_TurretLevelCFG.
  virtual bool is_max_turret_level() const = 0;
  // The rates the current turret opens, ascending; empty when it opens none or the player
  // has no current turret.
  virtual std::vector<int32_t> get_cur_turret_skills() const = 0;
  // The highest rate open to the player.
  virtual int32_t get_max_rate() const = 0;
  // "ContributionValue" += amount (marked changed); returns the new value.
  virtual double add_contribution(int32_t amount) = 0;
  // "NewPlayerContributionValue".
  virtual double get_new_player_contribution() const = 0;
  // The player's own systems, where a feature that hears of the player finds its
  // per-player system; null for a player without them.
  virtual game_sys_mgr* get_systems() { return nullptr; }
};

// The room's view of a player, for a caller that holds the player but not its class
// (player/player_doors.cpp).
const room_player& room_player_of(const fish_space::logic_player& player);
