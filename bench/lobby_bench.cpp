// The table side of a tick: one full table (four players) queueing typical messages (four
// shots and a fish) and ticking at 0.05 s, so that every tick flushes, and a whole server of
// 5,000 tables (1,000 in each of five rooms) ticked through the lobby, idle (nobody seated)
// and active (one player at every table, a shot queued per table per tick). The
// references do the same work without the table: the same appends of {id, pointer} into
// a plain vector and one virtual host call per flush, for one table and for 5,000; for the
// idle server, a walk over 5,000 seated counts (its rooms skip their tables instead). The
// players enter through the MongoDB stand-in (their documents); the timed runs start after
// every periodic store has run once, so they reach no database. The host is a counting engine.
//
// With live fish: the same full table, and the same 5,000 tables, each scene stocked with
// 40 fish on a long route and four generators releasing a fish a second each (the live
// count after a warm-up of 60 simulated seconds is reported), ticked through the real table
// and scene. Their references add a bare walk over 100 fish clocks per table to the bare
// queue. Allocations are counted by this binary's operator new and reported per tick
// after the warm-up. Each run clears its fish at its end, so the other runs see none.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "common/fish/routemgr.h"
#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "fish_logic.pb.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

#include "counting_new.h"

namespace {

constexpr double kTick = 0.05;
constexpr int kRooms = 5;
constexpr int kTablesPerRoom = 1000;
constexpr int kServerTables = kRooms * kTablesPerRoom;
constexpr int kShotsPerTick = 4;
// The live fish of a stocked scene.
constexpr int kStandingFish = 40;  // on a route that outlives the run
constexpr int kStandingRoute = 3;
constexpr int kStandingKind = 5;
constexpr int kGenerators = 4;
constexpr int kGeneratorRow = 502;  // one fish a second, for a long time
constexpr double kWarmUpStep = 0.1;
constexpr int kWarmUpTicks = 600;  // 60 s: the released fish start to expire at ~20 s
constexpr int kBareFish = 100;

// The host as the module's engine sees it: it counts the batches and the messages.
class counting_engine final : public lobby_engine {
 public:
  int64_t remove_player(int64_t) override { return 0; }
  void start_packets() override { register_module_packets(); }
  void load_tables(logic_lobby& lobby) override { load_module_tables(lobby); }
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
  const std::filesystem::path fixtures = std::filesystem::path(testsupport::source_dir()) / "tests/fixtures/seating";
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
    load_fish_tables();
    xml_table::setConfigRoot(bench_tables_root());
    lobby.set_table_factory(logic_table::factory());
    lobby.init(kServerTables * 4 + 10, engine);
    idle.set_table_factory(logic_table::factory());
    idle.init(100, engine);
    // The players' documents come from the stand-in; the tables were made before it, so
    // none of them reads or writes it.
    db_game::get_instance()->init(mongo.host_port(), "lobby_bench");
  }

