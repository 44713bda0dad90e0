// logic_room: one open row of Fish_RoomCFG. It owns its tables, keeps its saved document
// in "brinemor_room" (money totals and live tuning values), 19 running counters that its
// daily record writes to the log database, and its play statistics; it ticks only while
// someone is seated, and then every (RoomID + 20) s stores itself and writes its
// statistics. At the start-up's binding step it binds to the rules registered for its
// RoomID, whose system may declare a field on its document (the jackpot). Created by the
// lobby at start-up; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "game_brinemor/lobby/room_spawn_rows.h"
#include "game_brinemor/lobby/room_stats.h"
#include "game_brinemor/lobby/table_room.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/play/room_table.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/db/game_object.h"

class room_lobby;
class room_player;
namespace fish_space {
class log_player;
}

// The room document's fields in declaration order: name and type code.
#define BRINE_ROOM_FIELDS(F)          \
  F(room_id, 2)                       \
  F(TotalIncome, 4)                   \
  F(TotalOutlay, 4)                   \
  F(EnterCount, 4)                    \
  F(player_count, 2)                  \
  F(Abandonedbullets, 4)              \
  F(MissileCount, 4)                  \
  F(BossCount, 2)                     \
  F(BossCheck, 7)                     \
  F(MaxBossCount, 2)                  \
  F(CreateBossRand, 2)                \
  F(IncomeThreshold, 4)               \
  F(TotalChargeIncome, 4)             \
  F(TotalChargeOutlay, 4)             \
  F(TotalNewPlayerIncome, 4)          \
  F(TotalNewPlayerOutlay, 4)          \
  F(CheckRate, 6)                     \
  F(ClearData, 5)                     \
  F(RewardOutLay, 4)                  \
  F(PunishIncome, 4)                  \
  F(BigPoolIncome, 4)                 \
  F(BigPoolOutLay, 4)                 \
  F(TrickIncome, 4)                   \
  F(TrickOutLay, 4)                   \
  F(TrickDeviationFix, 6)             \
  F(BigPoolExpectEarnRate, 3)         \
  F(BigPoolPumpRate, 3)               \
  F(NormalFishRoomPoolPumpParam, 6)   \
  F(JsckpotGrandPump, 6)              \
  F(JsckpotSmallPump, 6)              \
  F(JsckpotPumpIncome, 4)             \
  F(LotterCtrRate, 2)                 \
  F(LotterPoolExpect, 3)              \
  F(LegendaryFishRate, 6)             \
  F(MythicalFishRate, 3)              \
  F(MythicalScoreTurnRate, 3)         \
  F(MythicalGoldPool, 4)              \
  F(TicketOutLay, 4)                  \
  F(ColorFishCtrCount1, 3)            \
  F(ColorFishCtrRate1, 1)             \
  F(ColorFishCtrCount2, 3)            \
  F(ColorFishCtrRate2, 1)

// The running counters, named by their daily record fields, in the record's order.
#define BRINE_ROOM_COUNTERS(C)          \
  C(DailyIncome)                        \
  C(DailyOutlay)                        \
  C(DailyExchangeCount)                 \
  C(TicketFishIncome)                   \
  C(TicketFishOutLay)                   \
  C(TicketOutLay)                       \
  C(Abandonedbullets)                   \
  C(JsckpotPumpIncome)                  \
  C(DailyTrickIncome)                   \
  C(DailyTrickOutlay)                   \
  C(DailyBigPoolIncome)                 \
  C(DailyBigPoolOutlay)                 \
  C(DailyChargeIncome)                  \
  C(DailyChargeOutlay)                  \
  C(DailyAdvanceRoomGrandPriceOutlay)   \
  C(DailyNewPlayerIncome)               \
  C(DailyNewPlayerOutlay)               \
  C(DailyTickIncomeByBuff)              \
  C(DailyTickOutlayByBuff)

#define BRINE_ROOM_ENUM_FIELD(name, type) name,
#define BRINE_ROOM_ENUM_COUNTER(name) name,
enum class room_field : int { BRINE_ROOM_FIELDS(BRINE_ROOM_ENUM_FIELD) count };
enum class room_counter : int { BRINE_ROOM_COUNTERS(BRINE_ROOM_ENUM_COUNTER) count };
#undef BRINE_ROOM_ENUM_FIELD
#undef BRINE_ROOM_ENUM_COUNTER

