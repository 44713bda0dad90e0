// Stand-ins for what seats players in a room until the tables and players of the module
// do: a table that seats whoever asks while it has room and counts its ticks, a player
// with plain values, a factory that hands a room its stand-in tables, and the seat a
// logic_player sits at (PlayerSeat), which records what the player queues for the table.
// Test thread only.
#pragma once

#include <boost/make_shared.hpp>

#include <google/protobuf/message.h>

#include <array>
#include <cstdint>
#include <vector>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_table.h"
#include "game_brinemor/player/turret_mgr.h"
#include "game_brinemor/tables/fish_roomcfg.h"

#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/room_player.h"
#include "game_brinemor/lobby/room_table.h"

namespace module_test {

class SeatTable : public room_table {
 public:
  static constexpr int kSeats = 4;
  explicit SeatTable(uint16_t id) : id(id) {}
  bool has_free_seat() const override { return seated < kSeats; }
  int enter_table(room_player&, uint8_t) override {
    if (!has_free_seat()) return 2;
    ++seated;
    return 1;
  }
  void heartbeat(double elapsed) override {
    ++ticks;
    ticked += elapsed;
  }
  void release() override { ++releases; }
  void bc_change_jackpot(int64_t) override {}

  uint16_t id;
  int seated = 0;
  int ticks = 0;
  double ticked = 0.0;
  int releases = 0;
};

struct SeatPlayer : room_player {
  uint32_t id = 1;
  bool robot = false;
  int32_t turret_level = 1;
  bool no_value = false;
  int64_t mode_gold = 0;
  bool max_level = false;
  std::vector<int32_t> turret_rates;
  bool has_turret_rates = false;
  int32_t max_rate = 1;
  double contribution = 0.0;

  uint32_t get_player_id() const override { return id; }
  bool is_robot() const override { return robot; }
  i_game_player* get_host_player() const override { return nullptr; }
  int32_t get_turret_level() const override { return turret_level; }
  bool is_no_value_player() const override { return no_value; }
  int64_t get_mode_gold() const override { return mode_gold; }
  bool is_max_turret_level() const override { return max_level; }
  const std::vector<int32_t>* get_cur_turret_skills() const override {
    return has_turret_rates ? &turret_rates : nullptr;
  }
  int32_t get_max_rate() const override { return max_rate; }
  double add_contribution(int32_t amount) override { return contribution += amount; }
  double get_new_player_contribution() const override { return 0.0; }
};

// Makes SeatTables and keeps them in *made (in creation order).
inline room_table_factory seat_tables(std::vector<boost::shared_ptr<SeatTable>>* made) {
  return [made](uint16_t id, logic_room&) {
    auto table = boost::make_shared<SeatTable>(id);
    if (made) made->push_back(table);
    return boost::shared_ptr<room_table>(table);
  };
}

// The table of one Fish_RoomCFG row as a logic_player sees it: keeps every queued
// broadcast and every rate change; a rate change also sets the turret manager's rate, as
// the scene does.
class PlayerSeat : public fish_space::i_player_table {
 public:
  struct queued {
    int32_t packet_id;
    boost::shared_ptr<google::protobuf::Message> msg;
  };
  struct rate_change {
    uint32_t player_id;
    int32_t rate;
  };

  explicit PlayerSeat(int room_id, int32_t room_object_id = 0) : room_id_(room_id), room_object_id_(room_object_id) {}
  const Fish_RoomCFGData* get_room_cfg() const override { return Fish_RoomCFG::instance()->getData(room_id_); }
  int32_t get_room_object_id() const override { return room_object_id_; }
  int32_t get_seat_player_id(int seat) const override { return seats.at(static_cast<std::size_t>(seat)); }
  void leave_seat(int32_t player_id) override { left.push_back(player_id); }
  void kick_player(int32_t player_id) override { kicked.push_back(player_id); }
  void broadcast_packet(int32_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) override {
    broadcasts.push_back({packet_id, msg});
  }
  void change_scene_rate(fish_space::logic_player& player, int32_t rate) override {
    rate_changes.push_back({player.get_player_id(), rate});
    if (auto turrets = player.get_turret_mgr()) turrets->setTurretRate(rate);
  }

  // The queued broadcasts of type T, oldest first.
  template <class T>
  std::vector<boost::shared_ptr<T>> queued_of(int32_t packet_id) const {
    std::vector<boost::shared_ptr<T>> out;
    for (const queued& q : broadcasts) {
      if (q.packet_id == packet_id) out.push_back(boost::static_pointer_cast<T>(q.msg));
    }
    return out;
  }

  std::array<int32_t, kSeatCount> seats{};
  std::vector<int32_t> left;
  std::vector<int32_t> kicked;
  std::vector<queued> broadcasts;
  std::vector<rate_change> rate_changes;

 private:
  int room_id_;
  int32_t room_object_id_;
};

}  // namespace module_test
