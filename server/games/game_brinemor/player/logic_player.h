// logic_player: the module's side of one connected player, real or robot. The lobby makes
// one from its pool when the host hands a player over, binds it to the host player and
// lets it enter; it is at once the host's callback handler (i_game_phandler), the
// player's saved "brinemor_player" document (game_object), the registry of the player's
// own systems (game_sys_mgr), the player the lobby and its rooms see (room_player) and
// its narrow doors (play::player_wallet, play::player_seat, play::player_identity, and
// the owner its bag, items and turrets see: item_owner, turret_owner);
// log_view() is what the log writers read of it (log_player).
// It carries the player through a visit: entry (load or new player), seats at tables,
// leaves, forced leaves and the daily reset. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>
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
namespace google::protobuf {
class Message;
}

namespace fish_space {

class check_map;
class gold_pools_mgr;
class item_use_mgr;
class looks_mgr;
class i_player_table;
class logic_item_bag;
class robot_requests;
class FishPlayerProxyBase;
class TurretMgr;
struct fire_info;
struct HitRewardEventData;
class task_progress_mgr;

// One task counter's raise (task_progress_mgr).
struct task_progress {
  int32_t kind;
  int64_t amount;
  int64_t param1;
  int64_t param2;
};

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

  // Creates the player's systems (their fields lead the document), then declares the
  // player's own fields; "resetTime" is tomorrow 0:00.
  logic_player();
  ~logic_player() override;

  // i_game_phandler: the host's notices. An attribute change updates the currency cache
  // (within 0 and the cap), the fields it feeds, and announces the new value with
  // packetl2c_bc_change_attr (to the table when seated, else to the player); a positive
  // reason also writes a money record, except for VIP, cards, turret and player levels.
  void on_attr_change(int32_t kind, int32_t reason, int32_t amount) override;
  // Idle time cleared; host state 3 sends the pending currency changes to the host.
  void on_host_state() override;
  void on_hook5(int32_t /*a*/) override {}
  // Kind 1: the first item 68 of the list clears bit 0 of "NewPlayerCheckMap".
  void on_host_items(int32_t kind, std::vector<mail_item>* items) override;
  // Seated: queues packetl2c_bc_table_lottery for the table; else nothing.
  void broadcast_table_lottery(int32_t item_id, int32_t item_count) override;
  // The table's RoomID and true; 0 and false outside a table (or for a null out).
  bool get_room_id_out(int32_t* room_id) override;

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
  // The same read through the game database's worker: done gets the outcome at a later
  // pump (at once without a running worker), unless the host player was let go
  // (set_player with none) meanwhile. The player must outlive the answer.
  void load_game_object_later(std::function<void(load_result)> done);
  // A new player's starting values, its turret level in the new players' turret-level
  // statistics of its channel, then the whole-document store and statistics event 10
  // {49, 0, 1}.
  void init_new_player();

