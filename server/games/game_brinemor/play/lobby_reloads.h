// lobby_reloads: what a feature asks of the started lobby: for a run-time table reload (the
// server tool's reload list) its configuration read again, the fish tables read again and
// applied to its rooms and tables, and every online player's turret and wing skills
// applied again from the loaded tables; for an activity's spawner rows a room's activity
// rows and its tables' reload; for a ranking's reward mails a player's
// contribution lowered by the tickets given; for a match's rounds the online player of an id
// and the clearing of a room's tables. The lobby plugs itself in when it starts and
// out when it exits; a feature reaches it through started(). Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/tables/fish_normaloutfishcfg.h"

namespace fish_space {
class logic_player;
}

class lobby_reloads {
 public:
  // The lobby's configuration reload: M_InsideId read again into the inner-player list,
  // and the rank robots' table (rank_robot_names::reloadRobotCfg of the plugged robots).
  // False when a table could not be read again (its live rows stay).
  [[nodiscard]] virtual bool reload_config() = 0;
  // Reads Fish_OddsCFG and Fish_FishCFG again; every room rebuilds its spawner rows and
  // every table reloads its fish configuration. False when a table could not be read
  // again (its live rows stay); the rooms and tables apply the rows held either way.
  [[nodiscard]] virtual bool reload_fish_tables() = 0;
  // Every player of the lobby re-applies its turrets' and wings' skills.
  virtual void reload_player_turret_skills() = 0;
  // The room keeps `rows` as its activity rows (replacing those it kept) and rebuilds its
  // spawner rows from its own file plus them; false for a room the lobby has not opened.
  virtual bool set_room_activity_rows(int32_t room_id, const std::vector<Fish_NormalOutFishCFGData>& rows) = 0;
  // Every table of the room reloads its fish configuration and its spawner; false for a
  // room the lobby has not opened.
  virtual bool reload_room_tables(int32_t room_id) = 0;
  // The player's "ContributionValue" += amount: online at once, offline in its stored
  // document (none is created). 0.
  virtual int add_contribution(player_id_t player_id, int32_t amount) = 0;
  // The online player of the id; empty when it is not in the lobby.
  virtual boost::shared_ptr<fish_space::logic_player> online_player(player_id_t player_id) const = 0;
  // Every player seated in the room leaves its table (each table's all_leave); nothing for
  // a room the lobby has not opened.
  virtual void empty_room(int32_t room_id) = 0;

  // The started lobby; null while none runs.
  static lobby_reloads* started();

 protected:
  ~lobby_reloads() = default;
  static void plug(lobby_reloads* lobby);
  // Takes the lobby out when it is the one plugged in.
  static void unplug(lobby_reloads* lobby);
};
