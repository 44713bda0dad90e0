/*
 * Passes the host's calls on to the lobby, the server-wide systems and the stores, and passes the
 * lobby's requests back to the host's handler. init connects the stores before the lobby and the
 * systems start, and exit takes these down before it drains the store workers. Between the two,
 * each heartbeat delivers the workers' finished answers on the game thread before any game logic
 * runs. Most host calls run inside guarded, which turns a standard exception into a log line and
 * leaves the caller with a preset result.
 */
#include "game_brinemor/engine/game_engine.h"

#include <exception>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/lobby/logic_table.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_journal.h"
#include "sshare/db/db_names.h"
#include "sshare/db/redis_cache.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"

namespace {

struct cache_keys {
  const char* prefix;
  CRedisClient* (*instance)();
  // Whether the cache's commands go through a connection and thread of their own (a
  // redis_worker), so that no command waits on the game thread.
  bool own_writer;
};

// Gives the cache classes' get_instance one common signature that returns the base pointer, so
// that they fit in one table.
template <class T>
CRedisClient* cache_instance() {
  return T::get_instance();
}

// Connection order of the caches.
const cache_keys kCaches[] = {
    // The grand prix's mirrors and rank reads.
    {"grandPrixCache_", cache_instance<grandprix_cache>, true},
    {"globalCache_", cache_instance<global_cache>, false},
    // The qualifying ranking's sorted sets.
    {"rankCache_", cache_instance<rank_cache>, true},
    // The kill road's counters.
    {"taskCache_", cache_instance<task_cache>, true},
};

// Runs one engine step; an exception is logged with the step's name, never passed on.
template <class Step>
void guarded(const char* name, Step&& step) {
  // Only std::exception and types derived from it are caught. The rest of the step is skipped, and
  // a result variable set up by the caller keeps the value it had.
  try {
    step();
  } catch (const std::exception& e) {
    get_logger()->errorFmt("game_engine::%s: %s", name, e.what());
  }
}

}  // namespace

bool game_engine::init(host_config* config) {
  i_game_ehandler* handler = get_ehandler();
  if (!handler || !config) return false;
  bool ok = false;
  // The order matters throughout: each part below may use what the lines above it have set up. ok
  // turns true only on the last line, so an exception anywhere makes init return false, with the
  // parts already started left as they are.
  guarded("init", [&] {
    // The host's pointer is kept, not a copy. From here on get_server_id answers with server_id_
    // instead of 1.
    config_ = config;
    default_server_ = config_get_bool_or(*config, "isDefaultServer", false);
    set_default_server(default_server_);
    server_id_ = config_get_int_or(*config, "serverId", 0);
    fish_space::hit_trace::set_enabled(config_get_bool_or(*config, fish_space::hit_trace::kConfigKey, false));
    connect_stores(*config);
    plug_log_systems();
    set_event_manager(handler->get_event_manager());
    // The factory must be in place before the lobby's init, which also receives this engine as its
    // lobby_engine and calls back through it for the packets and tables.
    lobby_.set_table_factory(logic_table::factory());
    lobby_.init(config_get_int(*config, "max_player"), *this);
    GlobalSysMgr* systems = GlobalSysMgr::get_instance();
    systems->init();
    // Rooms are bound to their rules only once the server-wide systems have been initialised, and
    // before those systems load.
    lobby_.bind_rooms();
    systems->load_all_sys();
    lobby_.check_new_day();
    handler->set_game_info(kGameInfoKind, config_get_string_or(*config, "game_ver", kDefaultGameVersion));
    ok = true;
  });
  return ok;
}