// The money kinds that move a saved total and its running counter together.
enum class room_money : int {
  big_pool_income,
  big_pool_outlay,
  trick_income,
  trick_outlay,
  charge_income,
  charge_outlay,
  new_player_income,
  new_player_outlay,
  count
};

class logic_room final : public game_object, public table_room, private play::room_binding {
 public:
  static constexpr int kRecomputeOffset = 20;
  static constexpr int kResultFail = 2;
  static constexpr int kResultSuccess = 1;
  static constexpr double kStartCheckRate = 30.0;

  // Declares the fields, takes the tables from the factory (ids 1 to "TableCount"), loads
  // the document (new-document defaults without one), restores today's boss hitters and
  // sets "player_count" 0, "CheckRate" 30 and "ClearData" false.
  logic_room(const Fish_RoomCFGData& row, room_lobby* lobby, const room_table_factory& tables = {});
  ~logic_room() override;

  void init_game_object() override;
  // Loads "brinemor_room" by "room_id"; false without a document or for an unreadable one.
  [[nodiscard]] bool load_game_object();
  // $set of the changed fields (all with `all`), upserted by "room_id". A refused write is
  // logged and keeps its marks, so the next store writes it again.
  bool store_game_object(bool all) override;
  uint32_t get_id() override { return static_cast<uint32_t>(get_room_id()); }

  // Nothing while nobody is seated. Otherwise, after more than RoomID + 20 s: recompute,
  // store and the statistics writes, and a jackpot that is not 0 sent to every table
  // (bc_change_jackpot); then, when "ClearData" is set (by the recompute's
  // tuning, applied at once or at a later tick through the worker), clear_data; then the
  // tables tick.
  void heartbeat(double elapsed);
  // The binding step (logic_lobby::bind_rooms), once: the rules registered for the room's
  // RoomID are kept and handed the room (play::room_binding); without any the room binds
  // nothing. A second call changes nothing.
  void bind_rules();
  // The bound rules' jackpot; 0 for a room bound to none.
  int64_t get_jackpot() const override;

  // Midnight: the boss records and the daily record are written under the day that ended
  // (yesterday's date), then the boss records go and the counters are zeroed.
  void daily();
  // Module exit: the tables go first (their scenes report to the room), then the
  // statistics, the store, and the row is let go.
  void release();

  // The periodic recompute (room_recompute.cpp): the pool coefficients into the seated
  // players, the live tuning values read back from the room's document without change
  // marks (a value of another numeric type is converted, any other is skipped and
  // logged), new boss information when "LegendaryFishRate" changed, and the "CheatCheck"
  // corrections handed to the room's grade system, then removed with "$unset". Nothing
  // of the tuning without the document. With the game database's worker running, the
  // document's tuning and corrections are applied when its answer comes, at a later tick.
  void recompute();
  // Every table's reset_fix_rates / set_fix_rates (percent truncated); 0.
  int32_t reset_fix_rates(int32_t kind);
  int32_t set_fix_rates(float percent, int32_t state, int32_t mode, int32_t bullet_count);
  // "ClearData": the money totals, the new-player counters and the abandoned bullets go
  // to 0, "ClearData" false, and the room is stored.
  void clear_data();

  // Seating.
  [[nodiscard]] bool find_free_table(uint16_t& table_id) const;
  int enter_table(room_player& player, uint16_t table_id, uint8_t flag);
  void leave_table(room_player* player) override;
  int32_t get_seated_count() const override { return seated_count_; }

  // Money.
  void add_total_income(int32_t amount) override;
  void add_total_outlay(int64_t amount) override;
  void add_money(room_money kind, int32_t amount);
  // "Abandonedbullets", saved and counted.
  void add_abandoned_bullets(int64_t value) override;
  void add_ticket_outlay(int64_t amount) override { fs<long long>(room_field::TicketOutLay).add(amount); }
  void add_trick_outlay(int32_t amount) override { add_money(room_money::trick_outlay, amount); }
  void add_big_pool_outlay(int32_t amount) override { add_money(room_money::big_pool_outlay, amount); }
  void count_exchange() override { add_counter(room_counter::DailyExchangeCount, 1); }
  void add_counter(room_counter counter, int64_t amount) { counters_[static_cast<int>(counter)] += amount; }
  int64_t get_counter(room_counter counter) const { return counters_[static_cast<int>(counter)]; }
  void reset_counters() { counters_.fill(0); }