  // Entry: loads or creates the document, fills the currency caches from the host, makes
  // the default mode proxy, fires event 1, catches up a missed daily reset and repairs
  // turret, head and frame. False, with nothing applied, stored or fired, when the
  // document could not be read: the player must not enter.
  [[nodiscard]] bool on_enter(logic_lobby* lobby);
  // The same entry with the document's load already done (load_game_object_later).
  [[nodiscard]] bool on_enter(logic_lobby* lobby, load_result loaded);
  // Seat: false (nothing changed) while seated at another table. A null table undoes a
  // binding the table has just made. Fires event 10 {54, room id, register days} and, on
  // the first visit of the room, {59, RoomID, 1}.
  bool enter_table(i_player_table* table);
  // Leave: the play statistics flushed with the host (pending currencies sent), the
  // table-bound fields back to their defaults, the host told, event 21 {RoomID,
  // flag} and the seat freed when seated, then the changed fields stored.
  void leave_table(bool change_table);
  // From the server side: a robot is dropped by its table; a real player leaves and is
  // sent packetl2c_leave_table_result.
  void force_leave_table() override;
  // The daily reset: event 19 {player id, midnight}, "resetTime" tomorrow 0:00, the
  // systems' new day.
  void daily_reset(bool midnight);
  // Moves the bag's turret (category 16) and wing (64) items into the turret manager; each
  // leaves the bag through clear_item (reason 108), with its item record.
  void convert_turret_items();
  // Hands "TurretID" (1 without a Fish_TurretSetCFG row) and "WingID" (0 without a
  // Fish_TurretWingCFG row) to the turret manager, then fires event 17.
  void sync_turret_to_mgr() override;
  // Leaves the table and drops the host player (the lobby's exit).
  void release();
  // After leaving a seat: sync_turret_to_mgr.
  void on_leave_seat();
  // Host-reported levels (player_progress.cpp). Turret levels: the M_ItemCFG-priced
  // Fish_TurretLevelCFG rewards of each level passed (none for reason 18 from level 25),
  // then "DayDropMat" and the minute timer are zeroed; true. Player levels: the M_LevelCFG
  // "Award" of each level passed, event 14 per level and task 17; a seated player told with
  // notify gets packetl2c_player_auto_levelup with the level; 1.
  bool on_turret_levels_gained(int32_t levels, bool notify, const std::string& text, int32_t reason);
  int on_player_levels_gained(int32_t levels, bool notify, const std::string& text, int32_t reason);
  // Asks the host to raise (or, negative, lower) the turret level.
  void add_turret_level(int32_t levels);
  // A robot whose gold is below its robot rate, or that its manager marked, should leave;
  // a real player never.
  bool robot_should_leave() const;
  // The rate a robot fires at: the highest rate of its table's room that its turret opens
  // (get_max_rate); get_max_rate away from a table or when every room rate is above it.
  int32_t get_robot_rate() const;
  void set_robot_leave(bool leave) { state_.robot_leave = leave; }

  // Currency and item changes. `reason` goes to the host, the money records and the
  // announcement rule: gold and chip changes with reason 11 (a shot) or 30 (a kill, gold
  // only) stay in the cache (no host call, no allocation without an announcement) until
  // flush_currency_to_host; reason 39 announces nothing. Every other change reaches the
  // host at once. Amounts are 64-bit throughout; an announced int32 field, and the delta of
  // event 8 {kind, delta}, are saturated to 32 bits.
  //
  // Pays (or charges, with a negative count) an item by its M_ItemCFG ItemCategory:
  // currencies, experience, activity items, grade scores or the bag. True for a count of
  // 0; false for an item without a row, a category it does not route, a currency change
  // that refuses the amount, or an item the bag refuses.
  bool add_item(int32_t item_id, int64_t count, int32_t reason, const std::string& text) override;
  // The one currency change (play::player_wallet; its named changes forward to it), one
  // rule per currency_change (player_currency.cpp). Gold: the cached path for reasons 11
  // and 30 (false for a zero delta), every other reason goes to gold_now, which calls the
  // host at once (also for 0) and writes the money record. False for a zero delta: chip,
  // diamond, ticket (before anything) and red packet, JD chip, dragon ball, glory crystal
  // (after the host call); chip_now, goldingot and tombola answer true.
  bool change_currency(currency_change which, int64_t delta, int32_t reason, bool notify) override;
  // Dimensity (the dragon palace keeps the balance): counters, announcement (to the table
  // when notify_table and seated, else to the player when notify_self), record 18 with
  // param, event 18. True.
  bool change_dimensity(int64_t delta, int32_t reason, bool notify_table, bool notify_self, const std::string& param);
  // Player experience by M_LevelCFG's NeedExp of the current level: reaching it clears
  // "Exp" and raises the level by one (the excess is dropped); nothing in RoomType 6 or
  // without a row or a positive NeedExp.
  void add_player_exp(int32_t amount);
  // Sends the pending gold (reason 11, with its money record), chip (reason 11, record),
  // ticket and diamond sums to the host, each once and only when not 0.
  void flush_currency_to_host();
  // with_host: the currency flush and the split parts cleared. Then the catch gold is
  // cleared, and a "checks" map of an earlier day is emptied ("LastItemCheck" today).
  void flush_play_stats(bool with_host);
  // play and other parts of the gold, chip, diamond, ticket, tombola, goldingot and red
  // packet caches to 0.
  void clear_delta_parts();
  void add_catch_gold(int64_t gold) { state_.catch_gold += gold; }
  // What the player keeps between calls unsaved (player_play_state.h).
  player_play_state& play_state() { return state_; }
  const player_play_state& play_state() const { return state_; }
  // The player's statistics (player_stat_mgr): its play counters and seated time. The
  // player's systems live as long as the player; null only without that system.
  PlayerStatMgr* get_stats() const { return stats_; }

