#include "game_brinemor/player/host_attributes.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/robot/robot_requests.h"
#include "game_brinemor/play/play_events.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <climits>
#include <iterator>

#include "fish_protocol.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/gold_pools_mgr.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/player/looks_mgr.h"
#include "game_brinemor/player/player_log_view.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/player/task_progress_mgr.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/room_rates.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "game_brinemor/base/system_registry.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {

namespace {

constexpr std::nullopt_t unset = std::nullopt;

}  // namespace

const player_field_row kPlayerFieldRows[static_cast<std::size_t>(player_field::count)] = {
#define BRINE_PF_ROW(kind, name, start) {#name, player_field_kind::kind::code, std::optional<double>(start)},
    LOGIC_PLAYER_FIELDS(BRINE_PF_ROW)
#undef BRINE_PF_ROW
};
static_assert(static_cast<std::size_t>(player_field::count) == 77, "the player declares 77 fields");

namespace {

// Events the player fires, and the kinds of the statistics event.
constexpr int kStatNewPlayerStep = 49;
constexpr int kStatEnterTable = 54;
constexpr int kStatFirstRoomVisit = 59;
constexpr int16_t kVisitedAgain = 2;
// Room types whose players play with a mode proxy of their system (chip palace, arena,
// freedom match).
constexpr int kModeRoomTypes[] = {2, 5, 6};
constexpr int kStatEventBuffer = 32;

// Currencies in the order entry reads them from the host.
constexpr int32_t kEntryCurrencies[kCurrencyCount] = {
    logic_player::e_itd_gold,        logic_player::e_itd_chip,       logic_player::e_itd_diamond,
    logic_player::e_itd_tombola,     logic_player::e_itd_goldingot,  logic_player::e_itd_ticket,
    logic_player::e_itd_red_packet,  logic_player::e_itd_JD_chip,    logic_player::e_itd_dragonball,
    logic_player::e_itd_glorycrystal,
};
// The caches in member order.
constexpr int32_t kCacheKinds[kCurrencyCount] = {
    logic_player::e_itd_gold,       logic_player::e_itd_chip,       logic_player::e_itd_diamond,
    logic_player::e_itd_ticket,     logic_player::e_itd_tombola,    logic_player::e_itd_goldingot,
    logic_player::e_itd_red_packet, logic_player::e_itd_JD_chip,    logic_player::e_itd_dragonball,
    logic_player::e_itd_glorycrystal,
};
// The log writers' currency codes that differ from the item kinds.
struct currency_log_row {
  int log_code;
  int32_t item_kind;
};
constexpr currency_log_row kLogCurrencies[] = {{e_cur_tombola, logic_player::e_itd_tombola},
                                       {e_cur_goldingot, logic_player::e_itd_goldingot}};

constexpr int32_t kRechargeTotal = 1;

constexpr int32_t kItemCategoryTurret = 16;
constexpr int32_t kItemCategoryWing = 64;
constexpr int32_t kReasonTurretItem = 108;
constexpr int32_t kBaseTurret = 1;
constexpr int kMonthCards[] = {1, 2, 3};
constexpr int kNewPlayerBuff = 1000;
constexpr int kNoValueDays = 30;
// The dragon palace's dimensity as an item, and the reason of its daily end.
constexpr int kItemDimensity = 28;
constexpr int kReasonDimensityExpired = 94;
constexpr int64_t kNoonSeconds = 43200;

// The fields that loading puts back to the neutral 1.0 when missing or 0, in this order.
constexpr player_field kFixRates[] = {player_field::BigPoolFixRate, player_field::ModeFixRate,
                                      player_field::PersonalFixRate};

int base_info(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData(key);
  return row ? row->mValue : 0;
}

time_t now() { return ToolHelper::get_instance()->getTime(); }

// The player's document by its id.
bson_doc player_query(const logic_player& p) {
  return bson_doc().add(fld_player_id, static_cast<int>(static_cast<int32_t>(p.get_player_id())));
}

bool reset_due(const logic_player& p) { return now() >= p.resetTime().get(); }
// "resetTime": tomorrow 0:00.
void set_next_reset(logic_player& p) { p.resetTime().set(getTomorrowZeroTime()); }

}  // namespace

