// logic_player: the module's side of one connected player, real or robot. The lobby makes
// one from its pool when the host hands a player over, binds it to the host player and
// lets it enter; it is at once the host's callback handler (i_game_phandler), the
// player's saved "brinemor_player" document (game_object), the registry of the player's
// own systems (game_sys_mgr) and the player the lobby and its rooms see (room_player);
// log_view() is what the log writers read of it (log_player).
// It carries the player through a visit: entry (load or new player), seats at tables,
// leaves, forced leaves and the daily reset. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/lobby/room_player.h"
#include "game_brinemor/player/currency_cache.h"
#include "game_brinemor/player/player_document.h"
#include "sshare/db/db_log.h"
#include "sshare/db/game_object.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/module/game_sys_base.h"

class logic_lobby;

namespace fish_space {

class check_map;
class i_player_table;
class logic_item_bag;
class FishPlayerProxyBase;
class TurretMgr;

class logic_player : public EnableObjPool<logic_player>,
                     public i_game_phandler,
                     public game_object,
                     public game_sys_mgr,
                     public room_player {
 public:
  // The currencies mirrored from the host, by item kind (e_item_type_def).
  enum currency_kind : int32_t {
    e_itd_gold = 1,
    e_itd_diamond = 2,
    e_itd_ticket = 3,
    e_itd_chip = 20,
    e_itd_goldingot = 62,
    e_itd_tombola = 63,
    e_itd_red_packet = 106,
    e_itd_JD_chip = 107,
    e_itd_dragonball = 108,
    e_itd_glorycrystal = 109,
  };
  static constexpr std::size_t kCurrencyCount = 10;
  // What load_game_object found.
  enum class load_result { found, absent, failed };

  // Creates the player's systems (their fields lead the document), then declares the
  // player's own fields; "resetTime" is tomorrow 0:00.
  logic_player();
  ~logic_player() override;

  // i_game_phandler.
  void on_attr_change(int32_t kind, int32_t reason, int32_t amount) override;
  void on_host_state() override;

  // game_object: the declarations above, and the store of the document: all fields or the
  // changed ones with one "$set" (upsert) by {"player_id": int32}. True when nothing was
  // marked or the write succeeded; a failed write is logged and keeps its marks, so the
  // next store writes those fields again. False without a write while the document was
  // neither loaded nor found absent, so a player whose read failed never overwrites it.
  void init_game_object() override;
  [[nodiscard]] bool store_game_object(bool all) override;
  // Reads the stored document: found (fields filled, the three fix rates repaired to 1.0
  // where missing or 0 and marked), absent (nothing stored), or failed (the read failed or
  // the document does not load; logged).
  load_result load_game_object();
  // A new player's starting values, then the whole-document store and statistics event 10
  // {49, 0, 1}.
  void init_new_player();

  // Entry: loads or creates the document, fills the currency caches from the host, makes
  // the default mode proxy, fires event 1, catches up a missed daily reset and repairs
  // turret, head and frame. False, with nothing applied, stored or fired, when the
  // document could not be read: the player must not enter.
  [[nodiscard]] bool on_enter(logic_lobby* lobby);
  // Seat: false (nothing changed) while seated at another table. A null table undoes a
  // binding the table has just made. Fires event 10 {54, room id, register days} and, on
  // the first visit of the room, {59, RoomID, 1}.
  bool enter_table(i_player_table* table);
  // Leave: the table-bound fields back to their defaults, the host told, event 21 {RoomID,
  // flag} and the seat freed when seated, then the changed fields stored.
  void leave_table(bool change_table);
  // From the server side: a robot is dropped by its table; a real player leaves and is
  // sent packetl2c_leave_table_result.
  void force_leave_table();
  // The daily reset: event 19 {player id, midnight}, "resetTime" tomorrow 0:00, the
  // systems' new day.
  void daily_reset(bool midnight);
  bool is_reset_due() const;
  void set_next_reset_time();
  // Moves the bag's turret (category 16) and wing (64) items into the turret manager.
  void convert_turret_items();
  // Hands "TurretID" and "WingID" to the turret manager.
  void sync_turret_to_mgr();
  // The host gets "headid" and "frameid"; unless silent, a real player also fires event 12
  // {head, frame}.
  void sync_head_frame(bool silent);
  // Leaves the table and drops the host player (the lobby's exit).
  void release();
  // After leaving a seat: "TurretID" (1 without a Fish_TurretSetCFG row) and "WingID" (0
  // without a Fish_TurretWingCFG row) go back to the turret manager; event 17.
  void on_leave_seat();
  // Host-reported levels. Turret levels: "DayDropMat" and the minute timer are zeroed;
  // true. Player levels: a seated player told with notify gets packetl2c_player_auto_levelup
  // with the level; 1. The level rewards are not given in this build.
  bool on_turret_levels_gained(int32_t levels, bool notify, const std::string& text, int32_t reason);
  int on_player_levels_gained(int32_t levels, bool notify, const std::string& text, int32_t reason);
  // Asks the host to raise (or, negative, lower) the turret level.
  void add_turret_level(int32_t levels);
  // A robot whose gold is below its turret rate, or that its manager marked, should leave;
  // a real player never.
  bool robot_should_leave() const;
  void set_robot_leave(bool leave) { robot_leave_ = leave; }

  // Pays (positive count) an item: this build puts bag items into the bag. False for an
  // item without an M_ItemCFG row or a count that is not positive; true for a count of 0.
  bool add_item(int32_t item_id, int64_t count, int32_t reason, const std::string& text);

  // Host values. The player id is the low 32 bits of the host's.
  uint32_t get_player_id() const override;
  i_game_player* get_host_player() const override { return get_player().get(); }
  const std::string& get_nickname() const;
  bool is_robot() const override;
  bool show_id_instead_of_name() const;
  int64_t get_attribute(int32_t kind) const;
  int get_vip_level() const;
  int32_t get_turret_level() const override;
  int get_player_level() const;
  int get_channel() const;
  int64_t get_create_time() const;
  int64_t get_ticket() const;
  int get_sex() const;
  int32_t get_total_recharge() const;
  // Whole local days from the account's creation date to today.
  int get_register_days() const;

  // Module values.
  currency_cache& get_cache(int32_t kind);
  const currency_cache& get_cache(int32_t kind) const;
  int64_t get_gold() const { return get_cache(e_itd_gold).get_value(); }
  int64_t get_gold_value() const { return get_gold(); }
  int64_t get_chip() const { return get_cache(e_itd_chip).get_value(); }
  int64_t get_diamond() const { return get_cache(e_itd_diamond).get_value(); }
  // The proxy's gold; 0 without a proxy.
  int64_t get_mode_gold() const override;
  logic_item_bag* get_item_bag() const { return item_bag_.get(); }
  // Item 2 (diamonds) answers the diamond cache.
  int64_t get_item_count(int item_id) const;
  int64_t get_item_end_time(int item_id) const;
  // The table's room row; 0, 1 and -1 without a table.
  int get_room_id() const;
  int get_room_type() const;
  int get_room_rate() const;
  int get_bullet_power() const;
  int get_seat_index() const;
  int get_open_rate() const;
  // The turret level's OpenRate, or at the highest level the largest rate the current
  // turret opens (the OpenRate when it opens none).
  int32_t get_max_rate() const override;
  int get_turret_rate() const;
  boost::shared_ptr<TurretMgr> get_turret_mgr() const;
  int get_cur_turret_addition_lv() const;
  int get_cur_wing_addition_lv() const;
  const std::set<int>* get_cur_rate_limits() const;
  bool is_max_turret_level() const override;
  bool is_no_value_player() const override { return noValuePlayer().get(); }
  // The rate list of the current turret record: none is kept in this build.
  const std::vector<int32_t>* get_cur_turret_skills() const override { return nullptr; }
  // "ContributionValue" += amount, marked; the new value.
  double add_contribution(int32_t amount) override;
  double get_new_player_contribution() const override { return NewPlayerContributionValue().get(); }
  bool has_recharge_pool() const;
  bool has_room_items() const;
  i_player_table* get_table() const { return table_; }
  logic_lobby* get_lobby() const { return lobby_; }
  const boost::shared_ptr<FishPlayerProxyBase>& get_proxy() const { return proxy_; }
  void set_proxy(const boost::shared_ptr<FishPlayerProxyBase>& proxy) { proxy_ = proxy; }
  void reset_idle() { idle_seconds_ = 0.0; }
  double get_idle_seconds() const { return idle_seconds_; }
  uint8_t get_bullet_power_lv1_vip() const { return bullet_power_lv1_vip_; }
  uint8_t get_bullet_power_lv2_vip() const { return bullet_power_lv2_vip_; }

  // Room tests: false without a table.
  bool in_medium_grade_room() const { return get_room_id() == 2; }
  bool in_high_grade_room() const { return get_room_id() == 3; }
  bool in_dragon_room() const { return get_room_id() == 5; }
  bool in_armed_shark_room() const { return get_room_id() == 6; }
  bool in_legendary_fish_room() const { return get_room_id() == 8; }
  bool in_mythical_room() const { return get_room_id() == 9; }
  bool in_ticket_room() const { return get_room_id() == 10; }
  bool in_arena_room() const { return get_room_id() == 11; }
  bool in_room_type_1_or_4() const { return get_room_type() == 1 || get_room_type() == 4; }
  bool in_room_type_2() const { return get_room_type() == 2; }
  bool in_room_type_3() const { return get_room_type() == 3; }
  bool in_room_type_6() const { return get_room_type() == 6; }

  // The balance of a currency by the log writers' code (their tombola and gold ingot codes
  // differ from the item kinds).
  int64_t get_currency(int kind) const;
  log_player& log_view() { return log_view_; }

  // The saved fields, by their document names.
#define BRINE_PF_ACCESSOR(kind, name, start)                                         \
  player_field_kind::kind::type& name() const {                                      \
    return static_cast<player_field_kind::kind::type&>(                              \
        *fields_[static_cast<std::size_t>(player_field::name)]);                     \
  }
  LOGIC_PLAYER_FIELDS(BRINE_PF_ACCESSOR)
#undef BRINE_PF_ACCESSOR

  check_map& get_check_map(player_field which) const;

  // Sends one message to this player's client; 0 for a robot, whose messages go through
  // the robot manager.
  template <class T>
  int32_t send_msg(const boost::shared_ptr<T>& msg) {
    if (!get_player() || is_robot()) return 0;
    return get_player()->send_msg(msg);
  }

 private:
  // What the log writers read of the player.
  class player_log_view final : public log_player {
   public:
    explicit player_log_view(logic_player& player) : player_(player) {}
    int64_t get_player_id() const override { return player_.get_player_id(); }
    int get_channel() const override { return player_.get_channel(); }
    int get_turret_level() const override { return player_.get_turret_level(); }
    int get_room_id() const override { return player_.get_room_id(); }
    int64_t get_create_time() const override { return player_.get_create_time(); }
    bool is_robot() const override { return player_.is_robot(); }
    int64_t get_gold_value() const override { return player_.get_gold_value(); }
    int64_t get_chip() const override { return player_.get_chip(); }
    int64_t get_item_count(int item_id) const override { return player_.get_item_count(item_id); }
    int64_t get_currency(int kind) const override { return player_.get_currency(kind); }
    Tfield<bool>& day_broken() override { return player_.DayBroken(); }
    Tfield<long long>& shark_outlay() override { return player_.sharkOutlay(); }

   private:
    logic_player& player_;
  };

  bson_doc player_query() const;
  void fire_stat_event(std::initializer_list<int> payload, void* a, void* b);
  void apply_starting_values();
  void repair_fix_rates();
  void check_turret_id();
  void check_head_frame();

  i_player_table* table_ = nullptr;
  logic_lobby* lobby_ = nullptr;
  std::array<currency_cache, kCurrencyCount> caches_{};
  int32_t kill_gold_pending_ = 0;
  double minute_timer_ = 0.0;
  uint8_t bullet_power_lv1_vip_ = 0;
  uint8_t bullet_power_lv2_vip_ = 0;
  double idle_seconds_ = 0.0;
  std::array<boost::shared_ptr<field_base>, static_cast<std::size_t>(player_field::count)> fields_;
  boost::shared_ptr<logic_item_bag> item_bag_;
  uint16_t first_stat_delay_ = 0;
  bool auto_fire_on_ = false;
  bool loaded_ = false;
  bool robot_leave_ = false;
  boost::shared_ptr<FishPlayerProxyBase> proxy_;
  player_log_view log_view_{*this};
};

}  // namespace fish_space
