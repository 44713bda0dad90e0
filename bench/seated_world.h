// The world of the play benchmarks: one lobby over the MongoDB stand-in with one player
// seated at table 1 of room 1, its table's messages counted by an engine that sends
// nothing, and the tables copied into a temporary folder of the benchmark's own. Made
// once per benchmark binary, on the benchmark's thread.
#pragma once

#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "game_brinemor/engine/module_startup.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/lobby/logic_lobby.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "host/host_support.h"
#include "mongo_standin.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/frame/event_manager.h"
#include "sshare/tables/xml_table.h"

namespace bench_world {

constexpr int kRoom = 1;

class counting_engine final : public lobby_engine {
 public:
  int64_t remove_player(int64_t) override { return 0; }
  void start_packets() override { register_module_packets(); }
  void load_tables(logic_lobby& lobby) override { load_module_tables(lobby); }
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

// A fresh temporary folder `name` holding the named files of tests/fixtures/<fixture>
// (every file when `files` is empty); the caller adds its own tables. Ends in '/'.
inline std::string tables_root(const char* name, const char* fixture, std::initializer_list<const char*> files = {}) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / name;
  fs::create_directories(root);
  const fs::path from = fs::path(testsupport::source_dir()) / "tests/fixtures" / fixture;
  if (files.size() == 0) {
    for (const fs::directory_entry& file : fs::directory_iterator(from))
      fs::copy_file(file.path(), root / file.path().filename(), fs::copy_options::overwrite_existing);
  } else {
    for (const char* file : files) fs::copy_file(from / file, root / file, fs::copy_options::overwrite_existing);
  }
  return root.string() + "/";
}

// The seating fixture's tables with one room of one table (RoomType 4, rates 1, 10, 100).
inline std::string seating_tables(const char* name) {
  const std::string root =
      tables_root(name, "seating", {"Fish_TurretLevelCFG.xml", "Fish_TurretSetCFG.xml", "M_ItemCFG.xml", "M_InsideId.xml"});
  std::ofstream rooms(root + "Fish_RoomCFG.xml");
  rooms << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_RoomCFG>\n"
        << "  <Data RoomID=\"1\" RoomType=\"4\" IsOpen=\"1\" RateList=\"1,10,100\" TableCount=\"1\" MinRate=\"1\""
           " MaxRate=\"1000\" SceneIds=\"1\" />\n</Fish_RoomCFG>\n";
  return root;
}

// The kill fixture's tables (room 1 of RoomType 1, one table) with the shipped named settings
// (Fish_BaseInfo, Odds2_Info) and one kind, 900: score 10 and a kill rate of one in ten, the
// odds of a small fish, on route 3, which outlives any run.
constexpr int32_t kLiveKind = 900;
constexpr int32_t kLiveRoute = 3;
inline std::string live_fish_tables(const char* name) {
  namespace fs = std::filesystem;
  const std::string root = tables_root(name, "kill");
  const fs::path shipped = fs::path(testsupport::source_dir()) / "data/Config";
  for (const char* file : {"Fish_BaseInfo.xml", "Odds2_Info.xml"})
    fs::copy_file(shipped / file, fs::path(root) / file, fs::copy_options::overwrite_existing);
  std::ofstream fish(root + "Fish_FishCFG.xml");
  fish << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_FishCFG>\n"
       << "  <Data ID=\"900\" FishName=\"small\" Type=\"1\" ScoreType=\"1\" Score=\"10\" CanBomb=\"1\" />\n"
       << "</Fish_FishCFG>\n";
  std::ofstream odds(root + "Fish_OddsCFG.xml");
  odds << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Fish_OddsCFG>\n"
       << "  <Data ID=\"900\" HitRate=\"100000\" />\n</Fish_OddsCFG>\n";
  return root;
}

// Live fish for a benchmark's hits: `count` fish of kLiveKind in the scene. The hits aim at
// one of them until it dies: target() names it, killed() moves on to the next live one and
// answers whether half of them are dead, when refill() (outside the timed part) puts new
// ones in their place.
class live_fish {
 public:
  live_fish(fish_space::fish_mgr& fishes, int count) : fishes_(fishes), count_(count) { refill(); }
  // The survivors go with the stock, so that every run starts from the same scene.
  ~live_fish() {
    for (uint32_t id : ids_) {
      if (fishes_.find_fish(id)) fishes_.remove_fish(id);
    }
  }
  live_fish(const live_fish&) = delete;
  live_fish& operator=(const live_fish&) = delete;

  // The aimed fish's place in ids().
  std::size_t target() const { return at_; }
  uint32_t target_id() const { return ids_[at_]; }
  // The fish's ids; their places change only at refill.
  const std::vector<uint32_t>& ids() const { return ids_; }
  // The aimed fish died: aims at the next live one. True when refill is due.
  bool killed() {
    for (std::size_t tried = 0; tried < ids_.size(); ++tried) {
      at_ = (at_ + 1) % ids_.size();
      if (fishes_.find_fish(ids_[at_])) break;
    }
    return ++dead_ * 2 >= count_;
  }
  void refill() {
    std::vector<uint32_t> alive;
    for (uint32_t id : ids_) {
      if (fishes_.find_fish(id)) alive.push_back(id);
    }
    while (static_cast<int>(alive.size()) < count_) {
      fish_space::fish_create_info info;
      info.kind_id = kLiveKind;
      info.route_id = kLiveRoute;
      const fish_space::fish_ptr fish = fishes_.create_fish(info);
      if (!fish) std::abort();
      alive.push_back(fish->get_id());
    }
    ids_.swap(alive);
    at_ = 0;
    dead_ = 0;
  }

 private:
  fish_space::fish_mgr& fishes_;
  int count_;
  std::vector<uint32_t> ids_;
  std::size_t at_ = 0;
  int dead_ = 0;
};

struct seated_world {
  // Tables from `root`, the game database `db`, player `player_id` with gold for any run
  // seated at table 1 of room 1 and ticked past every periodic store, so that the timed
  // runs reach no database but for what they measure.
  seated_world(const std::string& root, const char* db, int64_t player_id) {
    set_event_manager(&events);
    xml_table::setConfigRoot(root);
    GlobalSysMgr::get_instance()->init();
    lobby.set_table_factory(logic_table::factory());
    lobby.init(10, engine);
    db_game::get_instance()->init(mongo.host_port(), db);
    host = boost::make_shared<host::host_player>(player_id, "bench");
    host->set_attribute(host::attr_gold, int64_t{1} << 50);
    host->set_attribute(host::attr_turret_level, 3);
    if (!lobby.player_enter(host) || lobby.join_room(static_cast<int32_t>(player_id), kRoom, 1) != 1) std::abort();
    player = lobby.find_player(player_id);
    turrets = player->get_turret_mgr();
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

}  // namespace bench_world
