// Who a player is: the host's id and name of the player, whether it is a robot, its
// levels and its saved head and frame. The player (logic_player) implements it; a record, a notice or a rank that
// only names the player uses nothing else. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

#include "game_brinemor/base/player_id.h"
#include "sshare/db/field.h"

class i_game_phandler;
class i_game_player;

namespace fish_space {
class logic_player;
}

namespace play {

class player_identity {
 public:
  virtual ~player_identity() = default;
  // The host's whole id; 0 without a host player.
  virtual player_id_t get_player_id() const = 0;
  // The host's nickname; empty without a host player.
  virtual const std::string& get_nickname() const = 0;
  // The host player; null when unbound.
  virtual i_game_player* get_host_player() const = 0;
  // The same, shared, for an answer that must find it still there; empty when unbound.
  virtual boost::shared_ptr<i_game_player> share_host_player() const = 0;
  virtual bool is_robot() const = 0;
  // The host's attributes: VIP level, channel, turret and player levels (0 without a host
  // player).
  virtual int get_vip_level() const = 0;
  virtual int get_channel() const = 0;
  virtual int32_t get_turret_level() const = 0;
  virtual int get_player_level() const = 0;
  // The host's total recharge of the player (0 without a host player).
  virtual int32_t get_total_recharge() const = 0;
  // The host's creation time of the account and the player's sex (0 without a host player).
  virtual int64_t get_create_time() const = 0;
  // Whole local days from the account's creation date to today.
  virtual int get_register_days() const = 0;
  virtual int get_sex() const = 0;
  // Whether lists shown to this player name the listed players by id (the host's flag).
  virtual bool show_id_instead_of_name() const = 0;
  // The saved "headid" and "frameid" (the player's document fields of these names).
  virtual Tfield<short>& headid() const = 0;
  virtual Tfield<short>& frameid() const = 0;
};

// The identity of a player, for a caller that holds the player but not its class
// (player/player_doors.cpp).
const player_identity& identity_of(const fish_space::logic_player& player);
// The player as the host's handler of its callbacks, which an event the host hears of the
// player carries (player/player_doors.cpp).
i_game_phandler& handler_of(fish_space::logic_player& player);

}  // namespace play