// Creates the player's systems (their fields lead the document), then declares the
// player's own fields; "resetTime" is tomorrow 0:00.
logic_player::logic_player()
    : item_use_(std::make_unique<item_use_mgr>(*this)),
      gold_pools_(std::make_unique<gold_pools_mgr>(*this)),
      looks_(std::make_unique<looks_mgr>(*this)),
      log_view_(std::make_unique<player_log_view>(*this)),
      tasks_(std::make_unique<task_progress_mgr>(*this)) {
  create_player_systems(*this);
  stats_ = peek_sys<PlayerStatMgr>();
  init_game_object();
}

logic_player::~logic_player() { tasks_->post_waiting(); }

void logic_player::add_task_progress(int32_t kind, int64_t amount, int64_t param1, int64_t param2) {
  const task_progress raise{kind, amount, param1, param2};
  tasks_->add(&raise, 1);
}

log_player& logic_player::log_view() { return *log_view_; }

// Hands "TurretID" (1 without a Fish_TurretSetCFG row) and "WingID" (0 without a
// Fish_TurretWingCFG row) to the turret manager, then fires event 17.
void logic_player::sync_turret_to_mgr() { looks_->sync_turret_to_mgr(); }

void logic_player::count_torpedo_gold(int64_t gold) {
  if (stats_) stats_->playCounters().torpedo_gold += gold;
}

void logic_player::add_task_progresses(const task_progress* raises, std::size_t count) { tasks_->add(raises, count); }

void logic_player::init_game_object() {
  item_bag_ = logic_item_bag::create();
  reserve_scalar_fields(static_cast<std::size_t>(std::count_if(
      std::begin(kPlayerFieldRows), std::end(kPlayerFieldRows), [](const player_field_row& row) { return row.code != e_field_map; })));
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const player_field_row& row = kPlayerFieldRows[i];
    if (row.code != e_field_map) {
      fields_[i] = regedit_tfield(row.code, row.name);
      continue;
    }
    if (static_cast<player_field>(i) == player_field::items) {
      fields_[i] = regedit_map(row.name, item_bag_);
      item_bag_->set_owner(this, fields_[i].get());
    } else {
      boost::shared_ptr<check_map> checks = check_map::create();
      checks->set_array_name(row.name);
      fields_[i] = regedit_map(row.name, checks);
    }
  }
  if (stats_) stats_->startOnlineDay();
  state_.bullet_power_lv1_vip = static_cast<uint8_t>(base_info("BulletPowerLv1NeedVip"));
  state_.bullet_power_lv2_vip = static_cast<uint8_t>(base_info("BulletPowerLv2NeedVip"));
  set_next_reset(*this);
}

check_map& logic_player::get_check_map(player_field which) const {
  return *static_cast<check_map*>(static_cast<field_map&>(*fields_[static_cast<std::size_t>(which)]).get().get());
}

// game_object: the declarations above, and the store of the document: all fields or the
// changed ones with one "$set" (upsert) by {"player_id": int32}. True when nothing was
// marked or the write succeeded; a failed write is logged and keeps its marks, so the
// next store writes those fields again. False without a write while the document was
// neither loaded nor found absent, so a player whose read failed never overwrites it.
bool logic_player::store_game_object(bool all) {
  if (!loaded_) return false;
  const auto& fields = get_fields();
  if (std::none_of(fields.begin(), fields.end(), [](const auto& f) { return f->is_changed(); })) return true;
  db_game* db = db_game::get_instance();
  if (save_set(*db, tbl_brinemor_player, player_query(*this), all)) return true;
  get_logger()->errorFmt("logic_player::store_game_object : %s", db->get_last_error().c_str());
  return false;
}

