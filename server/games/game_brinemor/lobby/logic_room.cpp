/*
 * Runs one room: it builds the tables, ticks them, seats and unseats players, and keeps the room's
 * saved fields, running counters and boss and fish statistics. Construction registers the fields
 * first, then creates the tables, and only then reads the stored document. bind_rules must follow
 * construction, because room rules take their own saved fields from the copy of the document held
 * until then. While somebody is seated, heartbeat periodically stores the changed fields and sends
 * the figures to the log database. The last departure, midnight and release write out what has
 * gathered in between.
 */
#include "game_brinemor/lobby/logic_room.h"

#include <iterator>
#include <optional>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/lobby/room_lobby.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/play/room_player.h"
#include "game_brinemor/play/room_rates.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

int64_t today_start() { return static_cast<int64_t>(ToolHelper::get_instance()->getTodayZeroTime()); }

struct field_def {
  const char* name;
  int type;
};

#define BRINE_ROOM_FIELD_DEF(name, type) {#name, type},
// Indexed by the numeric value of room_field, so the list must keep the order of that enum. The
// same spelling registers the saved field, so renaming an entry also changes the key it is saved
// under.
constexpr field_def kRoomFields[] = {BRINE_ROOM_FIELDS(BRINE_ROOM_FIELD_DEF)};
#undef BRINE_ROOM_FIELD_DEF

#define BRINE_ROOM_COUNTER_NAME(name) #name,
// Runs parallel to counters_: queue_daily_record pairs name and value by position.
constexpr const char* kCounterNames[] = {BRINE_ROOM_COUNTERS(BRINE_ROOM_COUNTER_NAME)};
#undef BRINE_ROOM_COUNTER_NAME

// Each money kind's saved total and running counter.
struct money_def {
  room_field total;
  room_counter daily;
};
// Indexed by room_money, one row per kind in the enum's order.
constexpr money_def kMoney[] = {
    {room_field::BigPoolIncome, room_counter::DailyBigPoolIncome},
    {room_field::BigPoolOutLay, room_counter::DailyBigPoolOutlay},
    {room_field::TrickIncome, room_counter::DailyTrickIncome},
    {room_field::TrickOutLay, room_counter::DailyTrickOutlay},
    {room_field::TotalChargeIncome, room_counter::DailyChargeIncome},
    {room_field::TotalChargeOutlay, room_counter::DailyChargeOutlay},
    {room_field::TotalNewPlayerIncome, room_counter::DailyNewPlayerIncome},
    {room_field::TotalNewPlayerOutlay, room_counter::DailyNewPlayerOutlay},
};
// Checks the number of rows only. Two swapped rows still compile and book money to each other's
// totals.
static_assert(std::size(kMoney) == static_cast<size_t>(room_money::count));

constexpr int kSkillTurretRoom = 1;
// A loaded document without the pump parameter takes 0.9 as the single-precision value.
constexpr double kDefaultPumpParam = static_cast<double>(0.9f);
// The Fish_BaseInfo key of the expected pool profit rate a room document without its own
// value starts with.
constexpr const char* kExpectEarnRateKey = "BigPoolExpectEarnRate";

// An empty result means the turret level has no row, which keeps that case distinct from a row
// whose open rate is 0.
std::optional<int32_t> open_rate_of(int32_t turret_level) {
  const Fish_TurretLevelCFGData* row = Fish_TurretLevelCFG::instance()->getData(turret_level);
  if (!row) return std::nullopt;
  return row->mOpenRate;
}

bson_doc room_query(int32_t room_id) { return bson_doc().add("room_id", room_id); }

}  // namespace

