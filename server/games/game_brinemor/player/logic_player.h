// logic_player: the module's side of one connected player, real or robot, made by the lobby
// from its pool and bound to the host player. It is the host's callback handler
// (i_game_phandler), the saved "brinemor_player" document (game_object), the registry of
// its systems (game_sys_mgr), the player the rooms see (room_player) and its narrow doors
// (play::player_wallet, player_seat, player_identity, item_owner, turret_owner); log_view()
// is what the log writers read of it. It carries the player through a visit: entry, seats,
// leaves and the daily reset. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/room_player.h"
#include "game_brinemor/player/currency_cache.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/player/player_document.h"
#include "game_brinemor/player/player_play_state.h"
#include "sshare/db/db_log.h"
#include "sshare/db/game_object.h"
#include "sshare/frame/enable_obj_pool.h"
#include "sshare/frame/reused_messages.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/module/game_sys_base.h"

class logic_lobby;
class PlayerStatMgr;
namespace fish_protocols {
class packetl2c_bc_manual_fire;
}

namespace fish_space {

class gold_pools_mgr;
class item_use_mgr;
class looks_mgr;
class logic_item_bag;
class robot_requests;
class task_progress_mgr;
struct task_progress;

// What logic_player::load_game_object found.
enum class player_load_result { found, absent, failed };

class logic_player : public EnableObjPool<logic_player>,
                     public i_game_phandler,
                     public game_object,
                     public game_sys_mgr,
                     public room_player,
                     public item_owner {
 public:
  using enum currency_kind;
  using load_result = player_load_result;

  logic_player();
  ~logic_player() override;

  // i_game_phandler: the host's notices (player_host.cpp).
  void on_attr_change(int32_t kind, int32_t reason, int32_t amount) override;
  void on_host_state() override;
  void on_host_items(int32_t kind, std::vector<mail_item>* items) override;
  void broadcast_table_lottery(int32_t item_id, int32_t item_count) override;
  bool get_room_id_out(int32_t* room_id) override;

  // game_object: the document's declarations, its store and its reads (logic_player.cpp).
  void init_game_object() override;
  [[nodiscard]] bool store_game_object(bool all) override;
  load_result load_game_object();
  void load_game_object_later(std::function<void(load_result)> done);
  void init_new_player();

  // The visit: entry, seats, leaves and the daily reset (logic_player.cpp). False from
  // on_enter, with nothing applied, stored or fired, when the document could not be read.
  [[nodiscard]] bool on_enter(logic_lobby* lobby);
  [[nodiscard]] bool on_enter(logic_lobby* lobby, load_result loaded);
  bool enter_table(i_player_table* table);
  void leave_table(bool change_table);
  void force_leave_table() override;
  void daily_reset(bool midnight);
  void convert_turret_items();
  void sync_turret_to_mgr() override;
  void release();
  void on_leave_seat();
  // The host's reported level gains (player_progress.cpp).
  bool on_turret_levels_gained(int32_t levels, bool notify, const std::string& text, int32_t reason);
  int on_player_levels_gained(int32_t levels, bool notify, const std::string& text, int32_t reason);
  // Asks the host to raise (or, negative, lower) the turret level.
  void add_turret_level(int32_t levels);
  bool robot_should_leave() const;
  int32_t get_robot_rate() const;
  void set_robot_leave(bool leave) { state_.robot_leave = leave; }

  // Currency and item changes (player_currency.cpp, player_items.cpp): a shot's and a kill's
  // gold and chip wait in the cache for flush_currency_to_host; the rest reach the host.
  bool add_item(int32_t item_id, int64_t count, int32_t reason, const std::string& text) override;
  bool change_currency(currency_change which, int64_t delta, int32_t reason, bool notify) override;
  bool change_dimensity(int64_t delta, int32_t reason, bool notify_table, bool notify_self, const std::string& param);
  void add_player_exp(int32_t amount);
  void flush_currency_to_host();
  void flush_play_stats(bool with_host);
  void add_catch_gold(int64_t gold) { state_.catch_gold += gold; }
  // What the player keeps between calls unsaved (player_play_state.h).
  player_play_state& play_state() { return state_; }
  const player_play_state& play_state() const { return state_; }
  // The player's statistics (player_stat_mgr): its play counters and seated time. The
  // player's systems live as long as the player; null only without that system.
  PlayerStatMgr* get_stats() const { return stats_; }
  // The turret manager's notices (player_host.cpp).
  void send_change_turret_result() override;
  void raise_turret_event() override;
  // The robot side's requests to this player (robot/robot_requests.h).
  robot_requests& robot_queue();
  // The shot's road from the player (player_fire.cpp, player_hit.cpp).
  void fire(fire_info& fire);
  void hit_fish(int32_t bullet_id, int32_t fish_id);
  void lock_fish(int32_t fish_id);
  [[nodiscard]] bool take_kill_item(int32_t item_id, int32_t reason, HitRewardEventData& reward) override;

  // Task progress: the player's task_progress_mgr. A paid shot raises two counters at once.
  void add_task_progress(int32_t kind, int64_t amount, int64_t param1, int64_t param2) override;
  using task_progress = fish_space::task_progress;
  void add_task_progresses(const task_progress* raises, std::size_t count);
  // Bag consumption (player_items.cpp): up to `count` of the item taken; 1 done, 2 failed.
  int use_item(int32_t item_id, int32_t count, int32_t reason) override;
  // A bankruptcy in the first visit of a room: statistics event 10 (player_progress.cpp).
  void report_first_visit_bankrupt();
  // The tick and its periodic jobs (player_tick.cpp), called by the lobby on every beat.
  void heartbeat(double elapsed);
  void stagger_periods(double share);
  // Card uses counted for the day's items record: lock, violent, call-up, freeze.
  item_use_counts& get_item_use_counts() override { return item_uses_; }
  // The core's per-player managers: the gold pools, the looks (e_msg_result_def codes), and
  // the item use, trades and leave settlements.
  gold_pools_mgr& get_gold_pools() { return *gold_pools_; }
  looks_mgr& get_looks() { return *looks_; }
  item_use_mgr& get_item_use() { return *item_use_; }
  // The entry and daily steps (player_progress.cpp): the entry's items, the day's counters.
  void tidy_entry_items();
  void reset_daily_counters();
  // Asks the host to refresh the month card of `kind`.
  void refresh_month_card(int32_t kind);
  int32_t roll_tombola_drop(int32_t amount, bool by_table) override;
  int get_skill_addition(int skill_id) const override;
  // The seated player's play settings (player_play.cpp).
  void change_rate(int32_t rate) override;
  void change_table_rate(int32_t rate) override;
  int change_bullet_power(int32_t power);
  int change_room_rate(int32_t rate);
  void set_auto_fire() { state_.auto_fire_on = true; }
  void clear_auto_fire() { state_.auto_fire_on = false; }
  bool change_gold_via_proxy(int64_t delta, int32_t reason, bool notify) override;
  void on_bullet_used() override;
  void add_torpedo_gain(int32_t gold) override { state_.torpedo_gain += gold; }
  // Host values. The player id is the low 32 bits of the host's.
  player_id_t get_player_id() const override;
  i_game_player* get_host_player() const override { return get_player().get(); }
  const std::string& get_nickname() const override;
  bool is_robot() const override;
  bool show_id_instead_of_name() const override;
  int64_t get_attribute(int32_t kind) const;
  int get_vip_level() const override;
  int32_t get_turret_level() const override;
  int get_player_level() const override;
  int get_channel() const override;
  int64_t get_create_time() const override;
  int64_t get_ticket() const override;
  int get_sex() const override;
  int32_t get_total_recharge() const override;
  // Whole local days from the account's creation date to today.
  int get_register_days() const;

  // Module values.
  currency_cache& get_cache(int32_t kind);
  const currency_cache& get_cache(int32_t kind) const;
  // Gold, read on every shot, is the first cache: no search.
  int64_t get_gold() const override { return caches_[kGoldCache].get_value(); }
  int64_t get_gold_value() const { return get_gold(); }
  int64_t get_chip() const override { return get_cache(e_itd_chip).get_value(); }
  int64_t get_diamond() const override { return get_cache(e_itd_diamond).get_value(); }
  int64_t get_mode_gold() const override;
  logic_item_bag* get_item_bag() const { return item_bag_.get(); }
  int64_t get_item_count(int item_id) const override;
  bool holds_bag_item(int32_t item_id, int64_t count) const override;
  int64_t get_item_end_time(int item_id) const override;
  // The table's room row; 0, 1 and -1 without a table.
  int get_room_id() const override;
  int get_room_type() const override;
  int get_room_rate() const override;
  int get_bullet_power() const override;
  int get_seat_index() const override;
  int get_open_rate() const override;
  int32_t get_max_rate() const override;
  int get_turret_rate() const override;
  boost::shared_ptr<TurretMgr> get_turret_mgr() const override;
  // The same, not shared, for a caller that keeps no pointer past its call; null without one.
  TurretMgr* peek_turret_mgr() const;
  int get_cur_turret_addition_lv() const;
  int get_cur_wing_addition_lv() const;
  const std::set<int>* get_cur_rate_limits() const;
  bool is_max_turret_level() const override;
  bool is_no_value_player() const override { return noValuePlayer().get(); }
  std::vector<int32_t> get_cur_turret_skills() const override;
  double add_contribution(int32_t amount) override;
  double get_new_player_contribution() const override { return NewPlayerContributionValue().get(); }
  game_sys_mgr* get_systems() override { return this; }
  i_player_table* get_table() const override { return table_; }
  logic_lobby* get_lobby() const { return lobby_; }
  const boost::shared_ptr<FishPlayerProxyBase>& get_proxy() const { return proxy_; }
  void set_proxy(const boost::shared_ptr<FishPlayerProxyBase>& proxy) { proxy_ = proxy; }
  drill_drop& get_drop_scratch() override { return drop_scratch_; }
  int32_t get_pending_bomb_bullet() const { return state_.pending_bomb_bullet; }
  void set_pending_bomb_bullet(int32_t bullet_id) { state_.pending_bomb_bullet = bullet_id; }
  int64_t get_currency(int kind) const override;
  log_player& log_view() override;
  // The player whose log_view() `view` is; null for any other log_player.
  static logic_player* of_log_view(log_player& view);

  // The saved fields, by their document names (player_document.h).
  LOGIC_PLAYER_FIELDS(BRINE_PF_ACCESSOR)
  check_map& get_check_map(player_field which) const;

  // play::player_messenger: to the client (a robot's to the robot manager), or the table.
  int32_t send_packet_to_self(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) override;
  void send_packet_to_table_or_self(uint16_t packet_id,
                                    const boost::shared_ptr<google::protobuf::Message>& msg) override;
  // The doors' names of what the player does above (player_doors.cpp, or the file named).
  boost::shared_ptr<i_game_player> share_host_player() const override;
  const boost::shared_ptr<FishPlayerProxyBase>& mode_proxy() const override;
  void set_mode_proxy(const boost::shared_ptr<FishPlayerProxyBase>& proxy) override;
  // A bag item by the bag's add, after its item and category effects (player_items.cpp).
  bool add_to_bag(int32_t item_id, int64_t count, int32_t reason, const std::string& text) override;
  bool clear_bag_item(int32_t item_id, int32_t reason) override;
  // The host's level gain and consume answer (player_items.cpp, player_progress.cpp).
  void gain_player_levels(int32_t levels) override;
  void answer_consume_request(int32_t result, int32_t item_id, int32_t count, const std::string& text) override;
  bool change_palace_dimensity(int64_t delta, int32_t reason, bool notify_table, bool notify_self) override;
  check_map& vip_exp_decay_checks() const override;
  // New-player step 15, once: non-zero when recorded now or before (player_progress.cpp).
  int64_t mark_new_player_step15() override;
  player_lobby* entered_lobby() const override;
  void reset_idle_time() override { state_.idle_seconds = 0.0; }
  // A ranked torpedo's gold, the statistics' "torpedo_gold" (logic_player.cpp).
  void count_torpedo_gold(int64_t gold) override;
  void hold_bomb_bullet(int32_t bullet_id) override;
  void switch_auto_fire(bool on) override;

 private:
  // What the log writers read of the player (player_log_view.h).
  class player_log_view;
  struct currency_rule;
  // The rule of a currency change (player_currency.cpp).
  static const currency_rule& rule_of(currency_change which);
  void count_ticket_gain(int64_t delta, int32_t reason, int64_t balance);
  void record_money(int kind, int64_t delta, int32_t reason, const std::string& param);
  void raise_rate_to_level(int32_t turret_level);
  load_result load_stored(const bson_doc& stored);
  void fire_stat_event(std::initializer_list<int> payload, void* a, void* b);
  void apply_starting_values();

  i_player_table* table_ = nullptr;
  logic_lobby* lobby_ = nullptr;
  static constexpr std::size_t kGoldCache = 0;
  std::array<currency_cache, kCurrencyCount> caches_{};
  PlayerStatMgr* stats_ = nullptr;
  std::unique_ptr<robot_requests> requests_;
  std::array<boost::shared_ptr<field_base>, static_cast<std::size_t>(player_field::count)> fields_;
  boost::shared_ptr<logic_item_bag> item_bag_;
  bool loaded_ = false;
  boost::shared_ptr<FishPlayerProxyBase> proxy_;
  drill_drop drop_scratch_;
  // The fire broadcasts, taken again once the table's flush and the robots let go.
  reused_messages<fish_protocols::packetl2c_bc_manual_fire> fire_broadcasts_;
  player_play_state state_;
  item_use_counts item_uses_;
  // The core's per-player managers, made with the player.
  std::unique_ptr<item_use_mgr> item_use_;
  std::unique_ptr<gold_pools_mgr> gold_pools_;
  std::unique_ptr<looks_mgr> looks_;
  std::unique_ptr<player_log_view> log_view_;
  std::unique_ptr<task_progress_mgr> tasks_;
};

// The logic_player a host player is bound to; null for a null or unbound host player.
logic_player* logic_of(i_game_player* host);

}  // namespace fish_space