  // The turret manager's notices: packetl2c_change_turret_result (to the table when
  // seated, else to the player); event 17.
  void send_change_turret_result() override;
  void raise_turret_event() override;

  // The robot side's requests to this player (robot/robot_requests.h), made at the first
  // call; the tick runs up to 16 of them while seated.
  robot_requests& robot_queue();

  // One shot of the seated player (player_fire.cpp): the proxy's checkFire, event 38, the
  // item test of an item shot, then the scene's fire step; whatever they decided, the shot
  // with its result is queued for the table as packetl2c_bc_manual_fire. Nothing outside
  // a table with a scene.
  void fire(fire_info& fire);
  // Seated: the table's scene settles a hit of the player's bullet on a fish
  // (player_hit.cpp). Outside a table nothing happens.
  void hit_fish(int32_t bullet_id, int32_t fish_id);
  // Seated: 15216 with the fish id and the result: 1 queued for the table; 2 (no turret
  // manager), 119 (neither skill 5 nor 17 active) or 120 (the scene has no such fish) to
  // the player alone. The turret's locked fish becomes a fish the scene has, whatever the
  // skills; 0 ends the lock; another missing fish leaves it as it was.
  void lock_fish(int32_t fish_id);
  // The item a kill by an item bullet costs: one of `item_id` taken from the bag with
  // `reason`, once per kill record (the record keeps the item taken, so the kill
  // settlement and a room system of the same kill take one item between them). True when
  // taken now or before for this record; false, with nothing taken, when the bag lacks it.
  [[nodiscard]] bool take_kill_item(int32_t item_id, int32_t reason, HitRewardEventData& reward) override;

  // Task progress: the player's task_progress_mgr. A paid shot raises two counters at once.
  void add_task_progress(int32_t kind, int64_t amount, int64_t param1, int64_t param2) override;
  using task_progress = fish_space::task_progress;
  void add_task_progresses(const task_progress* raises, std::size_t count);

  // Bag consumption (player_items.cpp): up to `count` of the item taken; 1 done, 2 failed.
  int use_item(int32_t item_id, int32_t count, int32_t reason) override;
  // A bankruptcy in the first visit of a room: statistics event 10 (player_progress.cpp).
  void report_first_visit_bankrupt();

  // The tick (player_tick.cpp): called by the lobby for every player on every heartbeat
  // with the seconds elapsed. Timers that run out do their work: the play-statistics flush
  // and the noon reset of "fish_checks" (180 s), the day's online statistics once the
  // seconds seated reach the day's delay, the auto-fire time, the currency flush (120 s),
  // the document store (30 s), the idle kick at "CheckTimeOut", up to 16 queued requests,
  // the channel statistics (90 s of "ChannelRecordStartTime"); the proxy, the bag and the
  // player's systems tick every time.
  void heartbeat(double elapsed);
  // Moves the start of the tick's periodic jobs (the play flush, the currency flush, the
  // store and the score pool's sync) on by `share` (0 to 1) of each period, so that those
  // of players who entered together fall due in different ticks: each job first runs up to
  // one period early, then keeps its period. Before the first tick.
  void stagger_periods(double share);
  // Card uses counted for the day's items record: lock, violent, call-up, freeze.
  item_use_counts& get_item_use_counts() override { return item_uses_; }

