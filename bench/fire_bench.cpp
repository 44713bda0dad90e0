// One ordinary shot of a seated player through the fire road (the player's fire, the
// scene's checks and cost, the bullet in the turret, the fire broadcast queued), with the
// module's logger discarding (/0) and writing to files (/1). The reference, in the same
// run, is a bare protobuf parse of the client's fire packet and a serialize of the
// broadcast the shot makes: the work the host does for the same shot. Each iteration
// removes the shot's bullet again and the table's queue is flushed to a counting engine
// every 64 shots, so nothing grows.
#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "fish_logic.pb.h"
#include "game_brinemor/engine/global_sys_mgr.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/fire_info.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/clogmt.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/xml_table.h"

namespace {

constexpr int kRoom = 1;
constexpr int64_t kPlayer = 7001;
constexpr int32_t kRate = 10;
constexpr int kFlushEvery = 64;

class counting_engine final : public lobby_engine {
 public:
  int64_t remove_player(int64_t) override { return 0; }
  game_sys_mgr& global_systems() override { return systems_; }
  void close_log_db() override {}
  host_info* host_record() override { return nullptr; }
  void send_table_msgs(std::vector<int32_t>* ids, std::vector<msg_packet_one>* msgs) override {
    messages += msgs->size() * ids->size();
  }
  std::size_t messages = 0;

 private:
  game_sys_mgr systems_;
};

std::string bench_tables_root() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "brine_fire_bench";
  std::filesystem::create_directories(root);
  const std::filesystem::path fixtures = std::filesystem::path(BRINE_SOURCE_DIR) / "tests/fixtures/seating";
  for (const char* name : {"Fish_TurretLevelCFG.xml", "Fish_TurretSetCFG.xml", "M_ItemCFG.xml", "M_InsideId.xml"})
    std::filesystem::copy_file(fixtures / name, root / name, std::filesystem::copy_options::overwrite_existing);
  std::ofstream rooms(root / "Fish_RoomCFG.xml");
  rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n"
        << "  <Data RoomID=\"1\" RoomType=\"4\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\"1\" MinRate=\"1\""
           " MaxRate=\"1000\" SceneIds=\"1\" />\n</Fish_RoomCFG>\n";
  return root.string() + "/";
}

// The client's shot as the host receives it.
std::string client_shot() {
  fish_protocols::packetc2l_manual_fire shot;
  shot.set_bullet_id(1);
  shot.set_bullet_angle(45);
  shot.set_bullet_type(1);
  shot.set_bullet_rate(kRate);
  shot.set_room_rate(1);
  shot.set_bullet_power(1);
  shot.mutable_exparam()->set_refitemid(0);
  shot.mutable_exparam()->set_fishid(0);
  return shot.SerializeAsString();
}

struct world {
  world() {
    set_event_manager(&events);
    xml_table::setConfigRoot(bench_tables_root());
    GlobalSysMgr::get_instance()->init();
    lobby.set_table_factory(logic_table::factory());
    lobby.init(10, engine);
    db_game::get_instance()->init(mongo.host_port(), "fire_bench");
    host = boost::make_shared<host::host_player>(kPlayer, "bench");
    host->set_attribute(host::attr_gold, int64_t{1} << 50);
    host->set_attribute(host::attr_turret_level, 3);
    if (!lobby.player_enter(host) || lobby.join_room(static_cast<int32_t>(kPlayer), kRoom, 1) != 1) std::abort();
    player = lobby.find_player(kPlayer);
    turrets = player->get_turret_mgr();
    // Past every periodic store: the timed runs reach no database.
    for (int i = 0; i < 700; ++i) lobby.heartbeat(0.05);
    table().flush_msgs();
  }
  logic_table& table() { return static_cast<logic_table&>(*lobby.get_room(kRoom)->get_tables().at(1)); }

  CEventManager events;
  testsupport::MongoStandin mongo;
  counting_engine engine;
  logic_lobby lobby;
  boost::shared_ptr<host::host_player> host;
  boost::shared_ptr<fish_space::logic_player> player;
  boost::shared_ptr<fish_space::TurretMgr> turrets;
};

world& the_world() {
  static world* w = new world();
  return *w;
}

// The logger of a run: the default (discarding) or a file logger for /1.
class scoped_logger {
 public:
  explicit scoped_logger(bool to_file) {
    if (!to_file) return;
    file_ = std::make_unique<CLOGMT>();
    file_->set_console_threshold(0);
    file_->init((std::filesystem::temp_directory_path() / "brine_fire_bench_log").string(), "fire");
    set_logger(file_.get());
  }
  ~scoped_logger() {
    if (!file_) return;
    set_logger(nullptr);
    file_->stop();
  }

 private:
  std::unique_ptr<CLOGMT> file_;
};

void BM_Fire(benchmark::State& state) {
  world& w = the_world();
  scoped_logger logger(state.range(0) != 0);
  logic_table& t = w.table();
  const std::string wire = client_shot();
  fish_protocols::packetc2l_manual_fire packet;
  if (!packet.ParseFromString(wire)) state.SkipWithError("the fire packet does not parse");
  int shots = 0;
  for (auto _ : state) {
    fish_space::fire_info f;
    f.bullet_id = packet.bullet_id();
    f.bullet_angle = packet.bullet_angle();
    f.is_violent = packet.is_violent();
    f.is_multi = packet.is_multi();
    f.bullet_type = packet.bullet_type();
    f.bullet_rate = packet.bullet_rate();
    f.room_rate = packet.room_rate();
    f.refItemId = packet.exparam().refitemid();
    f.fishId = packet.exparam().fishid();
    f.bullet_power = static_cast<uint8_t>(packet.bullet_power());
    w.player->fire(f);
    if (f.result != 1) state.SkipWithError("the shot was refused");
    w.turrets->removeBullet(f.bullet_id);
    if (++shots % kFlushEvery == 0) t.flush_msgs();
  }
  t.flush_msgs();
  state.SetItemsProcessed(state.iterations());
}

void BM_ParseSerialize(benchmark::State& state) {
  const std::string wire = client_shot();
  fish_protocols::packetc2l_manual_fire packet;
  fish_protocols::packetl2c_bc_manual_fire reply;
  std::string out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(packet.ParseFromString(wire));
    reply.set_player_id(static_cast<int32_t>(kPlayer));
    reply.set_bullet_id(packet.bullet_id());
    reply.set_bullet_angle(packet.bullet_angle());
    reply.mutable_exparam()->set_fishid(packet.exparam().fishid());
    reply.mutable_exparam()->set_refitemid(packet.exparam().refitemid());
    reply.set_result(1);
    reply.set_bulletpower(packet.bullet_power());
    reply.set_bulletrate(packet.bullet_rate() * packet.room_rate());
    reply.set_gold(1);
    out.clear();
    benchmark::DoNotOptimize(reply.SerializeToString(&out));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Fire)->Arg(0)->Arg(1);
BENCHMARK(BM_ParseSerialize)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  return bench_ratio::run(argc, argv, {{"BM_Fire", "BM_ParseSerialize", bench_ratio::measure::time}},
                          {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                           "--benchmark_min_time=0.2"});
}