// Reads the stored document: found (fields filled, the three fix rates repaired to 1.0
// where missing or 0 and marked), absent (nothing stored), or failed (the read failed or
// the document does not load; logged).
logic_player::load_result logic_player::load_game_object() {
  db_game* db = db_game::get_instance();
  bson_doc stored;
  if (!db->read_one(tbl_brinemor_player, player_query(*this), &stored)) {
    get_logger()->errorFmt("logic_player::load_game_object player:%d read failed: %s",
                           static_cast<int32_t>(get_player_id()), db->get_last_error().c_str());
    return load_result::failed;
  }
  return load_stored(stored);
}

// The same read through the game database's worker: done gets the outcome at a later
// pump (at once without a running worker), unless the host player was let go
// (set_player with none) meanwhile. The player must outlive the answer.
void logic_player::load_game_object_later(std::function<void(load_result)> done) {
  auto answer = [this, done = std::move(done)](bool ok, const bson_doc& stored) {
    if (!get_player()) return;  // let go meanwhile
    if (ok) return done(load_stored(stored));
    get_logger()->errorFmt("logic_player::load_game_object player:%d read failed",
                           static_cast<int32_t>(get_player_id()));
    done(load_result::failed);
  };
  read_later(*db_game::get_instance(), tbl_brinemor_player, player_query(*this), std::nullopt, std::move(answer));
}

// load_game_object's part after the read: the stored document (empty when none) applied.
logic_player::load_result logic_player::load_stored(const bson_doc& stored) {
  if (stored.empty()) {
    loaded_ = true;
    return load_result::absent;
  }
  if (!from_bson(stored)) {
    get_logger()->errorFmt("logic_player::load_game_object player:%d document does not load",
                           static_cast<int32_t>(get_player_id()));
    return load_result::failed;
  }
  for (player_field which : kFixRates) {
    Tfield<double>& rate = static_cast<Tfield<double>&>(*fields_[static_cast<std::size_t>(which)]);
    const std::optional<bson_elem> element = stored.get(kPlayerFieldRows[static_cast<std::size_t>(which)].name);
    if (!element || rate.get() == 0.0) rate.set(1.0);
  }
  const int32_t id = static_cast<int32_t>(get_player_id());
  if (auto turrets = get_turret_mgr()) turrets->setOwnerKey(id);
  loaded_ = true;
  return load_result::found;
}

void logic_player::apply_starting_values() {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (kPlayerFieldRows[i].start) set_field_double(*fields_[i], *kPlayerFieldRows[i].start);
  }
}

// A new player's starting values, its turret level in the new players' turret-level
// statistics of its channel, then the whole-document store and statistics event 10
// {49, 0, 1}.
void logic_player::init_new_player() {
  if (auto turrets = get_turret_mgr()) (void)turrets->addTurret(kBaseTurret, 0, 0);
  apply_starting_values();
  sync_turret_to_mgr();
  DailyAutoFireTimeLeft().set(static_cast<double>(base_info("FreeAutomatic")));
  NewPlayerContributionValue().set(static_cast<double>(base_info("AdvanceContribution")));
  ContributionValue().set(-static_cast<double>(base_info("InitialContribution")));
  if (FishCheckFlishTime().get() == 0) {
    // The day of the last noon that passed: before noon today's reset is still due, from
    // noon on it counts as done.
    const int64_t today = ToolHelper::get_instance()->getTodayZeroTime();
    FishCheckFlishTime().set(now() < today + kNoonSeconds ? getDayZeroTime(-1) : today);
  }
  gold_pools_->apply_buff(kNewPlayerBuff);
  if (db_log* log = log_db()) writeNewPlayerTurretLevel(*log, get_turret_level(), get_channel());
  (void)store_game_object(true);
  fire_stat_event({kStatNewPlayerStep, 0, 1}, this, this);
}