  // The gold pools: the player's gold_pools_mgr.
  gold_pools_mgr& get_gold_pools() { return *gold_pools_; }

  // Looks: the player's looks_mgr (e_msg_result_def codes).
  looks_mgr& get_looks() { return *looks_; }
  // Levels and the entry and daily steps (player_progress.cpp).
  // Each "VipReward2" item above 1000 of VIP levels 1 to the player's that the bag lacks.
  void grant_vip_profit_items();
  // Item 72 becomes seven days of next-day gift; items 74, 88, 89, 114 and 76 lose their
  // end time.
  void tidy_items_on_enter();
  void clear_item_93_expiry();
  // The day's counters back to their start values (player_progress.cpp's table), the
  // recessive pool + 10 cannon rates, the golden-fish kill count 0, the channel statistics.
  void reset_daily_counters();
  // Asks the host to refresh the month card of `kind`.
  void refresh_month_card(int32_t kind);

  // Item use, trades and the leave settlements: the player's item_use_mgr.
  item_use_mgr& get_item_use() { return *item_use_; }

  // The lottery tickets a kill, a torpedo or a settlement drops (player_tombola.cpp). With
  // `by_table`, the first Fish_TelephoneBillDropCFG row whose "RechargeLimit" the total
  // recharge reaches gives the chance by "TotalGetTicket"; a drop draws the amount within
  // 75 % and 125 % of `amount`. The amount is answered only while "ContributionValue" or
  // "NewPlayerContributionValue" covers it; else 0.
  int32_t roll_tombola_drop(int32_t amount, bool by_table) override;
  // The turret manager's bonus of a skill (turret and wing); 0 without a turret manager.
  int get_skill_addition(int skill_id) const override;

  // The seated player's play settings (player_play.cpp). Cannon rate: a rate the current
  // turret opens at the top turret level in a skill-turret room is set at once; else a
  // rate below the turret rate needs a proxy that lowers, and only a rate the room and the
  // turret level leave unchanged is set (by the scene, which announces it); anything else
  // is ignored without an answer.
  void change_rate(int32_t rate) override;
  // The table's scene sets the rate at once (the turret manager's rate changes).
  void change_table_rate(int32_t rate) override;
  // 1 set, 2 refused (not seated, not 1 to 3, or a room that keeps power 1), 13 the VIP
  // level is below the one power 2 or 3 needs.
  int change_bullet_power(int32_t power);
  // 1 set, 2 refused (not seated, not 1 to 127, or a room that keeps room rate 1).
  int change_room_rate(int32_t rate);
  void set_auto_fire() { state_.auto_fire_on = true; }
  void clear_auto_fire() { state_.auto_fire_on = false; }

  // The proxy's changeGold; false without a proxy.
  bool change_gold_via_proxy(int64_t delta, int32_t reason, bool notify) override;
  // After a shot: the proxy's onBulletUsed.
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
  int32_t get_total_recharge() const;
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
  // The proxy's gold; 0 without a proxy.
  int64_t get_mode_gold() const override;
  logic_item_bag* get_item_bag() const { return item_bag_.get(); }
  // Item 2 (diamonds) answers the diamond cache.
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
  // The turret level's OpenRate, or at the highest level the largest rate the current
  // turret opens (the OpenRate when it opens none).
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
  // The current turret's rate_limits (get_cur_rate_limits), ascending; empty without them.
  std::vector<int32_t> get_cur_turret_skills() const override;
  // "ContributionValue" += amount, marked; the new value.
  double add_contribution(int32_t amount) override;
  double get_new_player_contribution() const override { return NewPlayerContributionValue().get(); }
  game_sys_mgr* get_systems() override { return this; }
  i_player_table* get_table() const override { return table_; }
  logic_lobby* get_lobby() const { return lobby_; }
  const boost::shared_ptr<FishPlayerProxyBase>& get_proxy() const { return proxy_; }
  void set_proxy(const boost::shared_ptr<FishPlayerProxyBase>& proxy) { proxy_ = proxy; }

