// logic_table: one table of a room. Four seats, the table's scene, its message queue, its
// small saved document ("brinemor_table", keyed by "room_id" and "table_id") and the robot
// upkeep of the ordinary rooms. The room makes its tables at start (logic_table::factory)
// and reaches them through room_table, a table its room through table_room; the seated
// players reach theirs through i_player_table. While someone sits, the tick runs the scene, the robot check, the queue's
// flush (one host call and one robot-manager hand-off per flush, at least 0.05 s apart) and
// the store every 30 s; a player's leave flushes the queue before its seat is emptied.
// Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game_brinemor/lobby/table_scene.h"
#include "game_brinemor/play/room_table.h"
#include "game_brinemor/play/player_table.h"
#include "sshare/db/game_object.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_interfaces.h"

class lobby_engine;
class logic_scene;
class table_room;

namespace fish_protocols {
class msg_seat_info;
class packetl2c_get_scene_info_result;
}  // namespace fish_protocols

namespace fish_space {
class logic_player;
struct fire_info;
}

class logic_table : public EnableObjPool<logic_table>,
                    public game_object,
                    public room_table,
                    public fish_space::i_player_table {
 public:
  static constexpr double kFlushSeconds = 0.05;
  static constexpr double kStoreSeconds = 30.0;
  static constexpr int kRobotCheckMin = 8;
  static constexpr int kRobotCheckMax = 20;
  static constexpr int kRobotRoomType = 1;
  static constexpr int kRobotVipTop = 3;
  // A seat code names room × 100 + table, everywhere.
  static constexpr int kSeatCodeRoomFactor = 100;

  logic_table();
  ~logic_table() override;

  // The factory a room takes its tables from: pooled tables, each given its id and room.
  static room_table_factory factory();
  // room × 100 + table.
  static int32_t seat_code(int32_t room_id, int32_t table_id) { return room_id * kSeatCodeRoomFactor + table_id; }
  // The room and table a seat code names (table 0 lets the room choose): seat_code's
  // reading, for the lobby's seating by code and the robots' scene key alike.
  struct seat_place {
    int32_t room_id = 0;
    int32_t table_id = 0;
  };
  static seat_place read_seat_code(int32_t code) {
    return seat_place{code / kSeatCodeRoomFactor, code % kSeatCodeRoomFactor};
  }
  // The robot switch: Fish_RobotCFG "IsOpen" not 0. A table without the row reads as
  // closed (the missing row is logged). The tables read it once per process.
  static bool read_robot_switch();

  // Sets room and id, loads the document (zero totals without one), creates the scene.
  void create_scene(uint16_t table_id, table_room* room);

  // game_object.
  void init_game_object() override;
  [[nodiscard]] bool load_game_object();
  // $set of the changed fields (all with `all`), upserted on {"room_id", "table_id"}. A
  // refused write is logged and keeps its marks, so the next store writes them again.
  bool store_game_object(bool all) override;
  uint32_t get_id() override { return get_table_id(); }
  uint16_t get_table_id() const;

  // room_table.
  bool has_free_seat() const override;
  // 12 when full or in a large-fish scene, 2 for a player already bound to a table (or
  // unknown to the lobby), an event-20 handler's own result (the player unbound again),
  // else 1 with the lowest free seat taken and 15201 queued.
  int enter_table(room_player& player, uint8_t flag) override;
  void heartbeat(double elapsed) override;
  void release() override;
  void bc_change_jackpot(int64_t jackpot) override;

  // i_player_table.
  const Fish_RoomCFGData* get_room_cfg() const override;
  int32_t get_room_object_id() const override;
  player_id_t get_seat_player_id(int seat) const override;
  void leave_seat(player_id_t player_id) override { leave_table(player_id); }
  void kick_player(player_id_t player_id) override { kick_robot(player_id); }
  void broadcast(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message) override {
    broadcast_packet(packet_id, message);
  }
  void broadcast_owned(uint16_t packet_id, boost::shared_ptr<google::protobuf::Message>&& message) override {
    if (seated_ != 0) queue_.push_back(msg_packet_one{packet_id, std::move(message)});
  }
  int send_to_seats(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message,
                    player_id_t except_id) override {
    return send_except(packet_id, message, except_id);
  }
  int send_to_seats_after_queue(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& message,
                                player_id_t except_id) override {
    flush_msgs();
    return send_except(packet_id, message, except_id);
  }
  bool has_scene() const override { return scene_ != nullptr; }
  void change_rate(fish_space::logic_player& player, int32_t rate) override;
  int32_t fire(player_id_t player_id, fish_space::fire_info& fire) override;
  int32_t fire_with_rules(player_id_t player_id, fish_space::fire_info& fire, const play::room_rules_set& rules) override;
  void hit_fish(fish_space::logic_player& player, int32_t bullet_id, int32_t fish_id) override;
  bool has_fish(int32_t fish_id) const override;
  bool in_boss_stage() const override;
  void item_use_notice(player_id_t player_id, int32_t skill_id, int32_t end_time, bool stop) override;
  void add_abandoned_bullets(int64_t value) override;
  void add_drill_outlay(int32_t fish_id, int64_t gold) override;
  void add_room_income(int32_t amount) override;
  void add_room_outlay(int64_t amount) override;
  void add_room_ticket_outlay(int64_t amount) override;
  void add_room_boss_outlay(int32_t kind, int64_t amount) override;
  void add_room_trick_outlay(int32_t amount) override;
  void add_room_big_pool_outlay(int32_t amount) override;
  void add_room_boss_dimensity(int32_t kind, int32_t amount) override;
  int call_boss_group(int32_t group_id) override;
  void count_room_exchange() override;
  double legendary_fish_rate() const override;
  int32_t mythical_fish_rate() const override;
  int boss_group_remaining(int32_t group_id) const override;
  int trigger_boss(int32_t group_id, int32_t boss_value) override;
  void write_player_asset_log(fish_space::logic_player& player) override;
  void count_item_use(player_id_t player_id, int32_t item_id, int32_t count) override;
  void count_boss_item_use(int32_t item_id) override;
  int can_use_power_card() const override;
  int can_call_up() const override;
  int call_up(player_id_t player_id) override;
  void freeze_scene(double seconds) override;
  fish_space::fish_mgr* get_fish_mgr() const override;
  void tell_spawners_fish_died(int fish_kind) override;
  void update_kill_quests(player_id_t player_id, const Fish_FishCFGData& fish_cfg) override;
  void notice_use_torpedo(player_id_t player_id, int64_t gold, int32_t warhead_id) override;
  void notice_hit_fish(player_id_t player_id, int32_t rate, const Fish_FishCFGData* fish_cfg, int64_t gold) override;

  // Seats. leave_table flushes the queue to every seat, the leaver's included, before the
  // seat is emptied; an unknown id changes nothing.
  void leave_table(player_id_t player_id);
  bool is_full() const { return seated_ > 3; }
  uint16_t get_seated() const { return seated_; }
  boost::shared_ptr<fish_space::logic_player> find_player(player_id_t player_id) const;
  // The same without a share of ownership, for a caller whose own frame keeps the player.
  fish_space::logic_player* peek_player(player_id_t player_id) const;
  int get_seat_index(player_id_t player_id) const;
  boost::shared_ptr<fish_space::logic_player> get_seat_player(int seat) const;
  void collect_players(std::vector<boost::shared_ptr<fish_space::logic_player>>& out) const;
  void all_leave();
  // The room, through the door it implements.
  table_room* get_room() const { return room_; }
  logic_scene* get_scene() const { return scene_ ? scene_->get_scene() : nullptr; }

  // The queue. broadcast appends {the message's packet id, the message}: no copy, nothing
  // serialised; while nobody sits it keeps nothing. broadcast_except sends at once to
  // every seated player whose id is not except_id (0: every one) and answers the host.
  template <class T>
  void broadcast(const boost::shared_ptr<T>& msg) {
    broadcast_packet(static_cast<uint16_t>(msg->packet_id()), msg);
  }
  template <class T>
  int broadcast_except(const boost::shared_ptr<T>& msg, player_id_t except_id) {
    return send_except(static_cast<uint16_t>(msg->packet_id()), msg, except_id);
  }
  void broadcast_packet(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg);
  // Sends and empties the queue; an empty queue calls nothing.
  void flush_msgs();
  const std::vector<msg_packet_one>& queued() const { return queue_; }

  // Messages.
  void bc_enter_seat(int seat, fish_space::logic_player& player);
  void bc_leave_seat(player_id_t player_id);
  void bc_boss_info() override;
  void bc_boss_countdown(int32_t seconds);
  // The whole table for a client that enters (15100). A table without a room or a scene
  // (not yet created, or released) answers its seats and what it has of the rest.
  boost::shared_ptr<fish_protocols::packetl2c_get_scene_info_result> get_scene_info() const;
  // The seat record of one seated player; `log_name` begins its log line.
  static void fill_seat_info(fish_protocols::msg_seat_info& info, int seat, fish_space::logic_player& player,
                             int room_type, const char* log_name);

  // Bookkeeping for the room and the hit road.
  void add_abandoned_bullet(fish_space::logic_player& player, int32_t value);
  void reset_fix_rates(int32_t kind) override;
  void set_fix_rates(int32_t percent, int32_t state, int32_t mode, int32_t bullet_count) override;
  // The fish manager's kinds, then the normal spawner's groups and large fish.
  void reload_cfg() override;

  // Robots.
  void robot_check(double dt);
  // The robot manager is told, then the host removes the player (its seat frees later).
  void kick_robot(player_id_t player_id);
  void request_robot();
  double get_robot_timer() const { return robot_timer_; }

 private:
  void set_seated(bool arriving);
  int send_except(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg, player_id_t except_id);
  lobby_engine* engine() const;

  table_room* room_ = nullptr;
  std::array<boost::shared_ptr<fish_space::logic_player>, kSeatCount> seats_;
  // Each seat's player id and whether it is a robot, taken when it sat: the flushes and the
  // seat look-ups of every shot read them here, not from each seated player.
  struct seat_key {
    player_id_t id = 0;
    bool robot = false;
  };
  std::array<seat_key, kSeatCount> seat_keys_{};
  uint16_t seated_ = 0;
  std::unique_ptr<table_scene> scene_;
  double flush_timer_ = 0.0;
  std::vector<msg_packet_one> queue_;
  double store_timer_ = 0.0;
  double robot_timer_ = 0.0;
  // Reused by every flush: the host's 32-bit ids of the seated players, and the robots' ids.
  std::vector<int32_t> real_ids_;
  std::vector<player_id_t> robot_ids_;
  boost::shared_ptr<Tfield<short>> table_id_;
  boost::shared_ptr<Tfield<long long>> total_income_, total_outlay_, abandoned_bullets_;
};