// Keeps a pointer to the row, not a copy, so the row must stay in place until release drops it.
logic_room::logic_room(const Fish_RoomCFGData& row, room_lobby* lobby, const room_table_factory& tables)
    : cfg_(&row), lobby_(lobby), stats_(row.mRoomID) {
  // Must come first: every fs<>() access below needs fields_ to be filled.
  init_game_object();
  rate_list_ = row.mRateList;
  if (rate_list_.empty()) {
    get_logger()->errorFmt("Fish_RoomCFG: RoomID %d has no RateList value; its rates read 1", row.mRoomID);
    rate_list_.push_back(1);
  }
  fs<short>(room_field::room_id).set(static_cast<short>(row.mRoomID));
  // The scenes of the tables take their spawners' groups from the rows.
  reLoadNormalOutFishCFG(nullptr);
  reLoadLargeFishCFG();
  if (tables) {
    // Ids start at 1, which leaves 0 free to mean "no particular table" when it is passed to
    // find_free_table. A table the factory does not deliver is left out, so ids may have gaps.
    for (int id = 1; id <= row.mTableCount; ++id) {
      auto table = tables(static_cast<uint16_t>(id), *this);
      if (table) tables_.emplace(static_cast<uint16_t>(id), table);
    }
  }
  if (!load_game_object()) set_new_document_defaults();
  // Nobody is seated in a room just built, so a count carried over in the document is discarded.
  fs<short>(room_field::player_count).set(0);
  db_game* game_db = db_game::get_instance();
  if (game_db->is_initialised()) stats_.load_boss_hitters(*game_db);
  reset_counters();
  fs<double>(room_field::CheckRate).set(kStartCheckRate);
  // A true value loaded from the document would otherwise make the first occupied heartbeat run
  // clear_data.
  fs<bool>(room_field::ClearData).set(false);
  struct start_value {
    room_field field;
    int value;
  };
  // Zero counts as "not set" for these fields, so a 0 in the document becomes the listed value at
  // each construction.
  static constexpr start_value kWhenZero[] = {
      {room_field::ColorFishCtrCount1, 15},     {room_field::ColorFishCtrRate1, 95},
      {room_field::ColorFishCtrCount2, 30},     {room_field::ColorFishCtrRate2, 90},
      {room_field::MythicalScoreTurnRate, 100}, {room_field::MythicalFishRate, 100},
  };
  for (const start_value& v : kWhenZero) {
    // A field has to be accessed with the type it was registered under. The narrowing is harmless
    // because the largest value here, 100, fits a signed char (up to 127).
    if (kRoomFields[static_cast<int>(v.field)].type == e_field_int8) {
      if (fs<signed char>(v.field).get() == 0) fs<signed char>(v.field).set(static_cast<signed char>(v.value));
    } else if (fs<int>(v.field).get() == 0) {
      fs<int>(v.field).set(v.value);
    }
  }
}

// The tables go first: their fish report to the room's statistics as they are destroyed.
logic_room::~logic_room() {
  tables_.clear();
  // Adopted fields are shared with whoever supplied them and may outlive the room, so each has to
  // let go of this owner.
  for (const boost::shared_ptr<field_base>& field : adopted_) field->release_owner(this);
}

const char* logic_room::field_name(room_field f) { return kRoomFields[static_cast<int>(f)].name; }

int logic_room::field_type(room_field f) { return kRoomFields[static_cast<int>(f)].type; }

void logic_room::init_game_object() {
  for (size_t i = 0; i < std::size(kRoomFields); ++i) fields_[i] = regedit_tfield(kRoomFields[i].type, kRoomFields[i].name);
}

// Used both when there is no document and when from_bson refuses the one found.
void logic_room::set_new_document_defaults() {
  fs<long long>(room_field::TotalIncome).set(0);
  fs<long long>(room_field::TotalOutlay).set(0);
  fs<long long>(room_field::EnterCount).set(0);
  fs<short>(room_field::MaxBossCount).set(0);
  fs<short>(room_field::CreateBossRand).set(0);
  fs<int>(room_field::LotterPoolExpect).set(1);
  fs<short>(room_field::LotterCtrRate).set(1);
  set_default_expect_earn_rate();
}

// Without the table row the field keeps whatever value it has.
void logic_room::set_default_expect_earn_rate() {
  if (const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData(kExpectEarnRateKey))
    fs<int>(room_field::BigPoolExpectEarnRate).set(row->mValue);
}

bool logic_room::load_game_object() {
  const bson_doc doc = db_game::get_instance()->findone(tbl_brinemor_room, room_query(get_room_id()));
  if (doc.empty()) return false;
  if (!from_bson(doc)) return false;
  // bind_rules happens later, and fields declared or adopted there are read from this copy instead
  // of through another query.
  stored_doc_ = doc;
  // Values a stored document lacks; marked so that the next store completes the document.
  if (!doc.has_field("NormalFishRoomPoolPumpParam"))
    fs<double>(room_field::NormalFishRoomPoolPumpParam).set(kDefaultPumpParam);
  if (!doc.has_field("CheckRate")) fs<double>(room_field::CheckRate).set(kStartCheckRate);
  if (!doc.has_field("TrickDeviationFix")) fs<double>(room_field::TrickDeviationFix).set(1.0);
  // A rate of 0 or below gives the pool control no coefficient: an earlier store's 0 is
  // taken as absent.
  if (fs<int>(room_field::BigPoolExpectEarnRate).get() <= 0) set_default_expect_earn_rate();
  return true;
}