  // What the fish's drop step leaves when a fish drops a drill (turret_owner::drill_drop).
  drill_drop& get_drop_scratch() override { return drop_scratch_; }
  int32_t get_pending_bomb_bullet() const { return state_.pending_bomb_bullet; }
  void set_pending_bomb_bullet(int32_t bullet_id) { state_.pending_bomb_bullet = bullet_id; }

  // The balance of a currency by the log writers' code (their tombola and gold ingot codes
  // differ from the item kinds).
  int64_t get_currency(int kind) const override;
  log_player& log_view() override;
  // The player whose log_view() `view` is; null for any other log_player.
  static logic_player* of_log_view(log_player& view);

  // The saved fields, by their document names.
#define BRINE_PF_ACCESSOR(kind, name, start)                                         \
  player_field_kind::kind::type& name() const {                                      \
    return static_cast<player_field_kind::kind::type&>(                              \
        *fields_[static_cast<std::size_t>(player_field::name)]);                     \
  }
  LOGIC_PLAYER_FIELDS(BRINE_PF_ACCESSOR)
#undef BRINE_PF_ACCESSOR

  check_map& get_check_map(player_field which) const;

  // play::player_messenger: to the client (a robot's to the robot manager), or the table.
  int32_t send_packet_to_self(uint16_t packet_id, const boost::shared_ptr<google::protobuf::Message>& msg) override;
  void send_packet_to_table_or_self(uint16_t packet_id,
                                    const boost::shared_ptr<google::protobuf::Message>& msg) override;
  // The doors' names of what the player does above (player_doors.cpp), and door
  // operations the player does itself (in the file named).
  boost::shared_ptr<i_game_player> share_host_player() const override;
  const boost::shared_ptr<FishPlayerProxyBase>& mode_proxy() const override;
  void set_mode_proxy(const boost::shared_ptr<FishPlayerProxyBase>& proxy) override;
  // A bag item by the bag's own add, after its item and category effects; false when the
  // bag refuses it (player_items.cpp).
  bool add_to_bag(int32_t item_id, int64_t count, int32_t reason, const std::string& text) override;
  bool clear_bag_item(int32_t item_id, int32_t reason) override;
  // The host adds the levels (player_items.cpp); the host's answer to a consume request
  // (player_progress.cpp).
  void gain_player_levels(int32_t levels) override;
  void answer_consume_request(int32_t result, int32_t item_id, int32_t count, const std::string& text) override;
  bool change_palace_dimensity(int64_t delta, int32_t reason, bool notify_table, bool notify_self) override;
  check_map& vip_exp_decay_checks() const override;
  // New-player step 15, once: non-zero when recorded now or before (player_progress.cpp).
  int64_t mark_new_player_step15() override;
  player_lobby* entered_lobby() const override;
  void reset_idle_time() override { state_.idle_seconds = 0.0; }
  // The gold of a ranked torpedo, written by the player's statistics as "torpedo_gold"
  // (logic_player.cpp).
  void count_torpedo_gold(int64_t gold) override;

 private:
  // What the log writers read of the player (player_log_view.h).
  class player_log_view;

  struct currency_rule;

  // The rule of a currency change (player_currency.cpp).
  static const currency_rule& rule_of(currency_change which);
  // A ticket gain's accounting (TotalGetTicket and the contribution it is charged to).
  void count_ticket_gain(int64_t delta, int32_t reason, int64_t balance);
  // Money record (unless a robot or no log database).
  void record_money(int kind, int64_t delta, int32_t reason, const std::string& param);
  // The turret level's OpenRate (1 without a row); seated, a rate above the turret rate
  // that the room leaves unchanged is set through the scene.
  void raise_rate_to_level(int32_t turret_level);
  // load_game_object's part after the read: the stored document (empty when none) applied.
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
