// The player tick of 20,000 players, one heartbeat of 0.1 s each per iteration, walked as
// the lobby walks its player map (each player held through its tick): half of them seated
// at a table, a quarter robots with a drained request queue, every bag holding eight items
// (torpedoes, cards and stones), each player with its default proxy and its own systems.
// The reference walks the same map and reads each player's idle time: the least a tick of
// every player costs. "core_share" is the share of one core the tick takes at the host's
// ten heartbeats a second (seconds per iteration × 10). The game and log databases are
// connected to the MongoDB stand-in and every player is entered through them as the lobby
// enters it (a robot's document read through the game database's worker, a person's read
// at its login, then its first store written through the worker), so its timers that run
// out read and write what they do in play, through the worker as in play (pumped before
// each tick, as the engine does). Each run is 600 ticks (60 simulated seconds), past every
// periodic store and read once, so the figure is their average; "db_players" is the number
// entered through the databases. The entry prints how long it took (on stderr) and gives up
// after kEntryLimit, so a run always ends by itself.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/engine/game_engine.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/robot/robot_requests.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/xml_table.h"

namespace {

using fish_space::logic_player;

constexpr int kPlayers = 20000;
constexpr int kRoom = 1;
constexpr double kTick = 0.1;
constexpr double kTicksPerSecond = 10.0;
constexpr int kTicksPerRun = 600;
// Players seated, robots among them, bag items (id, category, count).
constexpr int kSeatedEvery = 2;
constexpr int kRobotEvery = 4;
// How long entering every player may take before the run gives up, and how often it says
// how far it got.
constexpr std::chrono::minutes kEntryLimit{10};
constexpr int kEntryReportEvery = 5000;
struct bag_item {
  int id, category, count;
};
constexpr bag_item kBag[] = {{5, 4, 3}, {8, 5, 2}, {9, 6, 1}, {17, 4, 2}, {23, 17, 1}, {24, 17, 4}, {18, 11, 6},
                             {52, 11, 2}};

// A table that seats everyone and records nothing.
class quiet_table final : public fish_space::i_player_table {
 public:
  const Fish_RoomCFGData* get_room_cfg() const override { return Fish_RoomCFG::instance()->getData(kRoom); }
  int32_t get_room_object_id() const override { return kRoom; }
  player_id_t get_seat_player_id(int) const override { return 0; }
  void leave_seat(player_id_t) override {}
  void kick_player(player_id_t) override {}
  void broadcast(uint16_t, const boost::shared_ptr<google::protobuf::Message>&) override {}
  bool has_scene() const override { return true; }
  void change_rate(logic_player&, int32_t) override {}
  int32_t fire(player_id_t, fish_space::fire_info&) override { return 1; }
  void item_use_notice(player_id_t, int32_t, int32_t, bool) override {}
  void add_abandoned_bullets(int64_t) override {}
  void add_drill_outlay(int32_t, int64_t) override {}
};

void fill_tables() {
  const std::pair<const char*, int> values[] = {{"FreeAutomatic", 600}, {"CheckTimeOut", 3600}};
  for (const auto& [key, value] : values) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = value;
    Fish_BaseInfo::instance()->getMapData()[key] = row;
  }
  for (const bag_item& item : kBag) {
    M_ItemCFGData row;
    row.mItemId = item.id;
    row.mItemCategory = item.category;
    row.mItemGame = 1;
    row.mGoldValue = 100;
    M_ItemCFG::instance()->getMapData()[item.id] = row;
  }
  Fish_RoomCFGData room;
  room.mRoomID = kRoom;
  room.mRoomType = 1;
  room.mRateList = {1, 10};
  Fish_RoomCFG::instance()->getMapData()[kRoom] = room;
}

// The players as the lobby keeps them, made once per binary.
struct world {
  testsupport::MongoStandin mongo;
  host::host_ehandler host_handler;
  quiet_table table;
  std::vector<boost::shared_ptr<host::host_player>> hosts;
  std::map<int64_t, boost::shared_ptr<logic_player>> players;
  std::unique_ptr<db_worker> worker;
  int entered = 0;