  // The fish kinds, groups and routes of the scene fixture.
  static void load_fish_tables() {
    xml_table::setConfigRoot(testsupport::source_dir() + "/tests/fixtures/fish_scene/");
    bool ok = Fish_FishCFG::instance()->load();
    ok = Fish_OddsCFG::instance()->load() && ok;
    ok = Fish_GeneratorCFG::instance()->load() && ok;
    ok = Odds2_HitCoefficient::instance()->load() && ok;
    ok = fish_space::RouteMgr::getInstance()->init() && ok;
    GlobalSysMgr::get_instance()->init();
    if (!ok) std::abort();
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

// Puts the live fish into a table's scene.
void stock(logic_table& t) {
  logic_scene& scene = *t.get_scene();
  for (int i = 0; i < kStandingFish; ++i) {
    fish_space::fish_create_info info;
    info.kind_id = kStandingKind;
    info.route_id = kStandingRoute;
    (void)scene.get_fish_mgr()->create_fish(info);
  }
  for (int i = 0; i < kGenerators; ++i) (void)scene.get_fish_generator_mgr()->create_generator(kGeneratorRow, 0, i, false);
}

void report_live_fish(benchmark::State& state, std::size_t allocations, const logic_table& t) {
  state.counters["allocs_per_tick"] =
      state.iterations() ? static_cast<double>(allocations) / static_cast<double>(state.iterations()) : 0;
  state.counters["live_fish"] = t.get_scene()->get_fish_mgr()->get_fish_count();
}

struct bare_fish {
  double elapsed = 0;
  double life = 1e9;
};

// One table's bare fish clocks: elapsed += dt and the expiry test.
int bare_fish_walk(std::vector<bare_fish>& fish) {
  int expired = 0;
  for (bare_fish& f : fish) {
    f.elapsed += kTick;
    expired += f.elapsed >= f.life;
  }
  return expired;
}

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

void BM_FullTableTickLiveFish(benchmark::State& state) {
  world& w = the_world();
  w.prepare_full_table();
  logic_table& t = w.table(1, 1);
  stock(t);
  for (int i = 0; i < kWarmUpTicks; ++i) t.heartbeat(kWarmUpStep);
  tick_messages m;
  const std::size_t allocations_before = g_allocations;
  for (auto _ : state) {
    for (const auto& shot : m.shots) t.broadcast(shot);
    t.broadcast(m.fish);
    t.heartbeat(kTick);
  }
  report_live_fish(state, g_allocations - allocations_before, t);
  if (!t.queued().empty()) state.SkipWithError("the queue was not flushed");
  t.get_scene()->clear_fish();
  state.SetItemsProcessed(state.iterations());
}

void BM_BareTableQueueFishClocks(benchmark::State& state) {
  tick_messages m;
  std::vector<msg_packet_one> queue;
  std::vector<int32_t> ids{1, 2, 3, 4};
  std::vector<bare_fish> fish(kBareFish);
  std::unique_ptr<bare_host> host = std::make_unique<counting_bare_host>();
  for (auto _ : state) {
    for (const auto& shot : m.shots) queue.push_back(msg_packet_one{static_cast<uint16_t>(shot->packet_id()), shot});
    queue.push_back(msg_packet_one{static_cast<uint16_t>(m.fish->packet_id()), m.fish});
    benchmark::DoNotOptimize(bare_fish_walk(fish));
    host->send(&ids, &queue);
    queue.clear();
    benchmark::ClobberMemory();
  }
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

void BM_ServerTickLiveFish(benchmark::State& state) {
  world& w = the_world();
  w.prepare_full_table();
  w.prepare_server();
  std::vector<logic_table*> tables;
  for (int room = 1; room <= kRooms; ++room) {
    for (int t = 1; t <= kTablesPerRoom; ++t) tables.push_back(&w.table(room, static_cast<uint16_t>(t)));
  }
  for (logic_table* t : tables) stock(*t);
  for (int i = 0; i < kWarmUpTicks; ++i) w.lobby.heartbeat(kWarmUpStep);
  tick_messages m;
  const int64_t before = w.engine.batches;
  const std::size_t allocations_before = g_allocations;
  for (auto _ : state) {
    for (logic_table* t : tables) t->broadcast(m.shots[0]);
    w.lobby.heartbeat(kTick);
  }
  report_live_fish(state, g_allocations - allocations_before, *tables.front());
  state.counters["allocs_per_table_tick"] = state.counters["allocs_per_tick"] / kServerTables;
  if (w.engine.batches - before < static_cast<int64_t>(state.iterations()) * kServerTables)
    state.SkipWithError("a table did not flush");
  for (logic_table* t : tables) t->get_scene()->clear_fish();
  state.SetItemsProcessed(state.iterations());
}

void BM_BareServerQueuesFishClocks(benchmark::State& state) {
  tick_messages m;
  std::vector<std::vector<msg_packet_one>> queues(kServerTables);
  std::vector<std::vector<int32_t>> ids(kServerTables, std::vector<int32_t>{1});
  std::vector<std::vector<bare_fish>> fish(kServerTables, std::vector<bare_fish>(kBareFish));
  std::unique_ptr<bare_host> host = std::make_unique<counting_bare_host>();
  for (auto _ : state) {
    for (auto& q : queues) q.push_back(msg_packet_one{static_cast<uint16_t>(m.shots[0]->packet_id()), m.shots[0]});
    for (int i = 0; i < kServerTables; ++i) {
      benchmark::DoNotOptimize(bare_fish_walk(fish[static_cast<size_t>(i)]));
      host->send(&ids[static_cast<size_t>(i)], &queues[static_cast<size_t>(i)]);
      queues[static_cast<size_t>(i)].clear();
    }
    benchmark::ClobberMemory();
  }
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
BENCHMARK(BM_FullTableTickLiveFish)->UseRealTime();
BENCHMARK(BM_BareTableQueueFishClocks)->UseRealTime();
BENCHMARK(BM_ServerTickLiveFish)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BareServerQueuesFishClocks)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  return bench_ratio::run(argc, argv,
                          {{"BM_FullTableTickFlush/real_time", "BM_BareTableQueue/real_time", measure::time},
                           {"BM_ServerTickActive/real_time", "BM_BareServerQueues/real_time", measure::time},
                           {"BM_ServerTickIdle/real_time", "BM_BareTableWalk/real_time", measure::time},
                           {"BM_FullTableTickLiveFish/real_time", "BM_BareTableQueueFishClocks/real_time", measure::time},
                           {"BM_ServerTickLiveFish", "BM_BareServerQueuesFishClocks", measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}
