// logic_lobby: the root of the play space, through which the engine drives the game. Its
// init runs the module's start-up (engine/module_startup.h: the packets, event ids and
// registration hooks, then every configuration table in its one order), opens a room per
// open Fish_RoomCFG row, keeps the online players, ticks rooms and players,
// runs midnight and the day change, and keeps its saved document ("brinemor_lobby"):
// the next day change, the lobby pools, the turret-tier statistics and the balance rates
// that operators change in the database. What it needs of the engine comes in through
// lobby_engine at init. Host's calling thread only.
#pragma once

#include <boost/container/flat_map.hpp>
#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/player_id.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/room_lobby.h"
#include "game_brinemor/play/lobby_reloads.h"
#include "game_brinemor/play/room_table.h"
#include "game_brinemor/player/player_lobby.h"
#include "game_brinemor/tables/fish_luckydrawcfg.h"
#include "sshare/db/game_object.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/module/game_sys_base.h"

class logic_lobby;
class lobby_robot_world;
namespace fish_space {
class logic_player;
enum class player_load_result;
}  // namespace fish_space

class logic_lobby final : public game_object,
                          public room_lobby,
                          public fish_space::player_lobby,
                          public lobby_reloads {
 public:
  static constexpr int kDefaultMaxPlayer = 20000;
  static constexpr int kMaxPlayerLimit = 100000;
  static constexpr double kPeriodicJobSeconds = 10.0;
  static constexpr double kHourSeconds = 3600.0;
  static constexpr int kTurretTiers = 4;
  static constexpr std::size_t kDiceRecordsKept = 15;
  // Results of join_room and join_player_table.
  static constexpr int kJoinOk = 1;
  static constexpr int kJoinNotInLobby = 2;
  static constexpr int kJoinNoTable = 1;
  static constexpr int kJoinGoldShort = 10;
  static constexpr int kJoinDiamondShort = 11;
  static constexpr int kJoinRoomFull = 12;
  static constexpr int kJoinVipUnder = 13;
  static constexpr int kJoinRateOutside = 15;
  static constexpr int32_t kRobotTurretLevel = 37;
  static constexpr int32_t kRobotVipTurretBase = 500;
  static constexpr int32_t kRobotVipTurretTop = 10;

  // The per-tier figures of the document, "<tier name><metric>".
  enum tier_metric : int {
    tier_player_income,
    tier_player_outlay,
    tier_player_count,
    tier_no_value_count,
    tier_reward_outlay,
    tier_punish_income,
    tier_metric_count
  };

  using dice_record = fish_space::dice_record;

  logic_lobby();
  ~logic_lobby() override;

  // Does nothing once started. Keeps the engine and the player limit (0 or less, or above
  // 100000, gives 20000), registers the packets, loads the tables, opens the rooms, loads
  // the document, zeroes the tier counts, marks the lobby started and plugs it in as the
  // started lobby (play/lobby_reloads.h).
  void init(int max_player, lobby_engine& engine);
  // The start-up's packet and table phases (engine/module_startup.h).
  void register_packets();
  void load_config();
  // The lucky-draw star index from Fish_LuckyDrawCFG; only the first call builds it.
  void build_lucky_draw_index();
  void reset_hour_timer();
  // Nothing before start. Rooms, players, then every ten seconds (strictly above) the
  // balance reload and the store.
  void heartbeat(double elapsed);
  // Midnight, also before start: rooms, players, the day change, then the game
  // database's timing lines.
  void daily();
  // Server-wide systems' new day (none before init); "dailyRefresh" moves to the coming midnight (a day
  // further when it is already there).
  void new_day();
  // new_day once when the clock has reached "dailyRefresh".
  void check_new_day();
  // Players leave their tables, rooms are released, the log database's writer stops; the
  // lobby is no longer the started one.
  void exit();

  // Players. Entry makes a pooled logic_player bound to the host player both ways and
  // runs its entry; false (the player dropped) when not started, the id is in, or the
  // player's document could not be read. Leave leaves the table (which stores the player)
  // and drops the player. A robot's entry, while the game database's worker runs, answers
  // true at once and reads the document through the worker: the robot is in the lobby
  // from the answer's tick on, a seat code asked meanwhile is joined then, and a robot
  // whose document could not be read is sent 16100 and removed by the host.
  bool player_enter(const boost::shared_ptr<i_game_player>& player);
  void player_notify(const boost::shared_ptr<i_game_player>& player);
  void player_leave(player_id_t player_id);
  // Event 23 (recharge): a seated player's room records it, then event 39 {amount}. 29 and
  // 42: the player's turret and player levels gained. Other kinds do nothing.
  void player_event(int32_t player_id, int32_t kind, int32_t a, int32_t b);
  // Seats the player at the table of another online player: 2 when either is not in the
  // lobby, 1 (nobody seated) when the other sits nowhere, else join_room's result.
  int join_player_table(const boost::shared_ptr<i_game_player>& player, int32_t followed_id);
  // The robots' seating entry: room = code / 100, table = code % 100. The robot's turret
  // level becomes 37 and a VIP robot's "TurretID" 500 + min(VIP, 10) - 1, before the join;
  // success posts 16000 to the robot manager, refusal 16100 and the host removes the robot.
  void join_room_by_code(int32_t player_id, int32_t code);
  // The common join, checks in this order: 2 unknown player or room, 10 gold below
  // "GoldCondition", 13 VIP below a non-zero "VipCondition", 11 diamonds below
  // "TicketCondition", 15 open rate outside ["MinRate", "MaxRate"], 12 no table with a
  // free seat (table 0 lets the room choose), else the room's seating result (1 seated).
  int join_room(player_id_t player_id, int room_id, int table_id);
  // 16000 with the robot's seat record (its robot rate as turret_rate, one bufflist entry per
  // active turret skill) and the code, to the robot manager.
  void send_robot_enter(fish_space::logic_player& player, int32_t code);
  // 16100 {player_id} to the robot manager.
  void send_robot_leave(player_id_t player_id) override;
  lobby_engine* get_engine() const override { return engine_; }
  // fish_space::player_lobby: the engine's text and mail.
  const char* host_text(const std::string& key) override { return engine_ ? engine_->get_text(key) : nullptr; }
  void send_player_mail(const std::string& title, const char* sender, const std::string& content,
                        player_id_t player_id) override {
    // The host takes the id as a 32-bit value.
    if (engine_) engine_->send_mail(title, sender, content, static_cast<int32_t>(player_id));
  }
  boost::shared_ptr<fish_space::logic_player> find_player(player_id_t player_id) const override;
  std::size_t player_count() const { return players_.size(); }

  // Rooms.
  const std::map<int32_t, boost::shared_ptr<logic_room>>& get_rooms() const { return rooms_; }
  // The start-up's binding step, after the server-wide systems' init and before their
  // load: every open room binds to the rules registered for its RoomID
  // (logic_room::bind_rules).
  void bind_rooms();
  boost::shared_ptr<logic_room> get_room(int32_t room_id) const;
  // The same without a share of ownership, for a caller that keeps no pointer past the call.
  logic_room* find_room(int32_t room_id) const override;
  // Reads M_InsideId again into the inner-player list, then the rank robots' table (the
  // hot reload of "M_RobotsCFG"); false when either could not be read.
  bool reload_config() override;
  // Reloads Fish_OddsCFG, then Fish_FishCFG (the hot reload of either name); false when
  // either could not be read.
  bool reload_fish_tables() override;
  // Every online player's turret manager re-applies its current turret and wing and every
  // unit's skills from the loaded tables (the hot reload of "Fish_TurretSkillCFG").
  void reload_player_turret_skills() override;
  // logic_room::reload_out_fish with the rows / logic_room::reload_tables_out_fish of the
  // room (room_spawn_rows.cpp); false for a room not opened.
  bool set_room_activity_rows(int32_t room_id, const std::vector<Fish_NormalOutFishCFGData>& rows) override;
  bool reload_room_tables(int32_t room_id) override;
  // Tables for the rooms opened by init; without one rooms have no tables.
  void set_table_factory(room_table_factory factory) { table_factory_ = std::move(factory); }

  // The document.
  void init_game_object() override;
  // Loads {"key": 1}. Without a document: "dailyRefresh" the coming midnight and
  // "NoValuePlayerRate" 1.0 (both marked, so the first store creates it) and false.
  [[nodiscard]] bool load_game_object();
  // $set of the changed fields upserted on {"key": 1}; true when nothing is marked. A
  // refused write keeps its marks for the next store.
  bool store_lobby();
  // Takes "PersonalDeviationFix", "PersonalBaseRate" and "NoValuePlayerRate" present in
  // the host-keyed document, unmarked; nothing without the host's key function. The read
  // goes through the game database's worker and is taken at a later tick.
  void reload_balance_params();

  // Turret tiers: 0 for levels 1 to 12, 1 for 13 to 30, 2 for 31 to 38, 3 otherwise.
  static int turret_tier(int32_t turret_level);
  void add_turret_player(const room_player& player) override;
  // Counts the player out of the tier whose set holds it.
  void remove_turret_player(const room_player& player) override;
  void add_turret_stat(const room_player& player, int32_t amount, int32_t second_amount) override;
  int64_t get_tier_value(int tier, tier_metric metric) const { return tier_fields_[metric][tier]->get(); }

  // Online: the player's "ContributionValue". Offline: an existing "brinemor_player"
  // document's "ContributionValue" is incremented as a double; none is created. 0.
  int add_contribution(player_id_t player_id, int32_t amount) override;
  // find_player, for a feature through lobby_reloads.
  boost::shared_ptr<fish_space::logic_player> online_player(player_id_t player_id) const override {
    return find_player(player_id);
  }
  // Every table of the room: logic_table::all_leave.
  void empty_room(int32_t room_id) override;
  // Lists 0 and 1 (RoomType 3); the oldest of 15 goes.
  void add_dice_record(int list, uint32_t player_id, const std::string& nickname, int32_t value) override;
  const std::deque<dice_record>& get_dice_records(int list) const override { return dice_[list == 1 ? 1 : 0]; }
  // The inner-player list from M_InsideId read again; false when it could not be read
  // (the list is built from the rows kept).
  bool build_inside_ids();
  bool is_inside_player(player_id_t player_id) const override;

  bool is_started() const { return started_; }
  int get_max_player() const { return max_player_; }
  time_t get_daily_refresh() const { return static_cast<time_t>(daily_refresh_->get()); }
  double get_no_value_player_rate() const { return no_value_player_rate_->get(); }
  double get_personal_deviation_fix() const { return personal_deviation_fix_->get(); }
  double get_personal_base_rate() const { return personal_base_rate_->get(); }
  Tfield<long long>& recharge_pool() override { return *recharge_pool_; }
  const LuckyDrawStarIndex& lucky_draw_index() const override { return lucky_draw_; }

 private:
  lobby_engine* engine_ = nullptr;  // set by init
  boost::shared_ptr<Tfield<long long>> daily_refresh_, master_pool_, recharge_pool_, new_player_pool_;
  std::array<std::array<boost::shared_ptr<Tfield<long long>>, kTurretTiers>, tier_metric_count> tier_fields_;
  boost::shared_ptr<Tfield<double>> no_value_player_rate_, personal_deviation_fix_, personal_base_rate_;

  std::array<std::deque<dice_record>, 2> dice_;
  std::map<int32_t, boost::shared_ptr<logic_room>> rooms_;
  // The players in id order, for a walk whose calls may add or drop players.
  std::vector<boost::shared_ptr<fish_space::logic_player>> players_snapshot() const;
  // By the whole player id, in one sorted array: the tick walks every player each beat.
  boost::container::flat_map<player_id_t, boost::shared_ptr<fish_space::logic_player>> players_;
  // Robots whose document the worker is reading, with the seat code asked meanwhile (0: none).
  struct robot_entry {
    boost::shared_ptr<fish_space::logic_player> player;
    int32_t code = 0;
  };
  std::map<player_id_t, robot_entry> entering_;
  void begin_robot_entry(const boost::shared_ptr<i_game_player>& player,
                         const boost::shared_ptr<fish_space::logic_player>& entered);
  void finish_robot_entry(const boost::shared_ptr<fish_space::logic_player>& entered,
                          fish_space::player_load_result loaded, int32_t code);
  // The periodic jobs of players who enter between two ticks are spread over their periods.
  void stagger_entry(fish_space::logic_player& entered);
  bool started_ = false;
  int max_player_ = 0;
  int entered_since_tick_ = 0;
  double ten_second_timer_ = 0.0;
  std::array<std::set<player_id_t>, kTurretTiers> tier_members_;
  double hour_period_ = 0.0;
  double hour_timer_ = 0.0;
  std::map<player_id_t, bool> inside_ids_;
  LuckyDrawStarIndex lucky_draw_;
  bool lucky_draw_built_ = false;
  room_table_factory table_factory_;
  void apply_balance_params(int key, const bson_doc& doc);
  // What the robot side asks of the lobby, plugged into the robot manager from init to exit.
  std::unique_ptr<lobby_robot_world> robot_world_;
  // Expires with the lobby, so that a read answered after it changes nothing.
  std::shared_ptr<char> answers_alive_ = std::make_shared<char>();
};
