// fish_scene_port: what the fish objects and their managers need of the scene they swim
// in, its table and its room. The scene implements it and hands it to its fish manager
// and generator manager; every fish keeps it to report at destruction. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/fish/fish_records.h"

namespace google::protobuf {
class Message;
}

namespace fish_space {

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
};

}  // namespace fish_space