// With all false and nothing changed it succeeds without touching the database. A failed write is
// logged here, which is why callers in this class drop the result.
bool logic_room::store_game_object(bool all) {
  if (!is_changed() && !all) return true;
  db_game* db = db_game::get_instance();
  if (save_set(*db, tbl_brinemor_room, room_query(get_room_id()), all)) return true;
  get_logger()->errorFmt("logic_room::store_game_object : %s", db->get_last_error().c_str());
  return false;
}

// Works once. The document copy is released after bind_room, so a field declared or adopted later
// finds no stored value and keeps its starting one.
void logic_room::bind_rules() {
  if (bound_) return;
  bound_ = true;
  bound_rules_ = play::registered_room_rules(get_room_id());
  if (bound_rules_) bound_rules_->bind_room(*this);
  stored_doc_ = bson_doc();
}

int64_t logic_room::get_jackpot() const { return bound_rules_ ? bound_rules_->jackpot(get_room_id()) : 0; }

// Returns null when the name cannot be registered as a 64-bit field. A stored value of the wrong
// kind is only logged, and the caller still gets a usable field.
boost::shared_ptr<Tfield<long long>> logic_room::declare_saved_int64(const std::string& name) {
  auto field = boost::dynamic_pointer_cast<Tfield<long long>>(regedit_tfield(e_field_int64, name));
  if (!field) {
    get_logger()->errorFmt("room %d: the saved field \"%s\" could not be declared", get_room_id(), name.c_str());
    return field;
  }
  if (!read_stored(name, *field)) {
    get_logger()->errorFmt("room %d: the stored \"%s\" is not a number; it starts at 0", get_room_id(), name.c_str());
  }
  return field;
}

// Three outcomes: with 500 stored, the field becomes 500 and is unmarked; with nothing stored, it
// keeps its value and is marked for the next store; with text stored, it keeps its value and an
// error is logged. False is returned only when registration fails.
bool logic_room::adopt_saved_int64(const std::string& name, const boost::shared_ptr<Tfield<long long>>& field) {
  if (!regedit_field(field, e_field_int64, name)) {
    get_logger()->errorFmt("room %d: the saved field \"%s\" could not be declared", get_room_id(), name.c_str());
    return false;
  }
  adopted_.push_back(field);
  // A document without it takes the field's value at the next store.
  if (!stored_doc_.has_field(name)) field->set_changed(true);
  if (!read_stored(name, *field)) {
    get_logger()->errorFmt("room %d: the stored \"%s\" is not a number; it keeps %lld", get_room_id(), name.c_str(),
                           field->get());
  }
  return true;
}

// Hands out the room's own field, not a copy, so a write through it changes what the room saves.
// Only the built-in fields are searched; declared and adopted names give an empty pointer.
boost::shared_ptr<field_base> logic_room::own_saved_field(const std::string& name) {
  for (size_t i = 0; i < std::size(kRoomFields); ++i) {
    if (name == kRoomFields[i].name) return fields_[i];
  }
  return {};
}

// An absent value counts as success and leaves the field alone. False means a value is there but
// is not a number or does not pass the field's check.
bool logic_room::read_stored(const std::string& name, field_base& field) {
  const std::optional<bson_elem> stored = stored_doc_.get(name);
  if (!stored) return true;
  std::string inner;
  if (!stored->is_number() || !field.check(stored_doc_, *stored, &inner)) return false;
  field.read(stored_doc_, *stored);
  // The field now equals the document, so it need not be written back.
  field.set_changed(false);
  return true;
}

void logic_room::heartbeat(double elapsed) {
  // An empty room does nothing at all: its tables stand still and the timer keeps its value until
  // somebody sits down.
  if (seated_count_ <= 0) return;
  recompute_timer_ += elapsed;
  // The room id is part of the period, so rooms with neighbouring ids wait one unit more or less
  // and do not all write on the same tick.
  if (recompute_timer_ > get_room_id() + kRecomputeOffset) {
    // Comes before the store so that any saved field it changes goes out in the same write.
    recompute();
    (void)store_game_object(false);
    write_fish_stats();
    write_boss_stats();
    write_daily_record();
    write_item_use();
    // Starts over from zero instead of subtracting the period, so one very long tick causes a
    // single run, not several in a row.
    recompute_timer_ = 0.0;
    if (const int64_t jackpot = get_jackpot(); jackpot != 0) {
      for (auto& [id, table] : tables_) {
        if (table) table->bc_change_jackpot(jackpot);
      }
    }
  }
  // Works as a request flag; if raised while the room is empty, it waits for the first occupied
  // tick.
  if (fs<bool>(room_field::ClearData).get()) clear_data();
  for (auto& [id, table] : tables_) {
    if (table) table->heartbeat(elapsed);
  }
}