  world() {
    xml_table::setConfigRoot(testsupport::source_dir() + "/tests/fixtures/module/");
    game_engine::get_instance()->set_ehandler(&host_handler);
    set_event_manager(host_handler.get_event_manager());
    db_game::get_instance()->init(mongo.host_port(), "player_tick_bench");
    log_db_init(mongo.host_port(), "player_tick_bench_log");
    worker = std::make_unique<db_worker>(*db_game::get_instance());
    worker->start();
    db_game::get_instance()->set_worker(worker.get());
    fill_tables();
    const auto start = std::chrono::steady_clock::now();
    auto within_limit = [&] {
      if (std::chrono::steady_clock::now() - start < kEntryLimit) return true;
      std::fprintf(stderr, "player_tick_bench: %d of %d players entered in %lld s, giving up\n", entered, kPlayers,
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kEntryLimit).count()));
      std::exit(1);  // the stand-in goes with the process
    };
    auto count_entered = [&](bool ok) {
      if (!ok) std::abort();
      if (++entered % kEntryReportEvery == 0) {
        std::fprintf(stderr, "player_tick_bench: %d players entered after %.1f s\n", entered, seconds_since(start));
      }
    };
    for (int i = 0; i < kPlayers; ++i) {
      const int64_t id = 100000 + i;
      auto host = boost::make_shared<host::host_player>(id, "p");
      host->set_attribute(host::attr_gold, 100000);
      host->set_robot(i % kRobotEvery == 0);
      boost::shared_ptr<logic_player> player = logic_player::create();
      player->set_player(host);
      host->set_phandler(player);
      // As the lobby enters them: a robot through a read of the worker, answered at a pump.
      if (host->is_robot()) {
        player->load_game_object_later([&count_entered, player](logic_player::load_result loaded) {
          count_entered(player->on_enter(nullptr, loaded));
        });
      } else {
        count_entered(player->on_enter(nullptr));
      }
      worker->pump();
      (void)within_limit();
      hosts.push_back(host);
      players.emplace(id, player);
    }
    while (entered < kPlayers && within_limit()) {
      worker->pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fprintf(stderr, "player_tick_bench: %d players entered through the databases in %.1f s\n", entered,
                 seconds_since(start));
    for (int i = 0; i < kPlayers; ++i) {
      const boost::shared_ptr<logic_player>& player = players.at(100000 + i);
      // Bag changes at a table stay in memory.
      (void)player->enter_table(&table);
      for (const bag_item& item : kBag) (void)player->add_item(item.id, item.count, 1, std::string());
      if (hosts[i]->is_robot()) {
        player->robot_queue().post(0, boost::make_shared<fish_protocols::packetc2l_req_lottery_mysterous_shell>());
        (void)player->robot_queue().service(player->get_player(), 1);
      }
      if (i % kSeatedEvery != 0) (void)player->enter_table(nullptr);
      // Past the first tick's start of the channel period.
      player->heartbeat(kTick);
    }
  }

  static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

world& the_world() {
  static world* w = new world();  // lives until the process ends
  return *w;
}

void report_share(benchmark::State& state, std::chrono::steady_clock::duration spent) {
  const double seconds = std::chrono::duration<double>(spent).count();
  state.counters["core_share"] = benchmark::Counter(seconds * kTicksPerSecond, benchmark::Counter::kAvgIterations);
  state.counters["players"] = kPlayers;
  state.counters["db_players"] = the_world().entered;
}

void BM_PlayerTick(benchmark::State& state) {
  world& w = the_world();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    w.worker->pump();
    for (auto it = w.players.begin(); it != w.players.end();) {
      const boost::shared_ptr<logic_player> player = (it++)->second;
      player->heartbeat(kTick);
    }
  }
  report_share(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_PlayerTick)->Unit(benchmark::kMillisecond)->Iterations(kTicksPerRun);

void BM_RefTouchPlayers(benchmark::State& state) {
  world& w = the_world();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    double idle = 0.0;
    for (auto it = w.players.begin(); it != w.players.end();) {
      const boost::shared_ptr<logic_player> player = (it++)->second;
      idle += player->play_state().idle_seconds;
    }
    benchmark::DoNotOptimize(idle);
  }
  report_share(state, std::chrono::steady_clock::now() - start);
}
BENCHMARK(BM_RefTouchPlayers)->Unit(benchmark::kMillisecond)->Iterations(kTicksPerRun);

}  // namespace

int main(int argc, char** argv) {
  using bench_ratio::measure;
  the_world();
  const int result = bench_ratio::run(argc, argv, {{"BM_PlayerTick", "BM_RefTouchPlayers", measure::time}},
                                      {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
  db_game::get_instance()->set_worker(nullptr);
  // What the ticks posted faster than the stand-in took it (the worker merges a document's
  // waiting "$set" updates, so this stays near one write per document).
  const size_t waiting = the_world().worker->waiting();
  const auto stopping = std::chrono::steady_clock::now();
  the_world().worker->stop();
  std::fprintf(stderr, "player_tick_bench: the worker's stop carried out %zu waiting jobs in %.1f s\n", waiting,
               world::seconds_since(stopping));
  log_db_close();
  return result;
}
