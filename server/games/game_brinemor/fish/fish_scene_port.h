// fish_scene_port: what the fish objects and their managers need of the scene they swim
// in, its table and its room: among it the kill decision and the payout of a fish's kill
// (logic_fish::hit, logic_fish::get_drop). The scene implements it and hands it to its fish
// manager and generator manager; every fish keeps it, to be hit and paid through and to
// report at destruction. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/fish/fish_records.h"

namespace google::protobuf {
class Message;
}

namespace fish_space {

class logic_bullet;
class logic_fish;
class logic_player;
struct HitRewardEventData;

// One fish's hit statistics, reported to its room when the fish is destroyed.
struct fish_stat_record {
  int32_t fish_id = 0;
  bool killed = false;  // last_rate >= 1
  int32_t hits = 0;
  int32_t last_rate = 0;
  int32_t income = 0;
  int64_t outlay = 0;
  int32_t chip_income = 0;
  int32_t chip_outlay = 0;
};

class fish_scene_port {
 public:
  virtual ~fish_scene_port() = default;

  // Queues a message for the whole table; it leaves with the table's next flush.
  virtual void broadcast(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message) = 0;

  // Fish_RoomCFG "RoomID" of the scene's room.
  virtual int32_t room_id() const = 0;
  // The room's current boss kind (0 = none) and its setter.
  virtual int32_t get_current_boss() const = 0;
  virtual void set_current_boss(int32_t kind_id) = 0;
  // A fish whose kind "IsBOSS" was created in the scene.
  virtual void on_boss_created(int32_t kind_id) = 0;
  // The room's per-fish statistics.
  virtual void add_fish_stat(const fish_stat_record& record) = 0;
  // The shark-room statistics record of the log database.
  virtual void write_shark_room_outlay(const SharkOutlayStat& stat) = 0;
  // The room's special boss left: when the scene has a normal spawner, the table tells
  // its seated players at once the seconds until timed group `group_id`'s next fish
  // (16191). A port without a spawner ignores it.
  virtual void notice_boss_countdown(int32_t /*group_id*/) {}

  // The kill road of the scene (a port without one kills and pays nothing). decide_hit: one
  // attempt of one unit of bullet power through the registered hit algorithm, true when it
  // kills, `state` (may be null) given the deciding state. pay_kill: what the kill pays the
  // shooter (scene/kill_payout.cpp, scene/fish_drop.cpp), written into `reward`; with
  // `warhead` its gold, kills, ticket and dimensity stay as the torpedo system set them.
  virtual bool decide_hit(logic_fish& /*fish*/, logic_player* /*player*/, logic_bullet* /*bullet*/,
                          int32_t* /*state*/) {
    return false;
  }
  virtual void pay_kill(logic_fish& /*fish*/, logic_bullet& /*bullet*/, HitRewardEventData& /*reward*/,
                        logic_player& /*player*/, bool /*warhead*/) {}
};

}  // namespace fish_space