  // Rates ("RateList" of a row without rates reads as {1}).
  const std::vector<int32_t>& rate_list() const { return rate_list_; }
  void clamp_rate_to_room(int32_t ignored, uint32_t& rate) const;
  void limit_rate(int32_t ignored, int32_t turret_level, uint32_t& rate) const;
  void get_enter_rate(const room_player& player, int32_t& rate) const override;
  void get_arena_enter_rate(const room_player& player, int32_t& rate) const override;
  int32_t get_max_rate() const { return rate_list_.back(); }

  // Statistics.
  room_stats& stats() { return stats_; }
  void add_fish_stat(const fish_stat_report& report) override { stats_.add_fish_stat(report); }
  void add_boss_outlay(int32_t kind, int64_t amount) override { stats_.add_boss_outlay(kind, amount); }
  void add_boss_dimensity(int32_t kind, int32_t amount) override { stats_.add_boss_dimensity(kind, amount); }
  void on_boss_created(int32_t kind);
  void add_boss_hitter(int32_t kind, player_id_t player_id);
  void add_boss_stat_value(int32_t amount, int32_t kind);
  void add_boss_item_use(int32_t item_kind) { stats_.add_boss_item_use(current_boss_, item_kind); }
  void count_boss_item_use(int32_t item_id) override {
    if (current_boss_ != 0) add_boss_item_use(item_id);
  }
  // Adds count to the item-use tally of the player (its stored 32-bit id) and the item.
  void count_item_use(player_id_t player_id, int32_t item_id, int32_t count) override {
    stats_.add_item_use(static_cast<uint32_t>(player_id), item_id, count);
  }
  void write_fish_stats();
  // The dirty boss records under today's date, then the daily boss count check.
  void write_boss_stats();
  // Skipped (and nothing zeroed) while "DailyIncome" and "DailyOutlay" are both 0.
  void write_daily_record();
  void write_item_use();
  // A seated player's recharge: the log database's payment record (written for a player
  // who went broke today).
  void write_player_pay_log(fish_space::log_player& player, int32_t pay_sum);
  // A player gone broke: the gold worth (M_ItemCFG "GoldValue") of its colour stones,
  // energy, dimensity, torpedoes and chips into the log database's bankruptcy record,
  // which sets the player's "DayBroken" (room_player_assets.cpp).
  void write_player_asset_log(fish_space::log_player& player) override;

  // Look-ups.
  const Fish_RoomCFGData* get_room_cfg() const override { return cfg_; }
  int32_t get_room_id() const override { return fs<short>(room_field::room_id).get(); }
  room_lobby* get_lobby() const override { return lobby_; }
  int32_t get_player_count() const { return fs<short>(room_field::player_count).get(); }
  bool is_room_type(int32_t type) const { return cfg_ && cfg_->mRoomType == type; }
  // The rules of the room's kind (play/room_rules.h): of its row, or of its id alone.
  play::room_rules_set rules() const override;
  double legendary_fish_rate() const override { return fs<double>(room_field::LegendaryFishRate).get(); }
  int32_t mythical_fish_rate() const override { return fs<int>(room_field::MythicalFishRate).get(); }
  int32_t get_current_boss() const { return current_boss_; }
  void set_current_boss(int32_t kind) { current_boss_ = kind; }
  const std::map<uint16_t, boost::shared_ptr<room_table>>& get_tables() const { return tables_; }

  // A saved field's document name and type code.
  static const char* field_name(room_field f);
  static int field_type(room_field f);