void logic_room::daily() {
  // The day's unwritten figures are written before they are cleared, under the day they
  // were made: midnight has already passed.
  const int64_t ended = static_cast<int64_t>(getDayZeroTime(-1));
  // Also zeroes BossCount through check_daily_boss_count when BossCheck still lies on an earlier
  // date.
  write_boss_stats(ended);
  stats_.clear_bosses();
  bool any = false;
  // Looks at every counter, unlike write_daily_record, so a day with only abandoned bullets still
  // gets its record.
  for (int64_t v : counters_) any = any || v != 0;
  if (any) (void)queue_daily_record(ended);
  reset_counters();
}

void logic_room::release() {
  for (auto& [id, table] : tables_) {
    if (table) table->release();
  }
  // Precedes the writes because tables still add fish figures while being destroyed.
  tables_.clear();
  write_fish_stats();
  write_boss_stats();
  write_daily_record();
  (void)store_game_object(false);
  // From here on rules() goes by the room id alone, and seating no longer reports to the lobby.
  cfg_ = nullptr;
  lobby_ = nullptr;
}

// On entry table_id names the table to avoid, on success the one found; on failure it is
// unchanged. With table 1 full and 2 and 3 free, passing 2 gives 3, while passing 0 excludes none.
bool logic_room::find_free_table(uint16_t& table_id) const {
  for (const auto& [id, table] : tables_) {
    if (table && id != table_id && table->has_free_seat()) {
      table_id = id;
      return true;
    }
  }
  return false;
}

int logic_room::enter_table(room_player& player, uint16_t table_id, uint8_t flag) {
  auto found = tables_.find(table_id);
  if (found == tables_.end() || !found->second) return kResultFail;
  if (rules().refuses_seating()) return kResultFail;
  const int result = found->second->enter_table(player, flag);
  if (result != kResultSuccess) return result;
  // Robots take a seat but are not counted as players: two people and three robots give
  // player_count 2 and seated_count_ 5. Robots alone therefore keep the room ticking.
  if (!player.is_robot()) {
    if (lobby_) lobby_->add_turret_player(player);
    fs<short>(room_field::player_count).add(1);
    fs<long long>(room_field::EnterCount).add(1);
  }
  seated_count_ += 1;
  {
    // Fired last, so handlers already see the updated counts.
    play::fire(play::seat_taken{*this, player.get_host_player(), get_room_id(), table_id, player});
  }
  return result;
}

// Call once for each successful enter_table. A null player still frees a seat in seated_count_ but
// changes no player figures.
void logic_room::leave_table(room_player* player) {
  if (player && !player->is_robot()) {
    if (lobby_) lobby_->remove_turret_player(*player);
    Tfield<short>& count = fs<short>(room_field::player_count);
    count.add(-1);
    // Stores as soon as the last real player is gone, even if robots stay seated.
    if (count.get() < 1) {
      count.set(0);
      (void)store_game_object(false);
    }
  }
  seated_count_ -= 1;
  // heartbeat stops writing once the room is empty, so pending figures must go out now.
  if (seated_count_ < 1) {
    seated_count_ = 0;
    write_fish_stats();
    write_daily_record();
    write_boss_stats();
  }
}

void logic_room::add_total_income(int32_t amount) {
  Tfield<long long>& total = fs<long long>(room_field::TotalIncome);
  total.add(amount);
  add_counter(room_counter::DailyIncome, amount);
  BRINE_HIT_TRACE_ONCE("房间<%d> 收入:%d 总收入:%lld", get_room_id(), amount, total.get());
}

void logic_room::add_total_outlay(int64_t amount) {
  Tfield<long long>& total = fs<long long>(room_field::TotalOutlay);
  total.add(amount);
  BRINE_HIT_TRACE_ONCE("房间<%d> 支出:%lld 总支出:%lld", get_room_id(), static_cast<long long>(amount), total.get());
  add_counter(room_counter::DailyOutlay, amount);
}

void logic_room::add_abandoned_bullets(int64_t value) {
  fs<long long>(room_field::Abandonedbullets).add(value);
  add_counter(room_counter::Abandonedbullets, value);
}

