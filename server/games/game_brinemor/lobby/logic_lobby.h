// The lobby as the engine drives it: start-up, ticks, midnight, players entering and
// leaving. It keeps the players, registers the module's event ids, runs the server-wide
// systems' new day and fires the lobby's events. What it needs of the engine comes in
// through lobby_engine at init. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <map>

#include "sshare/module/game_interfaces.h"
#include "sshare/module/game_sys_base.h"

// The engine's services the lobby uses; game_engine implements it. Must outlive the lobby.
class lobby_engine {
 public:
  virtual ~lobby_engine() = default;
  // Asks the host to drop the player; the host's answer.
  virtual int64_t remove_player(int32_t player_id) = 0;
  // The server-wide systems.
  virtual game_sys_mgr& global_systems() = 0;
  // Closes the log database (its writer stops).
  virtual void close_log_db() = 0;
};

class logic_lobby {
 public:
  static constexpr int kDefaultMaxPlayer = 20000;
  static constexpr int kMaxPlayerLimit = 100000;
  // Results of join_room and join_player_table.
  static constexpr int kJoinOk = 1;
  static constexpr int kJoinNotInLobby = 2;
  static constexpr int kJoinNoTable = 1;

  // Does nothing once started. Keeps the engine and the player limit (0 or less, or above
  // 100000, gives 20000), fills the packet registry from the catalogue and the packet
  // table (once per load), registers the event ids and marks the lobby started.
  void init(int max_player, lobby_engine& engine);
  void heartbeat(double elapsed);
  void exit();
  void daily();
  // Server-wide systems' new day; the next refresh moves to the next midnight.
  void systems_new_day();
  // systems_new_day once when the clock has reached the stored next refresh.
  void check_missed_midnight();

  // False when not started or the id is already in; otherwise binds a new player to the
  // host player both ways and runs its entry.
  bool player_enter(const boost::shared_ptr<i_game_player>& player);
  void player_notify(const boost::shared_ptr<i_game_player>& player);
  void player_leave(int32_t player_id);
  void player_event(int32_t player_id, int32_t kind, int32_t a, int32_t b);
  int join_player_table(const boost::shared_ptr<i_game_player>& player, int32_t followed_id);
  // room = code / 100, table = code % 100; a failed join tells the host to remove the player.
  void join_room_by_code(int32_t player_id, int32_t code);
  int join_room(int32_t player_id, int room_id, int table_id);

  bool is_started() const { return started_; }
  int get_max_player() const { return max_player_; }
  time_t get_daily_refresh() const { return dailyRefresh_; }
  // The stored next-refresh time, as the lobby's saved document holds it.
  void set_daily_refresh(time_t when) { dailyRefresh_ = when; }
  std::size_t player_count() const { return players_.size(); }
  boost::shared_ptr<i_game_phandler> find_player(int32_t player_id) const;

 private:
  void register_packets();

  lobby_engine* engine_ = nullptr;  // set by init
  bool started_ = false;
  int max_player_ = 0;
  time_t dailyRefresh_ = 0;
  std::map<int32_t, boost::shared_ptr<i_game_phandler>> players_;
};

// Registers the module's own event ids (once per load).
void regedit_event_types();