  // Spawn rows (room_spawn_rows.cpp). The rows returned are the room's own and stay valid
  // until the next rebuild; the spawners keep "ParamID"s and ids, never the pointers.
  // Rebuilds from "OutFishConfig" plus the extra rows (none: without any); an extra row
  // whose "ID" the target map holds is logged and skipped. An empty path gives no rows.
  void reLoadNormalOutFishCFG(const std::vector<Fish_NormalOutFishCFGData>* extra_rows);
  // Rebuilds from "LargetFishConfig"; an empty path gives no large fish.
  void reLoadLargeFishCFG();
  // Given rows replace the kept extra rows; then the out-fish rebuild with the kept ones.
  void reload_out_fish(const std::vector<Fish_NormalOutFishCFGData>* rows);
  // Every table's reload_cfg, in table order.
  void reload_tables_out_fish();
  const Fish_NormalOutFishCFGData* pick_normal_row() const;
  const Fish_NormalOutFishCFGData* pick_call_up_row() const;
  // The timed groups (Type 6) by "GroupID".
  const spawn_group_map& get_normal_out_fish_cfgs() const { return spawn_rows_.timed_groups; }
  // The timed group's row after the one of "ParamID" `param_id` (wrapping), or its first
  // row when `param_id` is 0 or no row has it; none for a group without rows.
  const Fish_NormalOutFishCFGData* next_group_row(int32_t param_id, int32_t group_id) const;
  // The trigger group's lowest-"ID" row; an unknown group is entered empty (none).
  const Fish_NormalOutFishCFGData* get_trigger_row(int32_t group_id);
  // The group's first "FishTime" value (0 for an empty list); -1 for an unknown group.
  int32_t get_trigger_delay(int32_t group_id) const;
  const Fish_LargeFishCFGData* get_large_fish(int32_t id) const;
  // The listed row at `index` (restarted at 0 when out of range), advancing `index`; none
  // for an empty list (index 0).
  const Fish_LargeFishCFGData* next_large_fish(int32_t& index) const;
  bool has_large_fish() const { return !spawn_rows_.large_fish_list.empty(); }
  const std::vector<Fish_NormalOutFishCFGData>& get_extra_out_fish() const { return spawn_rows_.extra; }

  // The saved field as its declared type (1 signed char, 2 short, 3 int, 4 and 7 long
  // long, 5 bool, 6 double).
  template <class T>
  Tfield<T>& fs(room_field f) const {
    return static_cast<Tfield<T>&>(*fields_[static_cast<int>(f)]);
  }

 private:
  // play::room_binding.
  int32_t bound_room_id() const override { return get_room_id(); }
  boost::shared_ptr<Tfield<long long>> declare_saved_int64(const std::string& name) override;
  bool adopt_saved_int64(const std::string& name, const boost::shared_ptr<Tfield<long long>>& field) override;
  boost::shared_ptr<field_base> own_saved_field(const std::string& name) override;
  // Reads the stored document's `name` into the field declared on it; false, logged, for a
  // stored value that is not a number.
  bool read_stored(const std::string& name, field_base& field);

  void set_new_document_defaults();
  // "BigPoolExpectEarnRate" from Fish_BaseInfo's row of that key; unchanged without it.
  void set_default_expect_earn_rate();
  void apply_tuning(const bson_doc& doc);
  void apply_cheat_checks(const bson_doc& doc);
  void check_daily_boss_count();
  // The boss records under the day (its local midnight, in seconds), then the daily boss
  // count check.
  void write_boss_stats(int64_t day);
  // Queues the daily record of all 19 counters under the day; false without a log
  // database.
  bool queue_daily_record(int64_t day);

  const Fish_RoomCFGData* cfg_ = nullptr;
  std::map<uint16_t, boost::shared_ptr<room_table>> tables_;
  room_lobby* lobby_ = nullptr;
  double recompute_timer_ = 0.0;
  // Lives as long as the room: the worker's answers check it before they apply.
  std::shared_ptr<char> answers_alive_ = std::make_shared<char>();
  int32_t seated_count_ = 0;
  std::array<boost::shared_ptr<field_base>, static_cast<int>(room_field::count)> fields_;
  std::array<int64_t, static_cast<int>(room_counter::count)> counters_{};
  room_stats stats_;
  int32_t current_boss_ = 0;
  std::vector<int32_t> rate_list_;
  room_spawn_rows spawn_rows_;
  // The document as loaded, for the fields the binding step declares; dropped after it.
  bson_doc stored_doc_;
  bool bound_ = false;
  std::vector<boost::shared_ptr<field_base>> adopted_;  // other objects' fields on the document
  std::shared_ptr<const play::room_rules> bound_rules_;
};

// The room behind a table's door: every table's room is a logic_room.
inline logic_room* as_logic_room(table_room* room) { return static_cast<logic_room*>(room); }