// Books the amount twice: in the saved lifetime total and in the counter that is cleared after
// each daily record.
void logic_room::add_money(room_money kind, int32_t amount) {
  const money_def& m = kMoney[static_cast<int>(kind)];
  fs<long long>(m.total).add(amount);
  add_counter(m.daily, amount);
}

void logic_room::clamp_rate_to_room(int32_t, uint32_t& rate) const { rate = room_rates::clamp_to_room(rate_list_, rate); }

void logic_room::limit_rate(int32_t, int32_t turret_level, uint32_t& rate) const {
  rate = room_rates::limit(rate_list_, open_rate_of(turret_level), rate);
}

void logic_room::get_enter_rate(const room_player& player, int32_t& rate) const {
  // Needs both a player at the top turret level and a room whose row enables skill turrets; after
  // release it is false.
  const bool skill_path = player.is_max_turret_level() && cfg_ && cfg_->mSkillTurret == kSkillTurretRoom;
  const std::vector<int32_t> turret_rates = player.get_cur_turret_skills();
  rate = room_rates::enter_rate(rate_list_, open_rate_of(player.get_turret_level()), player.get_mode_gold(),
                                skill_path, &turret_rates);
}

play::room_rules_set logic_room::rules() const {
  return cfg_ ? play::rules_of_room(*cfg_) : play::rules_of_room(get_room_id());
}

// Uses neither the room's rate list nor its skill-turret setting, only the player's own figures.
void logic_room::get_arena_enter_rate(const room_player& player, int32_t& rate) const {
  const std::vector<int32_t> turret_rates = player.get_cur_turret_skills();
  rate = room_rates::arena_enter_rate(player.is_max_turret_level(), &turret_rates, player.get_max_rate());
}

void logic_room::on_boss_created(int32_t kind) {
  stats_.add_boss_created(kind);
  current_boss_ = kind;
}

void logic_room::add_boss_hitter(int32_t kind, player_id_t player_id) {
  db_game* game_db = db_game::get_instance();
  stats_.add_boss_hitter(kind, player_id, game_db->is_initialised() ? game_db : nullptr);
}

// The amount comes first here but second in stats_. A missing chip row prices the chips at 0.
void logic_room::add_boss_stat_value(int32_t amount, int32_t kind) {
  const M_ItemCFGData* chip = M_ItemCFG::instance()->requireData(fish_space::kChipItem);
  stats_.add_boss_chip(kind, amount, chip ? chip->mGoldValue : 0);
}

void logic_room::write_fish_stats() { stats_.write_fish_stats(log_db()); }

void logic_room::write_boss_stats() { write_boss_stats(today_start()); }

void logic_room::write_boss_stats(int64_t day) {
  stats_.write_boss_stats(log_db(), day);
  check_daily_boss_count();
}

// BossCheck holds the midnight of the last reset. The first call on a later date zeroes BossCount
// and moves the mark; further calls that day find equal dates and do nothing.
void logic_room::check_daily_boss_count() {
  ToolHelper* clock = ToolHelper::get_instance();
  Tfield<long long>& check = fs<long long>(room_field::BossCheck);
  if (timeToDate(static_cast<time_t>(check.get())) < clock->getToday()) {
    fs<short>(room_field::BossCount).set(0);
    check.set(static_cast<long long>(clock->getTodayZeroTime()));
  }
}

void logic_room::write_daily_record() {
  // Other counters on their own do not trigger a record; they wait for income or outlay, or for
  // midnight.
  if (get_counter(room_counter::DailyIncome) == 0 && get_counter(room_counter::DailyOutlay) == 0) return;
  // Cleared only after being handed over, so without a log database the amounts keep adding up.
  // Each record covers what came in since the previous one.
  if (queue_daily_record(today_start())) reset_counters();
}

bool logic_room::queue_daily_record(int64_t day) {
  fish_space::db_log* log = log_db();
  // The only failure reported; true means handed to the log database, not confirmed as written.
  if (!log) return false;
  std::vector<fish_space::named_counter> counters;
  for (size_t i = 0; i < counters_.size(); ++i) counters.push_back({kCounterNames[i], counters_[i]});
  log->write_room_day(get_room_id(), counters, day);
  return true;
}

void logic_room::write_item_use() { stats_.write_item_use(log_db()); }

void logic_room::write_player_pay_log(fish_space::log_player& player, int32_t pay_sum) {
  if (fish_space::db_log* log = log_db()) log->write_pay_after_broken(get_room_id(), &player, pay_sum);
}