void game_engine::connect_stores(const host_config& config) {
  // The time-outs are set before the first connection is opened below, so that they are in force
  // for it. A key missing from the configuration falls back to the default.
  db_timeouts mongo;
  mongo.connect_ms = config_get_int_or(config, kMongoConnectTimeoutKey, db_timeouts::kDefaultConnectMs);
  mongo.socket_ms = config_get_int_or(config, kMongoSocketTimeoutKey, db_timeouts::kDefaultSocketMs);
  mongo.server_selection_ms =
      config_get_int_or(config, kMongoSelectionTimeoutKey, db_timeouts::kDefaultServerSelectionMs);
  db_base::set_timeouts(mongo);
  redis_timeouts redis;
  redis.connect_ms = config_get_int_or(config, kRedisConnectTimeoutKey, redis_timeouts::kDefaultConnectMs);
  redis.command_ms = config_get_int_or(config, kRedisCommandTimeoutKey, redis_timeouts::kDefaultCommandMs);
  CRedisClient::set_timeouts(redis);

  // A database is used only when both its address and its name are configured; otherwise it is
  // skipped and init goes on.
  if (config_has_key(config, "gamedb_url") && config_has_key(config, "gamedb_name")) {
    db_game* game = db_game::get_instance();
    // The indexes are handed over before init so that the database already has them when it
    // connects.
    game->set_feature_indexes(feature_game_db_indexes(module_features()));
    game->init(config.at("gamedb_url"), config.at("gamedb_name"));
    if (game->is_initialised()) {
      // What the last run could not write goes first, before anything reads it.
      const std::string journal = config_get_string_or(config, db_journal::kPathKey, db_journal::kDefaultPath);
      (void)db_journal::replay(*game, journal);
      // The worker starts only after the replay, so new writes cannot overtake the old ones.
      // set_worker comes last, when the worker is already running with its journal set. An
      // existing worker object is used again.
      if (!db_worker_) db_worker_ = std::make_unique<db_worker>(*game);
      db_worker_->set_journal(journal);
      db_worker_->start();
      game->set_worker(db_worker_.get());
    }
  }
  if (config_has_key(config, "logdb_url") && config_has_key(config, "logdb_name")) {
    log_db_init(config.at("logdb_url"), config.at("logdb_name"));
  }
  if (config_has_key(config, "configdb_url") && config_has_key(config, "configdb_name")) {
    db_conf* conf = db_conf::get_instance();
    conf->init(config.at("configdb_url"), config.at("configdb_name"));
    if (conf->is_initialised()) {
      // The reads in play (the schedule's midnight) are answered at a later tick.
      if (!conf_worker_) conf_worker_ = std::make_unique<db_worker>(*conf);
      conf_worker_->start();
      conf->set_worker(conf_worker_.get());
    }
  } else {
    get_logger()->info("configDB not found!");
  }
  for (const cache_keys& cache : kCaches) {
    const std::string prefix = cache.prefix;
    // All three keys must be there. For "rankCache_" they are rankCache_url, rankCache_port and
    // rankCache_pwd; if one is missing, this cache is skipped and the next one is tried.
    if (!config_has_key(config, prefix + "url") || !config_has_key(config, prefix + "port") ||
        !config_has_key(config, prefix + "pwd"))
      continue;
    CRedisClient* client = cache.instance();
    const std::string host = config.at(prefix + "url");
    const auto port = static_cast<uint16_t>(config_get_int(config, prefix + "port"));
    // connect returns 0 on success, and only then does the client run its on_connected step.
    if (client->connect(host, port, config.at(prefix + "pwd")) == 0) client->on_connected();
    if (!cache.own_writer) continue;
    // The writer opens its own connection with the same host, port and password. It is started
    // even if the client's own connect failed just above.
    std::unique_ptr<redis_worker>& writer = writers_[client];
    if (!writer) writer = std::make_unique<redis_worker>(host, port, config.at(prefix + "pwd"));
    writer->start();
    client->set_writer(writer.get());
  }
}

void game_engine::stop_workers() {
  for (auto& [client, writer] : writers_) {
    // The client lets go of its writer before the writer stops, so no command can be queued on a
    // stopped one. The objects stay in the map, and init would start them again.
    client->set_writer(nullptr);
    writer->stop();
  }
  if (db_worker_) {
    // Later stores are synchronous again; the worker writes what waits.
    db_game::get_instance()->set_worker(nullptr);
    db_worker_->stop();
  }
  if (conf_worker_) {
    db_conf::get_instance()->set_worker(nullptr);
    conf_worker_->stop();
  }
}

void game_engine::heartbeat(double elapsed) {
  guarded("heartbeat", [&] {
    // Answers are pumped first so that the lobby and the systems see them in this same tick. An
    // exception in one part skips the parts after it until the next heartbeat.
    if (db_worker_) db_worker_->pump();
    if (conf_worker_) conf_worker_->pump();
    for (auto& [client, writer] : writers_) writer->pump();
    lobby_.heartbeat(elapsed);
    GlobalSysMgr::get_instance()->heartbeat_all_sys(elapsed);
  });
}

