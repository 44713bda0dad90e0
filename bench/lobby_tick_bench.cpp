// One lobby tick with 1, 10, 50 and 100 full tables: four players seated at every table
// (entered through the MongoDB stand-in behind the game and log databases, so their periodic
// stores and reads run as in play: through the game database's worker, which the tick
// pumps first as the engine does), each scene stocked with 40 fish on a long route and four
// generators releasing a fish a second (each table's a tick later in the second than the
// table before's), and per table four shots and a created fish queued
// before every tick of 0.05 s, so every tick flushes. Each run is 1,200 ticks (60 simulated
// seconds, past every periodic store twice) after a warm-up of 60 simulated seconds; every
// tick is timed on its own and the run reports the median (p50_us) and the 99th percentile
// (p99_us). Each size has its own lobby (the lobbies share the room list: one room per size,
// the other rooms' tables stay empty). The reference, in the same run, does the tables' bare
// work: the same appends of {id, pointer} into a plain vector, one virtual host call per
// table and a walk over 100 bare fish clocks per table.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "common/fish/routemgr.h"
#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/tables/odds2_hitcoefficient.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_generatorcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "seated_world.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTick = 0.05;
constexpr int kTicksPerRun = 1200;
constexpr int kTicksPerSecond = 20;
constexpr int kSeats = 4;
constexpr int kSizes[] = {1, 10, 50, 100};  // tables of rooms 1 to 4
constexpr int kStandingFish = 40;
constexpr int kStandingRoute = 3;
constexpr int kStandingKind = 5;
constexpr int kGenerators = 4;
constexpr int kGeneratorRow = 502;
constexpr double kWarmUpStep = 0.1;
constexpr int kWarmUpTicks = 600;
constexpr int kBareFish = 100;

using bench_world::counting_engine;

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

int room_of(int tables) {
  for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
    if (kSizes[i] == tables) return i + 1;
  }
  std::abort();
}

std::string bench_tables_root() {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "brine_lobby_tick_bench";
  fs::create_directories(root);
  const fs::path fixtures = fs::path(testsupport::source_dir()) / "tests/fixtures/seating";
  for (const char* name : {"Fish_TurretLevelCFG.xml", "Fish_TurretSetCFG.xml", "M_ItemCFG.xml", "M_InsideId.xml"})
    fs::copy_file(fixtures / name, root / name, fs::copy_options::overwrite_existing);
  std::ofstream rooms(root / "Fish_RoomCFG.xml");
  rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n";
  for (int i = 0; i < static_cast<int>(std::size(kSizes)); ++i) {
    rooms << "  <Data RoomID=\"" << i + 1 << "\" RoomType=\"4\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\""
          << kSizes[i] << "\" MinRate=\"1\" MaxRate=\"1000\" SceneIds=\"1,2,3\" />\n";
  }
  rooms << "</Fish_RoomCFG>\n";
  return root.string() + "/";
}

// The fish kinds, groups and routes of the scene fixture, the databases and the room list.
struct shared_world {
  shared_world() {
    set_event_manager(&events);
    xml_table::setConfigRoot(testsupport::source_dir() + "/tests/fixtures/fish_scene/");
    bool ok = Fish_FishCFG::instance()->load();
    ok = Fish_OddsCFG::instance()->load() && ok;
    ok = Fish_GeneratorCFG::instance()->load() && ok;
    ok = Odds2_HitCoefficient::instance()->load() && ok;
    ok = fish_space::RouteMgr::getInstance()->init() && ok;
    if (!ok) std::abort();
    GlobalSysMgr::get_instance()->init();
    xml_table::setConfigRoot(bench_tables_root());
    db_game::get_instance()->init(mongo.host_port(), "lobby_tick_bench");
    log_db_init(mongo.host_port(), "lobby_tick_bench_log");
    worker = std::make_unique<db_worker>(*db_game::get_instance());
    worker->start();
    db_game::get_instance()->set_worker(worker.get());
  }
  // One tick as the engine runs it: the worker's answers first, then the lobby.
  void tick(logic_lobby& lobby, double elapsed) {
    worker->pump();
    lobby.heartbeat(elapsed);
  }
  // Writes what waits; later stores are synchronous again.
  void stop_worker() {
    db_game::get_instance()->set_worker(nullptr);
    worker->stop();
  }
  CEventManager events;
  testsupport::MongoStandin mongo;
  counting_engine engine;
  std::unique_ptr<db_worker> worker;
};

shared_world& shared() {
  static auto* w = new shared_world();
  return *w;
}