void logic_player::fire_stat_event(std::initializer_list<int> payload, void* a, void* b) {
  CMemoryBuffer buffer(kStatEventBuffer);
  for (int value : payload) buffer.writeInt(value);
  play::fire(play::statistics{buffer, a, b, nullptr});
}

// Entry: loads or creates the document, fills the currency caches from the host, makes
// the default mode proxy, fires event 1, catches up a missed daily reset and repairs
// turret, head and frame. False, with nothing applied, stored or fired, when the
// document could not be read: the player must not enter.
bool logic_player::on_enter(logic_lobby* lobby) { return on_enter(lobby, load_game_object()); }

// The same entry with the document's load already done (load_game_object_later).
bool logic_player::on_enter(logic_lobby* lobby, load_result loaded) {
  lobby_ = lobby;
  switch (loaded) {
    case load_result::failed: return false;
    case load_result::found: load_all_sys(); break;
    case load_result::absent:
      init_new_player();
      create_all_sys();
      break;
  }
  if (RoomRate().get() == 0) RoomRate().set(1);
  if (BulletPower().get() == 0) BulletPower().set(1);
  i_game_player* host = get_player().get();
  proxy_ = FishPlayerProxyBase::createProxy(host, FishPlayerProxyBase::kKindDefault, std::string());
  const int32_t id = static_cast<int32_t>(get_player_id());
  get_check_map(player_field::checks).set_key_value(id);
  get_check_map(player_field::fish_checks).set_key_value(id);
  for (int32_t kind : kEntryCurrencies) get_cache(kind).set_value(get_attribute(kind));
  play::fire(play::player_entered{*this});
  if (reset_due(*this)) daily_reset(false);
  for (int card : kMonthCards) refresh_month_card(card);
  tidy_entry_items();
  convert_turret_items();
  if (!loginGoldFlush().get()) loginGold().set(get_gold());
  const long long last_charge = PlayerLastChargeTime().get();
  const boost::gregorian::date today = ToolHelper::get_instance()->getToday();
  noValuePlayer().set(last_charge == 0 || (today - timeToDate(last_charge)).days() >= kNoValueDays);
  if (auto turrets = get_turret_mgr()) {
    turrets->refreshOnEnter();
    if (!turrets->findTurret(kBaseTurret)) (void)turrets->addTurret(kBaseTurret, 0, 0);
  }
  looks_->check_turret_id();
  looks_->check_head_frame();
  looks_->sync_head_frame(true);
  return true;
}

// Moves the bag's turret (category 16) and wing (64) items into the turret manager; each
// leaves the bag through clear_item (reason 108), with its item record.
void logic_player::convert_turret_items() {
  auto turrets = get_turret_mgr();
  if (!turrets || !item_bag_) return;
  for (const auto& [id, row] : M_ItemCFG::instance()->getMapData()) {
    const bool turret = row.mItemCategory == kItemCategoryTurret;
    if (!turret && row.mItemCategory != kItemCategoryWing) continue;
    if (!item_bag_->find_item(id)) continue;
    const int64_t end = item_bag_->get_item_end_time(id);
    const int64_t seconds = end != 0 ? end - now() : 0;
    if (turret) {
      (void)turrets->addTurret(row.mTurretParam, seconds, kReasonTurretItem);
    } else {
      (void)turrets->addWing(row.mTurretParam, seconds, kReasonTurretItem);
    }
    (void)item_bag_->clear_item(id, kReasonTurretItem);
  }
}

