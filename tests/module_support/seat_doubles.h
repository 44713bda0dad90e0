// Stand-ins for what seats players in a room until the tables and players of the module
// do: a table that seats whoever asks while it has room and counts its ticks, a player
// with plain values, a factory that hands a room its stand-in tables, and the table a
// seated logic_player sees (PlayerTable), which records what the player asks of it.
// Test thread only.
#pragma once

#include <boost/make_shared.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/room_player.h"
#include "game_brinemor/play/room_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"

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
  void reset_fix_rates(int32_t kind) override { fix_rate_calls.push_back({kind, 0, 0, 0, true}); }
  void set_fix_rates(int32_t percent, int32_t state, int32_t mode, int32_t bullet_count) override {
    fix_rate_calls.push_back({percent, state, mode, bullet_count, false});
  }
  void bc_boss_info() override { ++boss_infos; }
  void reload_cfg() override { ++reloads; }

  // One reset_fix_rates (reset, kind in percent) or set_fix_rates call.
  struct fix_rate_call {
    int32_t percent, state, mode, bullet_count;
    bool reset;
  };
  uint16_t id;
  int seated = 0;
  int ticks = 0;
  double ticked = 0.0;
  int releases = 0;
  std::vector<fix_rate_call> fix_rate_calls;
  int boss_infos = 0;
  int reloads = 0;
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

  player_id_t get_player_id() const override { return id; }
  bool is_robot() const override { return robot; }
  i_game_player* get_host_player() const override { return nullptr; }
  int32_t get_turret_level() const override { return turret_level; }
  bool is_no_value_player() const override { return no_value; }
  int64_t get_mode_gold() const override { return mode_gold; }
  bool is_max_turret_level() const override { return max_level; }
  std::vector<int32_t> get_cur_turret_skills() const override {
    return has_turret_rates ? turret_rates : std::vector<int32_t>();
  }
  int32_t get_max_rate() const override { return max_rate; }
  double add_contribution(int32_t amount) override { return contribution += amount; }
  double get_new_player_contribution() const override { return 0.0; }
};

// Makes SeatTables and keeps them in *made (in creation order).
inline room_table_factory seat_tables(std::vector<boost::shared_ptr<SeatTable>>* made) {
  return [made](uint16_t id, table_room&) {
    auto table = boost::make_shared<SeatTable>(id);
    if (made) made->push_back(table);
    return boost::shared_ptr<room_table>(table);
  };
}

// The table of one room as a seated player sees it: four seats, the seats freed and the
// players kicked, and every message, rate change, shot, skill notice and pool addition.
class PlayerTable : public fish_space::i_player_table {
 public:
  struct queued {
    uint16_t packet_id;
    boost::shared_ptr<google::protobuf::Message> message;
  };
  struct skill_notice {
    player_id_t player_id;
    int32_t skill_id, end_time;
    bool stop;
  };
  struct drill_outlay {
    int32_t fish_id;
    int64_t gold;
  };
  struct rate_change {
    uint32_t player_id;
    int32_t rate;
  };

  explicit PlayerTable(int room_id, int32_t room_object_id = 0) : room_id_(room_id), room_object_id_(room_object_id) {}

  const Fish_RoomCFGData* get_room_cfg() const override { return Fish_RoomCFG::instance()->getData(room_id_); }
  int32_t get_room_object_id() const override { return room_object_id_; }
  player_id_t get_seat_player_id(int seat) const override { return seats.at(static_cast<size_t>(seat)); }
  void leave_seat(player_id_t player_id) override { left.push_back(player_id); }
  void kick_player(player_id_t player_id) override { kicked.push_back(player_id); }
  void broadcast(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message) override {
    broadcasts.push_back({packet_id, message});
  }
  bool has_scene() const override { return scene; }
  // As the scene does: the manager's rate, then packetl2c_bc_change_rate.
  void change_rate(fish_space::logic_player& player, int32_t rate) override {
    rate_changes.push_back({static_cast<uint32_t>(player.get_player_id()), rate});
    if (auto turrets = player.get_turret_mgr()) turrets->setTurretRate(rate);
    auto msg = boost::make_shared<fish_protocols::packetl2c_bc_change_rate>();
    msg->set_player_id(static_cast<int32_t>(player.get_player_id()));
    msg->set_turret_rate(rate);
    broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
  }
  // Records the shot and answers fire_answer.
  int32_t fire(player_id_t player_id, fish_space::fire_info&) override {
    fired.push_back(player_id);
    return fire_answer;
  }
  void item_use_notice(player_id_t player_id, int32_t skill_id, int32_t end_time, bool stop) override {
    skill_notices.push_back({player_id, skill_id, end_time, stop});
  }
  void add_abandoned_bullets(int64_t value) override { abandoned.push_back(value); }
  void add_drill_outlay(int32_t fish_id, int64_t gold) override { drill_outlays.push_back({fish_id, gold}); }

  // The queued messages of one type, oldest first.
  template <class T>
  std::vector<boost::shared_ptr<T>> sent_as() const {
    std::vector<boost::shared_ptr<T>> out;
    const uint16_t id = static_cast<uint16_t>(T().packet_id());
    for (const queued& q : broadcasts) {
      if (q.packet_id == id) out.push_back(boost::static_pointer_cast<T>(q.message));
    }
    return out;
  }
  // The queued messages sent under packet_id, as T, oldest first.
  template <class T>
  std::vector<boost::shared_ptr<T>> queued_of(int32_t packet_id) const {
    std::vector<boost::shared_ptr<T>> out;
    for (const queued& q : broadcasts) {
      if (q.packet_id == packet_id) out.push_back(boost::static_pointer_cast<T>(q.message));
    }
    return out;
  }

  std::array<player_id_t, kSeatCount> seats{};
  std::vector<player_id_t> left;
  std::vector<player_id_t> kicked;
  bool scene = true;
  std::vector<queued> broadcasts;
  std::vector<skill_notice> skill_notices;
  std::vector<int64_t> abandoned;
  std::vector<drill_outlay> drill_outlays;
  std::vector<rate_change> rate_changes;
  std::vector<player_id_t> fired;
  int32_t fire_answer = -1;

 private:
  int room_id_;
  int32_t room_object_id_;
};

// The seat of a logic_player under its older name.
using PlayerSeat = PlayerTable;

}  // namespace module_test