void game_engine::exit() {
  guarded("exit", [&] {
    lobby_.exit();
    if (i_game_ehandler* handler = get_ehandler()) handler->on_engine_exit();
    // The exit hooks run while the workers are still attached, so whatever they store is queued
    // and then written when the workers drain.
    GlobalSysMgr::get_instance()->exit_all_sys();
  });
  // A step of its own, so that an exception from the lobby or a system's exit hook cannot keep the
  // workers from being stopped. The logger stops after it because guarded may still need to log.
  guarded("exit", [&] { stop_workers(); });
  stop_log();
}

bool game_engine::player_enter(boost::shared_ptr<i_game_player> player) {
  // Stays false if the lobby throws, so the host sees a failed entry as a refusal.
  bool entered = false;
  guarded("player_enter", [&] { entered = lobby_.player_enter(player); });
  return entered;
}

void game_engine::player_notify(boost::shared_ptr<i_game_player> player) {
  guarded("player_notify", [&] { lobby_.player_notify(player); });
}

void game_engine::player_leave(int64_t player_id, int32_t /*value*/) {
  guarded("player_leave", [&] { lobby_.player_leave(player_id); });
}

void game_engine::player_event(int32_t player_id, int32_t kind, int32_t a, int32_t b) {
  guarded("player_event", [&] { lobby_.player_event(player_id, kind, a, b); });
}

int game_engine::player_follow(boost::shared_ptr<i_game_player> player, int32_t followed) {
  // The answer the host gets if joining the table throws before a result is set.
  int result = logic_lobby::kJoinNotInLobby;
  guarded("player_follow", [&] { result = lobby_.join_player_table(player, followed); });
  return result;
}

void game_engine::player_enter_by_code(int32_t player_id, int32_t code) {
  guarded("player_enter_by_code", [&] { lobby_.join_room_by_code(player_id, code); });
}

// The lobby's midnight run comes first; if it throws, the collection is left uncleared for that
// day. The result of clearTable is ignored.
void game_engine::daily() {
  guarded("daily", [&] {
    lobby_.daily();
    db_game* db = db_game::get_instance();
    (void)db->clearTable(tbl_brinemorUpLevelTime);
  });
}

fish_space::db_log* game_engine::get_log_db() { return log_db(); }

void game_engine::start_packets() { register_module_packets(); }

void game_engine::load_tables(logic_lobby& lobby) { load_module_tables(lobby); }

// The handler is asked for anew on each call and may be null, here and in the calls below, so each
// of them has a quiet answer for that case.
int64_t game_engine::remove_player(player_id_t player_id) {
  i_game_ehandler* handler = get_ehandler();
  return handler ? handler->remove_player(player_id) : 0;
}

game_sys_mgr& game_engine::global_systems() { return *GlobalSysMgr::get_instance(); }

void game_engine::close_log_db() { log_db_close(); }

host_info* game_engine::host_record() {
  i_game_ehandler* handler = get_ehandler();
  return handler ? handler->get_host_info() : nullptr;
}

int64_t game_engine::host_call3(int32_t code, int32_t a, int32_t b) {
  i_game_ehandler* handler = get_ehandler();
  return handler ? handler->request3(code, a, b, kRequest3Flag) : 0;
}

void game_engine::send_table_msgs(std::vector<int32_t>* player_ids, std::vector<msg_packet_one>* msgs) {
  if (i_game_ehandler* handler = get_ehandler()) handler->send_table_msgs(player_ids, msgs);
}

int32_t game_engine::send_to_players(std::vector<int32_t>* player_ids, uint16_t packet_id,
                                     const boost::shared_ptr<google::protobuf::Message>& msg) {
  i_game_ehandler* handler = get_ehandler();
  return handler ? handler->send_to_players(player_ids, packet_id, msg) : 0;
}

const char* game_engine::get_text(const std::string& key) {
  i_game_ehandler* handler = get_ehandler();
  return handler ? handler->get_text(key) : nullptr;
}

i_game_ehandler* host_handler() { return game_engine::get_instance()->get_ehandler(); }

void game_engine::send_mail(const std::string& title, const char* sender, const std::string& content,
                            int32_t player_id) {
  if (i_game_ehandler* handler = get_ehandler()) {
    handler->send_mail(title, sender, content, 0, player_id, 0, nullptr, 0, std::string());
  }
}