// Seat: false (nothing changed) while seated at another table. A null table undoes a
// binding the table has just made. Fires event 10 {54, room id, register days} and, on
// the first visit of the room, {59, RoomID, 1}.
bool logic_player::enter_table(i_player_table* table) {
  i_game_player* host = get_player().get();
  if (!table) {
    if (table_ && host) host->set_in_table(0);
    table_ = nullptr;
    return true;
  }
  if (table_) return false;
  table_ = table;
  reset_idle_time();
  if (host) host->set_in_table(1);
  fire_stat_event({kStatEnterTable, table->get_room_object_id(), get_register_days()}, this, nullptr);
  const int room = get_room_id();
  // The room's visits, counted up to kVisitedAgain: 1 marks the first visit, which the
  // bankruptcy statistics count, until the player sits in the room again.
  check_map& visits = get_check_map(player_field::enterRoomCount_checks);
  const int16_t seen = visits.get_check(room);
  if (seen == 0) fire_stat_event({kStatFirstRoomVisit, room, 1}, this, nullptr);
  if (seen < kVisitedAgain) {
    (void)visits.set_check(room, 1);
    enterRoomCount_checks().set_changed(true);
  }
  return true;
}

// Leave: the play statistics flushed with the host (pending currencies sent), the
// table-bound fields back to their defaults, the host told, event 21 {RoomID,
// flag} and the seat freed when seated, then the changed fields stored.
void logic_player::leave_table(bool change_table) {
  flush_play_stats(true);
  RoomRate().set(1);
  BulletPower().set(1);
  BigPoolBulletCount().set(0);
  BigPoolFixRate().set(1.0);
  ModeFixRate().set(1.0);
  item_use_->settle_drill_on_leave();
  item_use_->calRandGoldInBag();
  if (stats_) {
    stats_->writeChannelStats();
    stats_->restartMinute();
  }
  state_.catch_gold = 0;
  state_.auto_fire_on = false;
  i_game_player* host = get_player().get();
  if (host) host->set_in_table(0);
  if (table_) {
    play::fire(play::table_left{*this, get_room_id(), change_table});
    const int room_type = get_room_type();
    table_->leave_seat(get_player_id());
    table_ = nullptr;
    // The match and chip rooms' proxies stay with their systems; the normal rooms play
    // with the default proxy again.
    if (std::find(std::begin(kModeRoomTypes), std::end(kModeRoomTypes), room_type) != std::end(kModeRoomTypes)) {
      set_proxy(FishPlayerProxyBase::createProxy(host, FishPlayerProxyBase::kKindDefault, std::string()));
    }
  }
  (void)store_game_object(false);
}

void logic_player::force_leave_table() {
  if (is_robot()) {
    if (table_) table_->kick_player(get_player_id());
    return;
  }
  leave_table(false);
  auto result = boost::make_shared<fish_protocols::packetl2c_leave_table_result>();
  result->set_sync_gold(get_gold());
  result->set_playerexp(Exp().get());
  result->set_syncdbchip(static_cast<int32_t>(get_chip()));
  (void)send_msg(result);
}

// The daily reset: event 19 {player id, midnight}, "resetTime" tomorrow 0:00, the
// systems' new day.
void logic_player::daily_reset(bool midnight) {
  gold_pools_->convert_hidden_pools();
  reset_daily_counters();
  // The day's dimensity of the dragon palace runs out: its record takes it to 0.
  const int32_t dimensity = play::held_dimensity(get_player_id());
  if (db_log* log = log_db(); dimensity != 0 && log) {
    log->write_player_item(&log_view(), kItemDimensity, get_room_id(), dimensity, -dimensity,
                           kReasonDimensityExpired, std::string());
  }
  play::fire(play::day_reset{*this, midnight});
  set_next_reset(*this);
  new_day_all_sys();
}



// Leaves the table and drops the host player (the lobby's exit).
void logic_player::release() {
  leave_table(false);
  tasks_->post_waiting();
  set_player(boost::shared_ptr<i_game_player>());
}

bool logic_player::change_gold_via_proxy(int64_t delta, int32_t reason, bool notify) {
  return proxy_ && proxy_->changeGold(this, delta, reason, notify);
}

