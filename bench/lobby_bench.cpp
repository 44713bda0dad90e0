// The table side of a tick: one full table (four players) queueing typical messages (four
// shots and a fish) and ticking at 0.05 s, so that every tick flushes, and a whole server of
// 5,000 tables (1,000 in each of five rooms) ticked through the lobby, idle (nobody seated)
// and active (one player at every table, a shot queued per table per tick). The
// references do the same work without the table: the same appends of {id, pointer} into
// a plain vector and one virtual host call per flush, for one table and for 5,000; for the
// idle server, a walk over 5,000 seated counts (its rooms skip their tables instead). The
// players enter through the MongoDB stand-in (their documents); the timed runs start after
// every periodic store has run once, so they reach no database. The host is a counting engine.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fish_logic.pb.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

constexpr double kTick = 0.05;
constexpr int kRooms = 5;
constexpr int kTablesPerRoom = 1000;
constexpr int kServerTables = kRooms * kTablesPerRoom;
constexpr int kShotsPerTick = 4;

// The host as the module's engine sees it: it counts the batches and the messages.
class counting_engine final : public lobby_engine {
 public:
  int64_t remove_player(int64_t) override { return 0; }
  game_sys_mgr& global_systems() override { return systems_; }
  void close_log_db() override {}
  host_info* host_record() override { return nullptr; }
  void send_table_msgs(std::vector<int32_t>* ids, std::vector<msg_packet_one>* msgs) override {
    ++batches;
    messages += msgs->size() * ids->size();
  }
  int64_t batches = 0;
  std::size_t messages = 0;

 private:
  game_sys_mgr systems_;
};

// A reference host call the compiler cannot see through.
class bare_host {
 public:
  virtual ~bare_host() = default;
  virtual void send(std::vector<int32_t>* ids, std::vector<msg_packet_one>* msgs) = 0;
};
class counting_bare_host final : public bare_host {
 public:
  void send(std::vector<int32_t>* ids, std::vector<msg_packet_one>* msgs) override {
    messages += msgs->size() * ids->size();
  }
  std::size_t messages = 0;
};

std::string bench_tables_root() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "brine_lobby_bench";
  std::filesystem::create_directories(root);
  const std::filesystem::path fixtures = std::filesystem::path(BRINE_SOURCE_DIR) / "tests/fixtures/seating";
  for (const char* name : {"Fish_TurretLevelCFG.xml", "Fish_TurretSetCFG.xml", "M_ItemCFG.xml", "M_InsideId.xml"})
    std::filesystem::copy_file(fixtures / name, root / name, std::filesystem::copy_options::overwrite_existing);
  std::ofstream rooms(root / "Fish_RoomCFG.xml");
  rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n";
  for (int id = 1; id <= kRooms; ++id) {
    rooms << "  <Data RoomID=\"" << id << "\" RoomType=\"4\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\""
          << kTablesPerRoom << "\" MinRate=\"1\" MaxRate=\"1000\" SceneIds=\"1,2,3\" />\n";
  }
  rooms << "</Fish_RoomCFG>\n";
  return root.string() + "/";
}

// The module world of the benchmarks: made once, its players entered once.
struct world {
  world() {
    set_event_manager(&events);
    xml_table::setConfigRoot(bench_tables_root());
    lobby.set_table_factory(logic_table::factory());
    lobby.init(kServerTables * 4 + 10, engine);
    idle.set_table_factory(logic_table::factory());
    idle.init(100, engine);
    // The players' documents come from the stand-in; the tables were made before it, so
    // none of them reads or writes it.
    db_game::get_instance()->init(mongo.host_port(), "lobby_bench");
  }

  // One real player entered and seated at the table; false when it did not enter.
  bool seat(int64_t id, int room, uint16_t table) {
    auto p = boost::make_shared<host::host_player>(id, "bench");
    p->set_attribute(host::attr_gold, 1000000);
    p->set_attribute(host::attr_turret_level, 3);
    players.push_back(p);
    return lobby.player_enter(p) && lobby.join_room(static_cast<int32_t>(id), room, table) == 1;
  }

  logic_table& table(int room, uint16_t id) {
    return static_cast<logic_table&>(*lobby.get_room(room)->get_tables().at(id));
  }

  void prepare_server() {
    if (server_ready) return;
    server_ready = true;
    int64_t id = 100000;
    for (int room = 1; room <= kRooms; ++room) {
      for (int t = 1; t <= kTablesPerRoom; ++t) {
        if (room == 1 && t == 1) continue;  // the full table of the first benchmark
        if (!seat(++id, room, static_cast<uint16_t>(t))) std::fprintf(stderr, "player %lld did not sit\n", (long long)id);
      }
    }
    settle();
  }

  void prepare_full_table() {
    if (full_ready) return;
    full_ready = true;
    for (int64_t id = 1; id <= 4; ++id) {
      if (!seat(id, 1, 1)) std::fprintf(stderr, "player %lld did not sit\n", (long long)id);
    }
    settle();
  }

