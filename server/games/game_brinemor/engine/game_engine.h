// game_engine: the module's i_game_engine. The host's calls become calls on the lobby,
// the server-wide systems, the databases and caches and the host's engine handler.
// Host's calling thread only, one call at a time; no exception leaves an engine call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "game_brinemor/lobby/logic_lobby.h"
#include "sshare/config/host_config.h"
#include "sshare/db/db_worker.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/enable_singleton.h"
#include "sshare/module/game_interfaces.h"

class game_engine : public i_game_engine, public lobby_engine, public enable_singleton<game_engine> {
 public:
  static constexpr const char* kDefaultGameVersion = "1.0.0";
  static constexpr int32_t kGameInfoKind = 1;
  static constexpr int32_t kRequest3Flag = 1;

  // The host configuration's time-out keys (milliseconds) and their defaults.
  static constexpr const char* kMongoConnectTimeoutKey = "mongo_connect_timeout_ms";
  static constexpr const char* kMongoSocketTimeoutKey = "mongo_socket_timeout_ms";
  static constexpr const char* kMongoSelectionTimeoutKey = "mongo_server_selection_timeout_ms";
  static constexpr const char* kRedisConnectTimeoutKey = "redis_connect_timeout_ms";
  static constexpr const char* kRedisCommandTimeoutKey = "redis_command_timeout_ms";

  // False at once without an engine handler. Otherwise connects the stores (and starts
  // the game and configuration databases' workers and the task counters' and grand prix's writers), takes the
  // host's event manager, starts the lobby, creates and initialises the server-wide
  // systems (GlobalSysMgr::init), binds the rooms to their rules (logic_lobby::bind_rooms),
  // loads the systems, catches up a missed midnight and
  // reports the version to the host.
  bool init(host_config* config) override;
  // The database workers' answers first, then the lobby, then the server-wide systems.
  void heartbeat(double elapsed) override;
  // Lobby, host notice, systems' exit hooks, then the database workers and the task
  // counters' and grand prix's writers are drained and stopped, then the logger's stop.
  void exit() override;
  bool player_enter(boost::shared_ptr<i_game_player> player) override;
  void player_notify(boost::shared_ptr<i_game_player> player) override;
  void player_leave(int64_t player_id, int32_t value) override;
  void player_event(int32_t player_id, int32_t kind, int32_t a, int32_t b) override;
  int player_follow(boost::shared_ptr<i_game_player> player, int32_t followed) override;
  bool is_ready() override { return true; }
  void player_enter_by_code(int32_t player_id, int32_t code) override;
  // Lobby's midnight run, then the "brinemorUpLevelTime" collection is dropped.
  void daily() override;
  fish_space::db_log* get_log_db() override;

  bool is_default_server() const { return default_server_; }
  // The server id once a configuration was given, else 1.
  int get_server_id() const { return config_ ? server_id_ : 1; }
  // lobby_engine: the host's remove_player (0 without a handler), GlobalSysMgr, the log
  // database's close and the host's record (null without a handler).
  int64_t remove_player(player_id_t player_id) override;
  // The module's start-up (engine/module_startup.h) for the lobby's init.
  void start_packets() override;
  void load_tables(logic_lobby& lobby) override;
  game_sys_mgr& global_systems() override;
  void close_log_db() override;
  host_info* host_record() override;
  // The host's request3 (code, a, b, 1), send_table_msgs and send_to_players; nothing (0)
  // without a handler.
  int64_t host_call3(int32_t code, int32_t a, int32_t b) override;
  void send_table_msgs(std::vector<int32_t>* player_ids, std::vector<msg_packet_one>* msgs) override;
  int32_t send_to_players(std::vector<int32_t>* player_ids, uint16_t packet_id,
                          const boost::shared_ptr<google::protobuf::Message>& msg) override;
  // The host's get_text and send_mail (leading number 0, reason 0, no tag); null and
  // nothing without a handler.
  const char* get_text(const std::string& key) override;
  void send_mail(const std::string& title, const char* sender, const std::string& content, int32_t player_id) override;

  logic_lobby& get_lobby() { return lobby_; }
  // The game database's worker; null before init or without a game database.
  db_worker* get_db_worker() { return db_worker_.get(); }

 private:
  void connect_stores(const host_config& config);
  void stop_workers();

  logic_lobby lobby_;
  host_config* config_ = nullptr;
  int32_t server_id_ = 0;
  bool default_server_ = false;
  std::unique_ptr<db_worker> db_worker_;
  std::unique_ptr<db_worker> conf_worker_;  // the configuration database's reads in play
  // The caches' own writers, by cache (the task counters', the grand prix's, the rank cache's).
  std::map<CRedisClient*, std::unique_ptr<redis_worker>> writers_;
};