void logic_player::on_bullet_used() {
  if (proxy_) proxy_->onBulletUsed(this);
}

// After leaving a seat: sync_turret_to_mgr.
void logic_player::on_leave_seat() { sync_turret_to_mgr(); }

void logic_player::add_turret_level(int32_t levels) {
  if (i_game_player* host = get_player().get()) host->add_turret_level(levels);
}

// A robot whose gold is below its robot rate, or that its manager marked, should leave;
// a real player never.
bool logic_player::robot_should_leave() const {
  if (!is_robot()) return false;
  return get_gold() < get_robot_rate() || state_.robot_leave;
}

// The rate a robot fires at: the highest rate of its table's room that its turret opens
// (get_max_rate); get_max_rate away from a table or when every room rate is above it.
int32_t logic_player::get_robot_rate() const {
  const int32_t max_rate = get_max_rate();
  const Fish_RoomCFGData* room = table_ ? table_->get_room_cfg() : nullptr;
  return room ? room_rates::highest_open(room->mRateList, max_rate) : max_rate;
}

// Host values.

player_id_t logic_player::get_player_id() const {
  return get_player() ? get_player()->get_player_id() : 0;
}

const std::string& logic_player::get_nickname() const {
  static const std::string kNone;
  return get_player() ? get_player()->get_nickname() : kNone;
}

bool logic_player::is_robot() const { return get_player() && get_player()->is_robot(); }

bool logic_player::show_id_instead_of_name() const { return get_player() && get_player()->show_id_flag(); }

int64_t logic_player::get_attribute(int32_t kind) const { return get_player() ? get_player()->get_attribute(kind) : 0; }

int logic_player::get_vip_level() const { return static_cast<int>(get_attribute(kAttrVip)); }
int32_t logic_player::get_turret_level() const { return static_cast<int32_t>(get_attribute(kAttrTurretLevel)); }
int logic_player::get_player_level() const { return static_cast<int>(get_attribute(kAttrPlayerLevel)); }
int logic_player::get_channel() const { return static_cast<int>(get_attribute(kAttrChannel)); }
int64_t logic_player::get_create_time() const { return get_attribute(kAttrCreateTime); }
int64_t logic_player::get_ticket() const { return get_attribute(e_itd_ticket); }
int logic_player::get_sex() const { return static_cast<int>(get_attribute(kAttrSex)); }

int32_t logic_player::get_total_recharge() const { return get_player() ? get_player()->get_recharge(kRechargeTotal) : 0; }

int logic_player::get_register_days() const {
  // A kill asks for it each time: the creation date is kept for the last creation time
  // asked on this thread (the zone's rules are read once per player in turn, not per kill).
  struct kept_date {
    int64_t created = 0;
    boost::gregorian::date date;
    bool set = false;
  };
  thread_local kept_date kept;
  const int64_t created = get_create_time();
  if (!kept.set || kept.created != created) kept = {created, timeToDate(created), true};
  const boost::gregorian::date today = ToolHelper::get_instance()->getToday();
  return static_cast<int>((today - kept.date).days());
}

// Module values.

currency_cache& logic_player::get_cache(int32_t kind) {
  return const_cast<currency_cache&>(static_cast<const logic_player&>(*this).get_cache(kind));
}

const currency_cache& logic_player::get_cache(int32_t kind) const {
  static_assert(kCacheKinds[kGoldCache] == e_itd_gold, "get_gold reads the gold cache by its place");
  for (std::size_t i = 0; i < kCurrencyCount; ++i) {
    if (kCacheKinds[i] == kind) return caches_[i];
  }
  static const currency_cache kNone;
  return kNone;
}

int64_t logic_player::get_currency(int kind) const {
  for (const currency_log_row& k : kLogCurrencies) {
    if (k.log_code == kind) return get_cache(k.item_kind).get_value();
  }
  return get_cache(kind).get_value();
}