// A lobby whose room of `tables` tables is full and stocked, warmed up.
struct full_lobby {
  explicit full_lobby(int tables) : room(room_of(tables)) {
    shared_world& s = shared();
    lobby.set_table_factory(logic_table::factory());
    lobby.init(tables * kSeats + 10, s.engine);
    static int64_t next_id = 200000;
    for (int t = 1; t <= tables; ++t) {
      for (int seat = 0; seat < kSeats; ++seat) {
        const int64_t id = ++next_id;
        auto p = boost::make_shared<host::host_player>(id, "bench");
        p->set_attribute(host::attr_gold, 1000000);
        p->set_attribute(host::attr_turret_level, 3);
        players.push_back(p);
        if (!lobby.player_enter(p) || lobby.join_room(static_cast<int32_t>(id), room, static_cast<uint16_t>(t)) != 1) {
          std::fprintf(stderr, "player %lld did not sit\n", static_cast<long long>(id));
          std::abort();
        }
      }
      logic_table& table = static_cast<logic_table&>(*lobby.get_room(room)->get_tables().at(static_cast<uint16_t>(t)));
      full.push_back(&table);
      logic_scene& scene = *table.get_scene();
      for (int i = 0; i < kStandingFish; ++i) {
        fish_space::fish_create_info info;
        info.kind_id = kStandingKind;
        info.route_id = kStandingRoute;
        (void)scene.get_fish_mgr()->create_fish(info);
      }
      for (int i = 0; i < kGenerators; ++i)
        (void)scene.get_fish_generator_mgr()->create_generator(kGeneratorRow, 0, i, false);
      // A server's tables fill as their players come, not in one instant: each table's
      // generators start a tick later in the second than the table before, so that the
      // tables' releases (and their fish's departures a route later) fall in different
      // ticks instead of all in one tick a second.
      scene.get_fish_generator_mgr()->heartbeat(static_cast<float>((t % kTicksPerSecond) * kTick));
    }
    for (int i = 0; i < kWarmUpTicks; ++i) s.tick(lobby, kWarmUpStep);
    for (int i = 0; i < kSeats; ++i) {
      auto shot = boost::make_shared<fish_protocols::packetl2c_bc_manual_fire>();
      shot->set_player_id(i + 1);
      shots.push_back(shot);
    }
    fish = boost::make_shared<fish_protocols::packetl2c_bc_create_fish>();
  }
  int room;
  logic_lobby lobby;
  std::vector<boost::shared_ptr<host::host_player>> players;
  std::vector<logic_table*> full;
  std::vector<boost::shared_ptr<fish_protocols::packetl2c_bc_manual_fire>> shots;
  boost::shared_ptr<fish_protocols::packetl2c_bc_create_fish> fish;
};

// The lobbies live until the process ends (they are not torn down at exit).
full_lobby& lobby_of(int tables) {
  static auto* lobbies = new std::map<int, std::unique_ptr<full_lobby>>();
  std::unique_ptr<full_lobby>& kept = (*lobbies)[tables];
  if (!kept) kept = std::make_unique<full_lobby>(tables);
  return *kept;
}

// The median and the 99th percentile of the ticks, in microseconds.
void report_ticks(benchmark::State& state, std::vector<double>& ticks_us) {
  if (ticks_us.empty()) return;
  std::sort(ticks_us.begin(), ticks_us.end());
  const auto at = [&](double share) {
    return ticks_us[std::min(ticks_us.size() - 1, static_cast<std::size_t>(share * static_cast<double>(ticks_us.size())))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = ticks_us.back();
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_LobbyTick(benchmark::State& state) {
  full_lobby& l = lobby_of(static_cast<int>(state.range(0)));
  std::vector<double> ticks;
  ticks.reserve(kTicksPerRun);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (logic_table* t : l.full) {
      for (const auto& shot : l.shots) t->broadcast(shot);
      t->broadcast(l.fish);
    }
    shared().tick(l.lobby, kTick);
    ticks.push_back(micros_since(start));
  }
  for (logic_table* t : l.full) {
    if (!t->queued().empty()) state.SkipWithError("a table was not flushed");
  }
  report_ticks(state, ticks);
}

struct bare_fish {
  double elapsed = 0;
  double life = 1e9;
};

void BM_BareTables(benchmark::State& state) {
  const int tables = static_cast<int>(state.range(0));
  const boost::shared_ptr<fish_protocols::packetl2c_bc_manual_fire> shot =
      boost::make_shared<fish_protocols::packetl2c_bc_manual_fire>();
  const boost::shared_ptr<fish_protocols::packetl2c_bc_create_fish> fish =
      boost::make_shared<fish_protocols::packetl2c_bc_create_fish>();
  std::vector<std::vector<msg_packet_one>> queues(static_cast<std::size_t>(tables));
  std::vector<std::vector<int32_t>> ids(static_cast<std::size_t>(tables), std::vector<int32_t>{1, 2, 3, 4});
  std::vector<std::vector<bare_fish>> clocks(static_cast<std::size_t>(tables), std::vector<bare_fish>(kBareFish));
  std::unique_ptr<bare_host> host = std::make_unique<counting_bare_host>();
  std::vector<double> ticks;
  ticks.reserve(kTicksPerRun);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < queues.size(); ++i) {
      std::vector<msg_packet_one>& q = queues[i];
      for (int s = 0; s < kSeats; ++s) q.push_back(msg_packet_one{static_cast<uint16_t>(shot->packet_id()), shot});
      q.push_back(msg_packet_one{static_cast<uint16_t>(fish->packet_id()), fish});
      int expired = 0;
      for (bare_fish& f : clocks[i]) {
        f.elapsed += kTick;
        expired += f.elapsed >= f.life;
      }
      benchmark::DoNotOptimize(expired);
      host->send(&ids[i], &q);
      q.clear();
    }
    benchmark::ClobberMemory();
    ticks.push_back(micros_since(start));
  }
  report_ticks(state, ticks);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int tables : kSizes) b->Arg(tables);
}

BENCHMARK(BM_LobbyTick)->Apply(sizes)->Iterations(kTicksPerRun)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTables)->Apply(sizes)->Iterations(kTicksPerRun)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int result = bench_ratio::run(argc, argv, {{"BM_LobbyTick", "BM_BareTables", bench_ratio::measure::time}},
                                      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
  shared().stop_worker();
  log_db_close();
  return result;
}
