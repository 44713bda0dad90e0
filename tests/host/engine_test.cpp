// The engine driven in-process by the host stand-in.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "game_brinemor/engine/game_engine.h"
#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_base.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "host/host_records.h"

namespace engine_test {

// One shared record for the logger, the probe system and the host, because the test checks the
// order of calls across all three. It is cleared before each phase.
std::vector<std::string> g_order;

// Keeps info and debug lines as text for the test to search; stop goes to g_order instead, as its
// place among the exit steps is what counts.
struct OrderLogger : CLOG {
  std::vector<std::string> lines;
  void info(const char* text) override { lines.push_back(text); }
  void debugFmt(const char* fmt, ...) override {
    // vsnprintf cuts a longer line to 255 characters and the closing zero, so such a line is
    // stored shortened.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    lines.push_back(text);
  }
  void stop() override { g_order.push_back("log stop"); }
};

// A system outside both sets that records its hooks.
struct probe_sys : game_sys_base {
  GAME_SYS_TYPE(60)
  bool load() override {
    g_order.push_back("load");
    return false;  // a failed load keeps the system running
  }
  // std::to_string prints six decimals, so a step of 0.25 is recorded as "heartbeat 0.250000".
  void heartbeat(double elapsed) override { g_order.push_back("heartbeat " + std::to_string(elapsed)); }
  void on_new_day() override { g_order.push_back("new day"); }
  void exit() override { g_order.push_back("sys exit"); }
};

// A system that subscribes in its init, as the feature systems do: its subscription
// reaches the host's manager only when the registry is initialised after the manager is set.
struct subscribing_sys : game_sys_base {
  GAME_SYS_TYPE(61)
  void init() override {
    // The handler captures this, so the system must live as long as the subscription; the registry
    // and the test each hold a shared pointer to it.
    handle = subscribeEvent(20, [this](CMemoryBuffer*, CEvent*, void*, void*, void*) { ++received; });
  }
  int handle = 0;
  int received = 0;
};

// Runs the base handler first, so that its own count of exit notices is kept, and then notes its
// place in the order.
struct ordered_ehandler : host::host_ehandler {
  void on_engine_exit() override {
    host::host_ehandler::on_engine_exit();
    g_order.push_back("host exit");
  }
};

// The engine singleton through its whole life: one test, since init runs once.
TEST(GameEngine, LifeCycleInOrder) {
  game_engine* engine = game_engine::get_instance();
  host_config config{{"isDefaultServer", "1"}, {"serverId", "12abc"}};
  EXPECT_TRUE(engine->is_ready());
  // A refused init reads nothing from the config: the id stays 1 and the default flag off,
  // although the config says otherwise. It does not use up the single start either, as the init
  // below succeeds.
  EXPECT_FALSE(engine->init(&config)) << "no engine handler yet";
  EXPECT_EQ(engine->get_server_id(), 1);
  EXPECT_FALSE(engine->is_default_server());

  testsupport::RedisServer redis;
  config["globalCache_url"] = redis.host();
  config["globalCache_port"] = std::to_string(redis.port());  // no password key
  config["rankCache_url"] = redis.host();
  config["rankCache_port"] = std::to_string(redis.port());
  config["rankCache_pwd"] = redis.password();
  config["grandPrixCache_url"] = redis.host();
  config["grandPrixCache_port"] = std::to_string(redis.port());
  config["grandPrixCache_pwd"] = redis.password();
  config["taskCache_url"] = redis.host();
  config["taskCache_port"] = std::to_string(redis.port());
  config["taskCache_pwd"] = redis.password();

  OrderLogger log;
  // The logger and the handler are locals that the engine reaches through plain pointers, so both
  // are detached again before the test ends.
  set_logger(&log);
  ordered_ehandler host;
  engine->set_ehandler(&host);
  // Both systems are registered before init, so start-up has to load them together with the ones
  // it creates itself.
  GlobalSysMgr::get_instance()->regedit_sys(boost::make_shared<probe_sys>());
  auto subscriber = boost::make_shared<subscribing_sys>();
  GlobalSysMgr::get_instance()->regedit_sys(subscriber);
  EXPECT_EQ(GlobalSysMgr::get_instance()->sys_count(), 2u) << "using the registry before init creates no systems";
  // The lobby's document holds a refresh time three days past.
  testsupport::MongoStandin mongo;
  config["gamedb_url"] = mongo.host_port();
  config["gamedb_name"] = "engine_game";
  const time_t missed = ToolHelper::get_instance()->getTime() - 3 * 86400;
  db_base writer;
  // Writes to the same address and database name as the config gives, before init, so that the
  // lobby finds the document when it starts.
  writer.init(mongo.host_port(), "engine_game");
  ASSERT_EQ(writer.insert(tbl_brinemor_lobby,
                          bson_doc().add("key", 1).add("dailyRefresh", bson_date{static_cast<int64_t>(missed) * 1000})),
            "");

  config["hit_trace"] = "1";
  // Switched off first, so that finding it on after init can only be the work of the config's "1".
  fish_space::hit_trace::set_enabled(false);

  g_order.clear();
  ASSERT_TRUE(engine->init(&config));
  EXPECT_TRUE(fish_space::hit_trace::on()) << "the hit road's trace switch is read at start-up";
  fish_space::hit_trace::set_enabled(false);
  EXPECT_EQ(g_order, (std::vector<std::string>{"load", "new day"})) << "one new day for missed midnights";
  // Three missed days are made up in one step: the next refresh is the coming midnight, not the
  // stored time plus a day.
  EXPECT_EQ(engine->get_lobby().get_daily_refresh(), getTomorrowZeroTime());
  EXPECT_TRUE(engine->is_default_server());
  // "12abc" is not a whole number, so the id becomes 0; its leading 12 is not used.
  EXPECT_EQ(engine->get_server_id(), 0);
  EXPECT_EQ(host.game_version(), "1.0.0");
  EXPECT_EQ(host.game_info_kind(), 1);
  EXPECT_EQ(getEventManager(), host.get_event_manager());
  EXPECT_TRUE(host.get_event_manager()->getEvent(20)) << "module event ids registered on the host's manager";
  // Two systems were registered by the test, so start-up added 25.
  EXPECT_EQ(GlobalSysMgr::get_instance()->sys_count(), 27u);
  EXPECT_NE(subscriber->handle, 0) << "init-time subscription made on the host's manager";
  EXPECT_TRUE(host.get_event_manager()->fire(20, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(subscriber->received, 1) << "a system subscribing in init receives its event";
  EXPECT_FALSE(global_cache::get_instance()->isConnected()) << "no password key, no connection";
  EXPECT_TRUE(rank_cache::get_instance()->isConnected());
  EXPECT_TRUE(task_cache::get_instance()->isConnected()) << "the player task counters' cache";
  redis_worker* grand_prix_writer = grandprix_cache::get_instance()->get_writer();
  ASSERT_NE(grand_prix_writer, nullptr) << "the grand prix's cache has a writer of its own";
  EXPECT_TRUE(grand_prix_writer->is_running());
  EXPECT_NE(grand_prix_writer, task_cache::get_instance()->get_writer());
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "configDB not found!"), log.lines.end());

  // Players: enter binds both ways and fires event 1 with the host player.
  std::vector<void*> entered;
  subscribeEvent(1, [&](CMemoryBuffer*, CEvent*, void* a, void*, void*) { entered.push_back(a); });
  auto player = boost::make_shared<host::host_player>(7, "seven");
  host.add_player(player);
  EXPECT_TRUE(engine->player_enter(player));
  EXPECT_FALSE(engine->player_enter(player)) << "already in the lobby";
  ASSERT_EQ(entered.size(), 1u);
  // The event carries an untyped pointer made from i_game_player*. The cast to that base has to
  // come first, as a base's address may differ from that of the whole object.
  EXPECT_EQ(entered[0], static_cast<void*>(static_cast<i_game_player*>(player.get())));
  ASSERT_TRUE(player->get_phandler());
  EXPECT_EQ(player->get_phandler()->get_player(), player);

  auto stranger = boost::make_shared<host::host_player>(8, "eight");
  // The two answers differ: 2 for a player who never entered the lobby, 1 for player 7 following
  // himself.
  EXPECT_EQ(engine->player_follow(stranger, 7), 2);
  EXPECT_EQ(engine->player_follow(player, 7), 1);

  // No room 12 nor 0: each refused seat tells the robot manager (16100) and the host.
  robot_mgr::get_instance()->clear();
  // The code's last two digits are split off to get the room: 1203 gives room 12, and 7 gives room
  // 0.
  engine->player_enter_by_code(7, 1203);
  engine->player_enter_by_code(7, 7);
  engine->player_enter_by_code(99, 1203);  // not in the lobby: nothing
  std::vector<std::pair<int32_t, int>> robot_posts;
  for (const auto& in : robot_mgr::get_instance()->robot_messages())
    robot_posts.emplace_back(static_cast<int32_t>(in.robot_id), in.packet_id);
  EXPECT_EQ(robot_posts, (std::vector<std::pair<int32_t, int>>{{7, 16100}, {7, 16100}}));
  EXPECT_EQ(host.removed_players(), (std::vector<int64_t>{7, 7})) << "a failed join tells the host";

  g_order.clear();
  engine->heartbeat(0.25);
  EXPECT_EQ(g_order, std::vector<std::string>{"heartbeat 0.250000"});

  g_order.clear();
  // Emptied so that the fixed positions below count from the first line of the daily run.
  log.lines.clear();
  engine->daily();
  EXPECT_EQ(g_order, std::vector<std::string>{"new day"});
  // The rank robots' midnight line comes from the systems' new day.
  // The arena's and the freedom match's midnight lines too, in the systems' order.
  ASSERT_EQ(log.lines.size(), 9u);
  EXPECT_EQ(log.lines[0], "服务器各ROOM 0点处理开始");
  EXPECT_EQ(log.lines[5], "竞技场0点");
  EXPECT_EQ(log.lines[6], "自由场0点");
  EXPECT_EQ(log.lines[7], "0点机器人刷新时间重置");
  EXPECT_EQ(log.lines[8], "服务器0点处理结束");

  engine->player_leave(7, 12345);
  EXPECT_FALSE(player->get_phandler()) << "the module's player is released";
  EXPECT_EQ(engine->get_lobby().player_count(), 0u);

  g_order.clear();
  engine->exit();
  // The host is told first, then the systems leave, and the log stops last, so a system can still
  // log while it exits.
  EXPECT_EQ(g_order, (std::vector<std::string>{"host exit", "sys exit", "log stop"}));
  EXPECT_EQ(host.exit_notices(), 1);
  EXPECT_EQ(grandprix_cache::get_instance()->get_writer(), nullptr) << "stopped with the module";
  EXPECT_FALSE(grand_prix_writer->is_running());
  set_logger(nullptr);
  engine->set_ehandler(nullptr);
  db_game::get_instance()->close();  // the stand-in goes with this test
}

// After the engine's test: the first lobby start registers the module's event ids.
TEST(LogicLobby, MaxPlayerClamping) {
  struct Case {
    // Values from 1 to 100000 are kept. Anything outside falls back to 20000 and not to the
    // nearest bound, so 100001 gives 20000.
    int given, kept;
  } cases[] = {{0, 20000}, {-5, 20000}, {100001, 20000}, {100000, 100000}, {1, 1}};
  // Just enough of an engine to start a lobby: packets and tables are the module's real ones,
  // while the system registry is its own and empty, so the global one stays out of it.
  struct idle_engine : lobby_engine {
    int64_t remove_player(int64_t) override { return 0; }
    void start_packets() override { register_module_packets(); }
    void load_tables(logic_lobby& lobby) override { load_module_tables(lobby); }
    game_sys_mgr& global_systems() override { return systems; }
    void close_log_db() override {}
    host_info* host_record() override { return nullptr; }
    game_sys_mgr systems;
  } engine;
  for (const Case& c : cases) {
    // A new lobby for each case, because init takes effect only once per lobby.
    logic_lobby lobby;
    lobby.init(c.given, engine);
    EXPECT_EQ(lobby.get_max_player(), c.kept) << c.given;
    lobby.init(7, engine);
    EXPECT_EQ(lobby.get_max_player(), c.kept) << "a started lobby ignores a second init";
  }
}

}  // namespace engine_test