int64_t logic_player::get_mode_gold() const {
  return proxy_ ? proxy_->getGold(const_cast<logic_player*>(this)) : 0;
}

double logic_player::add_contribution(int32_t amount) {
  ContributionValue().add(static_cast<double>(amount));
  return ContributionValue().get();
}

int64_t logic_player::get_item_count(int item_id) const {
  if (item_id == e_itd_diamond) return get_diamond();
  return item_bag_ ? item_bag_->get_item_count(item_id) : 0;
}

bool logic_player::holds_bag_item(int32_t item_id, int64_t count) const {
  const boost::shared_ptr<logic_item> item = item_bag_ ? item_bag_->find_item(item_id) : boost::shared_ptr<logic_item>();
  return item && item->get_int(logic_item::item_count) >= count;
}

int64_t logic_player::get_item_end_time(int item_id) const {
  return item_bag_ ? item_bag_->get_item_end_time(item_id) : 0;
}

int logic_player::get_room_id() const {
  const Fish_RoomCFGData* room = table_ ? table_->get_room_cfg() : nullptr;
  return room ? room->mRoomID : 0;
}

int logic_player::get_room_type() const {
  const Fish_RoomCFGData* room = table_ ? table_->get_room_cfg() : nullptr;
  return room ? room->mRoomType : 0;
}

int logic_player::get_room_rate() const { return table_ ? RoomRate().get() : 1; }

int logic_player::get_bullet_power() const { return table_ ? BulletPower().get() : 1; }

int logic_player::get_seat_index() const {
  if (!table_) return -1;
  const player_id_t id = get_player_id();
  for (int seat = 0; seat < i_player_table::kSeatCount; ++seat) {
    if (table_->get_seat_player_id(seat) == id) return seat;
  }
  return -1;
}

namespace {

int open_rate_of(int32_t turret_level) {
  const Fish_TurretLevelCFGData* level = Fish_TurretLevelCFG::instance()->getData(turret_level);
  return level ? level->mOpenRate : 1;
}

}  // namespace

int logic_player::get_open_rate() const { return open_rate_of(get_turret_level()); }

int32_t logic_player::get_max_rate() const {
  // The turret level is the host's attribute: read once for both tests.
  const int32_t turret_level = get_turret_level();
  if (turret_level == topTurretLevel()) {
    const std::set<int>* rates = get_cur_rate_limits();
    if (rates && !rates->empty()) return *rates->rbegin();
  }
  return open_rate_of(turret_level);
}

int logic_player::get_turret_rate() const {
  const TurretMgr* turrets = peek_turret_mgr();
  return turrets ? turrets->getTurretRate() : get_open_rate();
}

boost::shared_ptr<TurretMgr> logic_player::get_turret_mgr() const { return get_sys<TurretMgr>(); }

TurretMgr* logic_player::peek_turret_mgr() const { return peek_sys<TurretMgr>(); }

int logic_player::get_cur_turret_addition_lv() const {
  const TurretMgr* turrets = peek_turret_mgr();
  return turrets ? turrets->getTurretAdditionLv(TurretID().get()) : 0;
}

int logic_player::get_cur_wing_addition_lv() const {
  const TurretMgr* turrets = peek_turret_mgr();
  return turrets ? turrets->getWingAdditionLv(WingID().get()) : 0;
}

const std::set<int>* logic_player::get_cur_rate_limits() const {
  const TurretMgr* turrets = peek_turret_mgr();
  return turrets ? turrets->getCurRateLimits() : nullptr;
}

std::vector<int32_t> logic_player::get_cur_turret_skills() const {
  const std::set<int>* rates = get_cur_rate_limits();
  return rates ? std::vector<int32_t>(rates->begin(), rates->end()) : std::vector<int32_t>();
}

bool logic_player::is_max_turret_level() const {
  return get_turret_level() == topTurretLevel();
}

}  // namespace fish_space