  // Runs past every periodic store once: with nothing changed afterwards, the timed runs
  // make no database call.
  void settle() {
    for (int i = 0; i < 31 / kTick; ++i) lobby.heartbeat(kTick);
  }

  CEventManager events;
  testsupport::MongoStandin mongo;
  counting_engine engine;
  logic_lobby lobby;
  logic_lobby idle;  // the same rooms and tables, nobody seated
  std::vector<boost::shared_ptr<host::host_player>> players;
  bool server_ready = false;
  bool full_ready = false;
};

world& the_world() {
  static world* w = new world();
  return *w;
}

// The typical messages of a tick: four shots (one per seat) and a created fish.
struct tick_messages {
  tick_messages() {
    for (int i = 0; i < kShotsPerTick; ++i) {
      auto shot = boost::make_shared<fish_protocols::packetl2c_bc_manual_fire>();
      shot->set_player_id(i + 1);
      shots.push_back(shot);
    }
    fish = boost::make_shared<fish_protocols::packetl2c_bc_create_fish>();
  }
  std::vector<boost::shared_ptr<fish_protocols::packetl2c_bc_manual_fire>> shots;
  boost::shared_ptr<fish_protocols::packetl2c_bc_create_fish> fish;
};

void BM_FullTableTickFlush(benchmark::State& state) {
  world& w = the_world();
  w.prepare_full_table();
  logic_table& t = w.table(1, 1);
  tick_messages m;
  for (auto _ : state) {
    for (const auto& shot : m.shots) t.broadcast(shot);
    t.broadcast(m.fish);
    t.heartbeat(kTick);
  }
  if (!t.queued().empty()) state.SkipWithError("the queue was not flushed");
  state.SetItemsProcessed(state.iterations());
}

void BM_BareTableQueue(benchmark::State& state) {
  tick_messages m;
  std::vector<msg_packet_one> queue;
  std::vector<int32_t> ids{1, 2, 3, 4};
  std::unique_ptr<bare_host> host = std::make_unique<counting_bare_host>();
  for (auto _ : state) {
    for (const auto& shot : m.shots) queue.push_back(msg_packet_one{static_cast<uint16_t>(shot->packet_id()), shot});
    queue.push_back(msg_packet_one{static_cast<uint16_t>(m.fish->packet_id()), m.fish});
    host->send(&ids, &queue);
    queue.clear();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ServerTickIdle(benchmark::State& state) {
  world& w = the_world();
  for (auto _ : state) w.idle.heartbeat(kTick);
  state.SetItemsProcessed(state.iterations());
}

void BM_ServerTickActive(benchmark::State& state) {
  world& w = the_world();
  w.prepare_full_table();
  w.prepare_server();
  std::vector<logic_table*> tables;
  for (int room = 1; room <= kRooms; ++room) {
    for (int t = 1; t <= kTablesPerRoom; ++t) tables.push_back(&w.table(room, static_cast<uint16_t>(t)));
  }
  tick_messages m;
  const int64_t before = w.engine.batches;
  for (auto _ : state) {
    for (logic_table* t : tables) t->broadcast(m.shots[0]);
    w.lobby.heartbeat(kTick);
  }
  if (w.engine.batches - before < static_cast<int64_t>(state.iterations()) * kServerTables)
    state.SkipWithError("a table did not flush");
  state.SetItemsProcessed(state.iterations());
}

void BM_BareServerQueues(benchmark::State& state) {
  tick_messages m;
  std::vector<std::vector<msg_packet_one>> queues(kServerTables);
  std::vector<std::vector<int32_t>> ids(kServerTables, std::vector<int32_t>{1});
  std::unique_ptr<bare_host> host = std::make_unique<counting_bare_host>();
  for (auto _ : state) {
    for (auto& q : queues) q.push_back(msg_packet_one{static_cast<uint16_t>(m.shots[0]->packet_id()), m.shots[0]});
    for (int i = 0; i < kServerTables; ++i) {
      host->send(&ids[static_cast<size_t>(i)], &queues[static_cast<size_t>(i)]);
      queues[static_cast<size_t>(i)].clear();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The idle server's reference: a walk over 5,000 tables that each test their seated count.
void BM_BareTableWalk(benchmark::State& state) {
  std::vector<uint16_t> seated(kServerTables, 0);
  int64_t active = 0;
  for (auto _ : state) {
    for (uint16_t s : seated) active += s != 0;
    benchmark::DoNotOptimize(active);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FullTableTickFlush)->UseRealTime();
BENCHMARK(BM_BareTableWalk)->UseRealTime();
BENCHMARK(BM_BareTableQueue)->UseRealTime();
BENCHMARK(BM_ServerTickIdle)->UseRealTime();
BENCHMARK(BM_ServerTickActive)->UseRealTime();
BENCHMARK(BM_BareServerQueues)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv,
                          {{"BM_FullTableTickFlush/real_time", "BM_BareTableQueue/real_time", measure::time},
                           {"BM_ServerTickActive/real_time", "BM_BareServerQueues/real_time", measure::time},
                           {"BM_ServerTickIdle/real_time", "BM_BareTableWalk/real_time", measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}
