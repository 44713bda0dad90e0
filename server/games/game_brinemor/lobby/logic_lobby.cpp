/*
 * Runs the lobby: opens the rooms, lets host players and robots in, checks a room's conditions
 * before seating, and drives everything from one heartbeat. init must come first, as the entry
 * points refuse or ignore calls until started_ is set. A player goes straight into players_, while
 * a robot may wait in entering_ until its document is loaded and then moves over; most lookups see
 * players_ alone. Totals and rates live in declared fields that are loaded in init and saved
 * periodically when changed. exit releases players before the rooms they sit in.
 */
#include "game_brinemor/lobby/logic_lobby.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <iterator>

#include "fish_logic.pb.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/robot/robot_requests.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/robot/robot_world.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/table_list.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/tables/m_insideid.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace {

constexpr int kPlayerEventRecharge = 23;
constexpr int kPlayerEventTurretLevels = 29;
constexpr int kPlayerEventPlayerLevels = 42;
constexpr int kLobbyKey = 1;
constexpr time_t kDaySeconds = 86400;

// Turret tiers: the highest turret level of each (the last takes every other level) and
// the name that begins its fields.
struct tier_def {
  int32_t top_level;
  const char* name;
};
// The last entry's 0 is no bound: turret_tier stops before reading it. The bounds must rise, since
// the first tier that fits is taken.
constexpr tier_def kTiers[logic_lobby::kTurretTiers] = {{12, "100"}, {30, "1000"}, {38, "5000"}, {0, "10000"}};

// Indexed by the tier metric, so the order has to follow that enum; a swapped pair would keep one
// total under the other's name.
constexpr const char* kTierMetricNames[logic_lobby::tier_metric_count] = {
    "TurretPlayerIncome", "TurretPlayerOutlay", "TurretPlayerCount",
    "TurretNoValueCount", "TurretRewardOutlay", "TurretPunishIncome",
};

bson_doc lobby_query(int key) { return bson_doc().add("key", key); }

// The balance rates an operator may set in the host-keyed document, in reading order.
const char* const kBalanceFields[] = {"PersonalDeviationFix", "PersonalBaseRate", "NoValuePlayerRate"};

// Built on the first call and reused; it limits the read to the rate fields, so nothing else in
// the host-keyed document is fetched.
const bson_doc& balance_selection() {
  static const bson_doc selection = [] {
    bson_doc d;
    for (const char* name : kBalanceFields) d.add(name, 1);
    return d;
  }();
  return selection;
}

// The cast from the registry's base pointer is unchecked, so T has to fit the type code passed:
// long long with the time and int64 codes, double with the double code.
template <class T>
boost::shared_ptr<Tfield<T>> declare_field(game_object& owner, int type, const std::string& name) {
  return boost::static_pointer_cast<Tfield<T>>(owner.regedit_tfield(type, name));
}

}  // namespace

// What the robot side asks of the lobby: the rooms by the seat code's reading, and the
// robots' players.
class lobby_robot_world final : public robot_world {
 public:
  explicit lobby_robot_world(logic_lobby& lobby) : lobby_(lobby) {}

  // A scene key is a seat code; a room that is not open, or a fish the room does not know, gives
  // null.
  const Fish_LargeFishCFGData* room_large_fish(int32_t scene_key, int32_t large_fish_id) const override {
    const boost::shared_ptr<logic_room> room = lobby_.get_room(logic_table::read_seat_code(scene_key).room_id);
    return room ? room->get_large_fish(large_fish_id) : nullptr;
  }
  // A robot still loading its document is not in players_ yet, so it gets the same empty standing
  // as an unknown one.
  robot_standing robot_standing_of(player_id_t robot_id) const override {
    const boost::shared_ptr<fish_space::logic_player> player = lobby_.find_player(robot_id);
    if (!player) return {};
    return robot_standing{true, player->robot_should_leave(), player->get_gold()};
  }
  void set_robot_leave(player_id_t robot_id) override {
    if (const boost::shared_ptr<fish_space::logic_player> player = lobby_.find_player(robot_id))
      player->set_robot_leave(true);
  }
  // Only queues the packet on the robot's player; false tells the caller that no such player is in
  // the lobby and the packet was dropped.
  bool post_robot_packet(player_id_t robot_id, uint16_t packet_id,
                         const boost::shared_ptr<google::protobuf::Message>& msg) override {
    const boost::shared_ptr<fish_space::logic_player> player = lobby_.find_player(robot_id);
    if (!player) return false;
    player->robot_queue().post(packet_id, msg);
    return true;
  }

 private:
  logic_lobby& lobby_;
};

// The fields are declared here, before init can load the document into them or any total can be
// added.
logic_lobby::logic_lobby() { init_game_object(); }

// exit unplugs as well, but it may not have run. The robot manager may already be gone at this
// point, hence the call that first asks whether it is alive.
logic_lobby::~logic_lobby() {
  unplug(this);
  robot_mgr::unplug_world_if_alive(robot_world_.get());
}

void logic_lobby::init_game_object() {
  daily_refresh_ = declare_field<long long>(*this, e_field_time, "dailyRefresh");
  master_pool_ = declare_field<long long>(*this, e_field_int64, "MasterPool");
  recharge_pool_ = declare_field<long long>(*this, e_field_int64, "RechargePool");
  new_player_pool_ = declare_field<long long>(*this, e_field_int64, "NewPlayerPool");
  for (int metric = 0; metric < tier_metric_count; ++metric) {
    for (int tier = 0; tier < kTurretTiers; ++tier) {
      // Tier 1 with the income metric becomes "1000TurretPlayerIncome". The names are the keys
      // under which the totals are stored, so renaming one loses sight of its saved value.
      tier_fields_[metric][tier] =
          declare_field<long long>(*this, e_field_int64, std::string(kTiers[tier].name) + kTierMetricNames[metric]);
    }
  }
  no_value_player_rate_ = declare_field<double>(*this, e_field_double, "NoValuePlayerRate");
  personal_deviation_fix_ = declare_field<double>(*this, e_field_double, "PersonalDeviationFix");
  personal_base_rate_ = declare_field<double>(*this, e_field_double, "PersonalBaseRate");
}

// Does nothing before init has set engine_, as does load_config.
void logic_lobby::register_packets() {
  if (engine_) engine_->start_packets();
}

void logic_lobby::load_config() {
  if (engine_) engine_->load_tables(*this);
}

// The flag is set before the build, so the index is attempted once and later calls return at once,
// whatever the outcome.
void logic_lobby::build_lucky_draw_index() {
  if (lucky_draw_built_) return;
  lucky_draw_built_ = true;
  (void)LuckyDrawStarIndex::build(lucky_draw_);
}

void logic_lobby::reset_hour_timer() {
  hour_period_ = kHourSeconds;
  hour_timer_ = 0.0;
}

// A second call is ignored. The order matters: engine_ is needed by the packet and table steps,
// and the tables must be loaded before the rooms are made from their rows.
void logic_lobby::init(int max_player, lobby_engine& engine) {
  if (started_) return;
  engine_ = &engine;
  // A count outside 1 to kMaxPlayerLimit is replaced by the default, not cut to the limit.
  max_player_ = (max_player <= 0 || max_player > kMaxPlayerLimit) ? kDefaultMaxPlayer : max_player;
  register_packets();
  load_config();
  reset_hour_timer();
  for (auto& [id, row] : Fish_RoomCFG::instance()->getMapData()) {
    // A closed row makes no room, so get_room gives null for it and join_room refuses it. If two
    // rows share a room id, the first one stays.
    if (!row.mIsOpen) continue;
    rooms_.emplace(row.mRoomID, boost::make_shared<logic_room>(row, this, table_factory_));
  }
  robot_world_ = std::make_unique<lobby_robot_world>(*this);
  robot_mgr::get_instance()->plug_world(robot_world_.get());
  (void)load_game_object();
  // The loaded head counts describe the previous run, while nobody has entered this one yet, so
  // they restart at 0. The income and outlay totals carry on from the document.
  for (int tier = 0; tier < kTurretTiers; ++tier) {
    tier_fields_[tier_player_count][tier]->set(0);
    tier_fields_[tier_no_value_count][tier]->set(0);
  }
  started_ = true;
  plug(this);
}

// False when there is no document or it could not be taken over. init goes on either way, so a
// first start runs on the defaults set here.
bool logic_lobby::load_game_object() {
  const bson_doc doc = db_game::get_instance()->findone(tbl_brinemor_lobby, lobby_query(kLobbyKey));
  if (doc.empty()) {
    if (daily_refresh_->get() == 0) daily_refresh_->set(static_cast<long long>(getTomorrowZeroTime()));
    if (no_value_player_rate_->get() == 0.0) no_value_player_rate_->set(1.0);
    return false;
  }
  if (!from_bson(doc)) return false;
  // A rate of 0 is treated as unset: a missing field and a stored 0 both end as 1.0.
  if (!doc.has_field("NoValuePlayerRate") || no_value_player_rate_->get() == 0.0) no_value_player_rate_->set(1.0);
  return true;
}

// With no changed field there is nothing to write, and that counts as success.
bool logic_lobby::store_lobby() {
  if (!is_changed()) return true;
  return save_set(*db_game::get_instance(), tbl_brinemor_lobby, lobby_query(kLobbyKey), false);
}

void logic_lobby::reload_balance_params() {
  host_info* info = engine_ ? engine_->host_record() : nullptr;
  // The host's record may lack the balance_key callback; then the current rates stay.
  if (!info || !info->balance_key) return;
  const int key = info->balance_key();
  // Read through the game database's worker and taken at a later tick.
  auto answer = [this, key, alive = std::weak_ptr<char>(answers_alive_)](bool ok, const bson_doc& doc) {
    // The answer can arrive after the lobby is destroyed. answers_alive_ goes with the lobby, so
    // the expired test keeps this from being used then. A failed or empty read leaves the rates as
    // they are.
    if (ok && !doc.empty() && !alive.expired()) apply_balance_params(key, doc);
  };
  read_later(*db_game::get_instance(), tbl_brinemor_lobby, lobby_query(key), balance_selection(), std::move(answer));
}

void logic_lobby::apply_balance_params(int key, const bson_doc& doc) {
  // Paired by index with kBalanceFields, so both lists must keep the same order; otherwise a rate
  // would land in another's field.
  Tfield<double>* targets[] = {personal_deviation_fix_.get(), personal_base_rate_.get(), no_value_player_rate_.get()};
  for (size_t i = 0; i < std::size(kBalanceFields); ++i) {
    const auto value = doc.get(kBalanceFields[i]);
    // A field absent from the document keeps its current value instead of falling to 0.
    if (!value) continue;
    // Operators may store any number; other kinds are skipped.
    switch (value->type()) {
      case BSON_TYPE_DOUBLE: targets[i]->set(value->dbl(), false); break;
      case BSON_TYPE_INT32: targets[i]->set(value->int32(), false); break;
      case BSON_TYPE_INT64: targets[i]->set(static_cast<double>(value->int64()), false); break;
      default:
        get_logger()->errorFmt("brinemor_lobby key %d: %s is not a number", key, kBalanceFields[i]);
        break;
    }
  }
}

// Rooms tick before players, and the robot manager's own tick follows both, so it sees the state
// they left.
void logic_lobby::heartbeat(double elapsed) {
  if (!started_) return;
  // Restarts the count by which stagger_entry spreads the players that enter between two
  // heartbeats.
  entered_since_tick_ = 0;
  robot_mgr::get_instance()->deliver_robot_packets();
  for (auto& [id, room] : rooms_) room->heartbeat(elapsed);
  // A player's tick may add or drop players (an idle robot is kicked), which moves the
  // array: the walk goes on after the id it just ticked and holds the player through its tick.
  for (std::size_t i = 0; i < players_.size();) {
    const auto& [id, entry] = *(players_.begin() + static_cast<std::ptrdiff_t>(i));
    // id and entry refer into the array that the tick may shift, so both are copied before the
    // call.
    const player_id_t ticked = id;
    const boost::shared_ptr<fish_space::logic_player> player = entry;
    player->heartbeat(elapsed);
    // With ids 3, 5, 8 and 5 just ticked at index 1: if 3 or 5 leaves, index 1 holds 8, and
    // upper_bound(5) leads to 8 without skipping it. If 4 enters, index 1 holds 4, and the search
    // again leads to 8, so 5 is not ticked twice.
    const bool in_place = i < players_.size() && (players_.begin() + static_cast<std::ptrdiff_t>(i))->first == ticked;
    i = in_place ? i + 1 : static_cast<std::size_t>(players_.upper_bound(ticked) - players_.begin());
  }
  robot_mgr::get_instance()->heartbeat(elapsed);
  ten_second_timer_ += elapsed;
  // The rates asked for here arrive at a later tick, so the save below still writes the present
  // ones.
  if (ten_second_timer_ > kPeriodicJobSeconds) {
    ten_second_timer_ = 0.0;
    reload_balance_params();
    (void)store_lobby();
  }
  // Tested before this tick's time is added, so a timer that passes the period now is reset at the
  // next heartbeat. A period of 0 switches the reset off.
  if (hour_timer_ > hour_period_ && hour_period_ > 0) reset_hour_timer();
  hour_timer_ += elapsed;
}

// The copies share ownership, so a walk over them survives players leaving players_, and each
// player lives at least until the walk ends.
std::vector<boost::shared_ptr<fish_space::logic_player>> logic_lobby::players_snapshot() const {
  std::vector<boost::shared_ptr<fish_space::logic_player>> players;
  players.reserve(players_.size());
  for (const auto& [id, player] : players_) players.push_back(player);
  return players;
}

// The midnight run: first the rooms, then the players, then the server-wide systems together with
// the next refresh time.
void logic_lobby::daily() {
  db_game* db = db_game::get_instance();
  // Database timing is on for this run alone; the totals are logged at the end and cleared, so the
  // next run starts from 0.
  db->set_timing(true);
  CLOG* log = get_logger();
  log->info("服务器各ROOM 0点处理开始");
  for (auto& [id, room] : rooms_) room->daily();
  log->info("服务器各ROOM 0点处理结束");
  log->info("服务器各玩家 0点处理开始");
  for (const auto& player : players_snapshot()) player->daily_reset(true);
  log->info("服务器各玩家 0点处理结束");
  log->info("各系统0点处理开始");
  new_day();
  log->info("服务器0点处理结束");
  db->set_timing(false);
  log->infoFmt("db::find 耗时:%f", db->get_find_time());
  log->infoFmt("db::update 耗时:%f", db->get_update_time());
  log->infoFmt("db::insert 耗时:%f", db->get_insert_time());
  db->reset_timing();
}

void logic_lobby::new_day() {
  if (engine_) engine_->global_systems().new_day_all_sys();
  time_t next = getTomorrowZeroTime();
  // Called just before midnight, getTomorrowZeroTime still names the midnight being handled. If
  // the stored time is Tuesday 00:00 and the clock reads Monday 23:59:59, the day added makes it
  // Wednesday 00:00; without it, check_new_day would fire again a second later.
  if (static_cast<long long>(next) == daily_refresh_->get()) next += kDaySeconds;
  daily_refresh_->set(static_cast<long long>(next));
}

// Covers the systems and the refresh time only; the rooms' and players' resets belong to daily.
void logic_lobby::check_new_day() {
  if (ToolHelper::get_instance()->getTime() >= get_daily_refresh()) new_day();
}

void logic_lobby::exit() {
  unplug(this);
  // Unplugged before the started test, so it also happens for a lobby whose init never ran.
  robot_mgr::get_instance()->unplug_world(robot_world_.get());
  if (!started_) return;
  for (const auto& player : players_snapshot()) player->release();
  players_.clear();
  // A robot still loading is only unbound from its host player. With entering_ emptied, an answer
  // that comes later finds no entry and stops.
  for (auto& [id, robot] : entering_) robot.player->set_player(boost::shared_ptr<i_game_player>());
  entering_.clear();
  for (auto& [id, room] : rooms_) room->release();
  rooms_.clear();
  // Comes last, so the log writer is still there for whatever the players and rooms record while
  // being released.
  engine_->close_log_db();
}

boost::shared_ptr<logic_room> logic_lobby::get_room(int32_t room_id) const {
  auto found = rooms_.find(room_id);
  return found == rooms_.end() ? boost::shared_ptr<logic_room>() : found->second;
}

// Unlike get_room, this lends a plain pointer, valid only as long as rooms_ keeps the room.
logic_room* logic_lobby::find_room(int32_t room_id) const {
  auto found = rooms_.find(room_id);
  return found == rooms_.end() ? nullptr : found->second.get();
}

// Both parts are reloaded even when the first fails, and the result tells whether both succeeded.
// Having no robot names plugged in counts as success.
bool logic_lobby::reload_config() {
  const bool inside_read = build_inside_ids();
  rank_robot_names* robots = rank_robot_names::plugged();
  const bool robots_read = !robots || robots->reloadRobotCfg();
  return inside_read && robots_read;
}

bool logic_lobby::reload_fish_tables() {
  bool read = true;
  for (const char* name : {"Fish_OddsCFG", "Fish_FishCFG"}) {
    const table_entry* table = find_table(name);
    // reload stands before read in the condition, so the second table is reloaded even after the
    // first one failed.
    read = table && table->reload() && read;
  }
  // Each room is refreshed before its tables, and this happens even after a failed read.
  for (auto& [id, room] : rooms_) {
    room->reload_out_fish(nullptr);
    room->reload_tables_out_fish();
  }
  // The rooms hold the new rows: other keepers of fish rows (the robots' mirrors) follow.
  play::fire(play::fish_tables_reloaded{});
  return read;
}

// Changes the room's rows only; reload_room_tables is the separate step that carries a reload to
// its tables. False for a room that is not open.
bool logic_lobby::set_room_activity_rows(int32_t room_id, const std::vector<Fish_NormalOutFishCFGData>& rows) {
  logic_room* room = find_room(room_id);
  if (!room) return false;
  room->reload_out_fish(&rows);
  return true;
}

bool logic_lobby::reload_room_tables(int32_t room_id) {
  logic_room* room = find_room(room_id);
  if (!room) return false;
  room->reload_tables_out_fish();
  return true;
}

void logic_lobby::reload_player_turret_skills() {
  for (const auto& player : players_snapshot()) {
    // The manager is null while a player's systems are not made, and such a player is passed over.
    if (const boost::shared_ptr<fish_space::TurretMgr> turrets = player->get_turret_mgr()) turrets->refreshAfterReload();
  }
}

// Levels 1 to 12 give tier 0, 13 to 30 tier 1, 31 to 38 tier 2. From 39 up, and also for 0 or a
// negative level, it is the last tier, 3.
int logic_lobby::turret_tier(int32_t turret_level) {
  for (int tier = 0; tier + 1 < kTurretTiers; ++tier) {
    if (turret_level >= 1 && turret_level <= kTiers[tier].top_level) return tier;
  }
  return kTurretTiers - 1;
}

void logic_lobby::add_turret_player(const room_player& player) {
  const int tier = turret_tier(player.get_turret_level());
  // The set makes a repeated add harmless: the head count rises only for a new member. A player
  // whose level moves to another tier has to be removed before being added again, or both tiers
  // count it.
  if (!tier_members_[tier].insert(player.get_player_id()).second) return;
  tier_fields_[tier_player_count][tier]->add(1);
  if (player.is_no_value_player()) tier_fields_[tier_no_value_count][tier]->add(1);
}

// Searches the tiers instead of computing one, because the level may have changed since the add: a
// player added at level 12 and now at 13 is still a member of tier 0. A player in no tier changes
// nothing.
void logic_lobby::remove_turret_player(const room_player& player) {
  for (int tier = 0; tier < kTurretTiers; ++tier) {
    if (tier_members_[tier].erase(player.get_player_id()) == 0) continue;
    tier_fields_[tier_player_count][tier]->add(-1);
    if (player.is_no_value_player()) tier_fields_[tier_no_value_count][tier]->add(-1);
    return;
  }
}

void logic_lobby::add_turret_stat(const room_player& player, int32_t amount, int32_t /*second_amount*/) {
  const int tier = turret_tier(player.get_turret_level());
  // The amount keeps its sign, so outlay totals run downwards: 500 raises the income by 500, while
  // -500 takes the outlay from 0 to -500.
  tier_fields_[amount > 0 ? tier_player_income : tier_player_outlay][tier]->add(amount);
}

// The rooms are made in init, so a call before it binds nothing.
void logic_lobby::bind_rooms() {
  for (auto& [id, room] : rooms_) {
    if (room) room->bind_rules();
  }
}

void logic_lobby::empty_room(int32_t room_id) {
  const boost::shared_ptr<logic_room> room = get_room(room_id);
  if (!room) return;
  // Leaving changes the room's seats, not its tables.
  for (const auto& [id, table] : room->get_tables()) {
    // Only a logic_table has seats to clear; a table of another class is passed over.
    if (auto* seats = dynamic_cast<logic_table*>(table.get())) seats->all_leave();
  }
}

// A player in the lobby is credited in memory, any other through the stored document. Both ways
// return 0, so the result does not tell them apart.
int logic_lobby::add_contribution(player_id_t player_id, int32_t amount) {
  auto found = players_.find(player_id);
  if (found != players_.end()) {
    const double now = found->second->add_contribution(amount);
    get_logger()->infoFmt("玩家<%d>增加贡献:%d 当前贡献:%f 新手贡献:%f", static_cast<int>(player_id), amount, now,
                          found->second->get_new_player_contribution());
    return 0;
  }
  // Only an existing player document, and a double as the player's load reads it.
  const bson_doc query = bson_doc().add(fld_player_id, static_cast<int>(player_id));
  // $inc adds to the stored value without reading it first, so two grants of 5 to an absent player
  // add up to 10.
  const bson_doc inc = bson_doc().add("$inc", bson_doc().add("ContributionValue", static_cast<double>(amount)));
  // Through the worker, ordered with the document's other writes; a later entry's read
  // waits for it.
  db_worker::write w{db_worker::write::kind::update, tbl_brinemor_player, query, inc, false};
  (void)write_through(*db_game::get_instance(), db_worker::document_key(tbl_brinemor_player, query), std::move(w));
  get_logger()->infoFmt("玩家<%d>增加贡献:%d", static_cast<int>(player_id), amount);
  return 0;
}

// List 1 goes to the second queue and any other number to the first. Once kDiceRecordsKept records
// are held, the oldest makes room for the new one.
void logic_lobby::add_dice_record(int list, uint32_t player_id, const std::string& nickname, int32_t value) {
  std::deque<dice_record>& records = dice_[list == 1 ? 1 : 0];
  if (records.size() >= kDiceRecordsKept) records.pop_front();
  records.push_back(dice_record{nickname, player_id, value});
}

bool logic_lobby::build_inside_ids() {
  const bool read = M_InsideId::instance()->reload();
  // Cleared first so that ids taken out of the table lose their mark. The map is refilled from
  // what the table holds even when the reload reports failure.
  inside_ids_.clear();
  for (const auto& [id, row] : M_InsideId::instance()->getMapData()) inside_ids_[static_cast<uint32_t>(row.mPlayerId)] = true;
  return read;
}

bool logic_lobby::is_inside_player(player_id_t player_id) const {
  auto found = inside_ids_.find(player_id);
  return found != inside_ids_.end() && found->second;
}

// The conversion to the base needs the full class, so it is done here for callers that only know
// logic_lobby by name; null stays null.
fish_space::player_lobby* fish_space::lobby_door(logic_lobby* lobby) { return lobby; }

room_lobby* fish_space::room_lobby_door(logic_lobby* lobby) { return lobby; }

// For a robot loaded through the worker, true means only that its entry has begun. An id already
// inside or still loading is refused, so one id never has two players.
bool logic_lobby::player_enter(const boost::shared_ptr<i_game_player>& player) {
  if (!started_ || !player) return false;
  const player_id_t id = player->get_player_id();
  if (players_.count(id) || entering_.count(id)) return false;
  boost::shared_ptr<fish_space::logic_player> entered = fish_space::logic_player::create();
  if (!entered) return false;
  if (player->is_robot()) {
    // Without a running worker a robot takes the same direct path as a real player, with its
    // document read during the call.
    if (db_worker* worker = db_game::get_instance()->get_worker(); worker && worker->is_running()) {
      begin_robot_entry(player, entered);
      return true;
    }
  }
  entered->set_player(player);
  player->set_phandler(entered);
  // Listed before on_enter so that code running inside it can find the player by id; a failed
  // entry takes the listing back.
  players_.emplace(id, entered);
  // A player whose document could not be read does not enter: the host learns it here.
  if (!entered->on_enter(this)) {
    players_.erase(id);
    return false;
  }
  stagger_entry(*entered);
  return true;
}

void logic_lobby::stagger_entry(fish_space::logic_player& entered) {
  // The first player since the tick keeps the plain periods; the n-th after it is moved on
  // by the fractional part of n times the golden ratio's inverse, which spreads any number
  // of entries evenly over the period.
  constexpr double kSpread = 0.6180339887498949;
  const int n = entered_since_tick_++;
  if (n == 0) return;
  const double share = static_cast<double>(n) * kSpread;
  // Dropping the whole part leaves a share from 0 up to 1: the second entry gets 0.618, the third
  // 1.236 less 1, so 0.236, and the fourth 0.854.
  entered.stagger_periods(share - static_cast<double>(static_cast<int64_t>(share)));
}

void logic_lobby::begin_robot_entry(const boost::shared_ptr<i_game_player>& player,
                                    const boost::shared_ptr<fish_space::logic_player>& entered) {
  const player_id_t id = player->get_player_id();
  entered->set_player(player);
  // Recorded before the load is requested, so the answer finds its entry whenever it comes. Code 0
  // means that no seat has been asked for yet.
  entering_[id] = robot_entry{entered, 0};
  // The answer holds the player; a robot that left meanwhile is no longer in entering_.
  entered->load_game_object_later([this, id, entered](fish_space::logic_player::load_result loaded) {
    auto found = entering_.find(id);
    // The player is compared as well as the id: a robot may leave and enter again under the same
    // id while the first load is pending, and the old answer must not finish the new entry.
    if (found == entering_.end() || found->second.player != entered) return;
    // Copied out because the erase below destroys the entry that holds it.
    const int32_t code = found->second.code;
    entering_.erase(found);
    finish_robot_entry(entered, loaded, code);
  });
}

void logic_lobby::finish_robot_entry(const boost::shared_ptr<fish_space::logic_player>& entered,
                                     fish_space::player_load_result loaded, int32_t code) {
  const player_id_t id = entered->get_player_id();
  boost::shared_ptr<i_game_player> host = entered->get_player();
  // Without a host player there is nobody to enter; leaving and exit both unbind a robot that is
  // still loading.
  if (!host) return;
  host->set_phandler(entered);
  players_.emplace(id, entered);
  if (!entered->on_enter(this, loaded)) {
    // The host took the robot in; it learns here that the robot did not enter.
    players_.erase(id);
    send_robot_leave(id);
    if (engine_) (void)engine_->remove_player(id);
    return;
  }
  stagger_entry(*entered);
  // A seat requested during the load is taken only now, because join_room looks the robot up in
  // players_.
  if (code != 0) join_room_by_code(static_cast<int32_t>(id), code);
}

void logic_lobby::player_notify(const boost::shared_ptr<i_game_player>& /*player*/) {
  if (!started_) return;
  // The event carries no player: its listeners learn only that a notification came.
  play::fire(play::player_notified{});
}

void logic_lobby::player_leave(player_id_t player_id) {
  if (!started_) return;
  // A robot still loading has no table to leave. Dropping the entry is enough, as its load answer
  // then finds nothing and ends.
  if (auto entering = entering_.find(player_id); entering != entering_.end()) {
    entering->second.player->set_player(boost::shared_ptr<i_game_player>());
    entering_.erase(entering);
    return;
  }
  auto found = players_.find(player_id);
  if (found == players_.end()) return;
  // The table is left before the erase, which may release the last hold on the player.
  found->second->leave_table(false);
  players_.erase(found);
}

void logic_lobby::player_event(int32_t player_id, int32_t kind, int32_t a, int32_t b) {
  if (!started_) return;
  auto found = players_.find(player_id);
  if (found == players_.end()) return;
  fish_space::logic_player& player = *found->second;
  switch (kind) {
    case kPlayerEventRecharge: {
      // Only a seated player has a room whose pay log can take the record; the recharge event is
      // fired in either case.
      if (player.get_table()) {
        if (auto room = get_room(player.get_room_id())) room->write_player_pay_log(player.log_view(), a);
      }
      play::fire(play::recharged{player, a});
      break;
    }
    case kPlayerEventTurretLevels: (void)player.on_turret_levels_gained(a, true, std::string(), b); break;
    case kPlayerEventPlayerLevels: (void)player.on_player_levels_gained(a, true, std::string(), b); break;
    default: break;
  }
}

// Follows another player to its table. The follower still has to meet the room's conditions, since
// the seating goes through join_room; both must be in players_, so a robot still loading can
// neither follow nor be followed.
int logic_lobby::join_player_table(const boost::shared_ptr<i_game_player>& player, int32_t followed_id) {
  if (!player || !players_.count(player->get_player_id())) return kJoinNotInLobby;
  auto followed = players_.find(followed_id);
  if (followed == players_.end()) return kJoinNotInLobby;
  const fish_space::logic_player& other = *followed->second;
  if (!other.get_table()) return kJoinNoTable;
  const auto* table = dynamic_cast<const logic_table*>(other.get_table());
  if (!table) return kJoinNotInLobby;
  return join_room(player->get_player_id(), other.get_room_id(), table->get_table_id());
}

// The result reaches the robot side as a message: an enter message when seated, otherwise a leave
// message and a request that the host drop the robot. A later code replaces one still waiting.
void logic_lobby::join_room_by_code(int32_t player_id, int32_t code) {
  if (auto entering = entering_.find(player_id); entering != entering_.end()) {
    entering->second.code = code;  // seated once its document is loaded
    return;
  }
  auto found = players_.find(player_id);
  if (found == players_.end()) return;
  fish_space::logic_player& robot = *found->second;
  const logic_table::seat_place place = logic_table::read_seat_code(code);
  // add_turret_level takes a difference, so target minus current sets the level exactly; the
  // difference is negative for a robot above the target.
  robot.add_turret_level(kRobotTurretLevel - robot.get_turret_level());
  const int vip = robot.get_vip_level();
  // VIP 1 gives kRobotVipTurretBase, VIP 3 the base plus 2, and levels above kRobotVipTurretTop
  // the same turret as the top one. At VIP 0 the robot keeps the turret it has.
  if (vip > 0) robot.TurretID().set(static_cast<short>(kRobotVipTurretBase + std::min(vip, kRobotVipTurretTop) - 1));
  if (join_room(player_id, place.room_id, place.table_id) == kJoinOk) {
    send_robot_enter(robot, code);
    return;
  }
  send_robot_leave(player_id);
  if (engine_) (void)engine_->remove_player(player_id);
}

// The checks run in a fixed order and the first that fails decides the answer, so a player short
// of both gold and VIP level hears about the gold.
int logic_lobby::join_room(player_id_t player_id, int room_id, int table_id) {
  auto found = players_.find(player_id);
  if (found == players_.end()) return kJoinNotInLobby;
  auto room = get_room(room_id);
  const Fish_RoomCFGData* cfg = room ? room->get_room_cfg() : nullptr;
  if (!cfg) return kJoinNotInLobby;
  fish_space::logic_player& player = *found->second;
  if (player.get_gold_value() < static_cast<int64_t>(cfg->mGoldCondition)) return kJoinGoldShort;
  // A VIP condition of 0 means the room asks for none.
  if (cfg->mVipCondition != 0 && player.get_vip_level() < cfg->mVipCondition) return kJoinVipUnder;
  if (player.get_diamond() < cfg->mTicketCondition) return kJoinDiamondShort;
  const int open_rate = player.get_open_rate();
  // Both ends are allowed: in a room from 100 to 1000, rates 100 and 1000 may enter and 1001 may
  // not.
  if (open_rate > cfg->mMaxRate || open_rate < cfg->mMinRate) return kJoinRateOutside;
  uint16_t table = static_cast<uint16_t>(table_id);
  // Table 0 asks for any table with room; find_free_table then writes the chosen number into
  // table. A named table is passed on as it is, and enter_table decides.
  if (table == 0 && !room->find_free_table(table)) return kJoinRoomFull;
  return room->enter_table(player, table, 0);
}

// Call it after a successful join, since the seat index is read from the player. The code goes
// back as the scene id, and the message is posted to the robot manager under the robot's id.
void logic_lobby::send_robot_enter(fish_space::logic_player& player, int32_t code) {
  auto msg = boost::make_shared<fish_protocols::packetl2c_robot_enter>();
  msg->set_scene_id(code);
  fish_protocols::msg_seat_info* seat = msg->mutable_seat_info();
  seat->set_seat_index(player.get_seat_index());
  seat->set_nickname(player.get_nickname());
  seat->set_player_gold(player.get_mode_gold());
  seat->set_player_id(static_cast<int32_t>(player.get_player_id()));
  seat->set_turret_rate(player.get_robot_rate());
  seat->set_turret_id(player.TurretID().get());
  seat->set_turret_lv(player.get_cur_turret_addition_lv());
  seat->set_wing_id(player.WingID().get());
  seat->set_wing_lv(player.get_cur_wing_addition_lv());
  seat->set_player_diamond(static_cast<int32_t>(player.get_diamond()));
  get_logger()->infoFmt("robot_enter发送玩家<%d> 炮等级:%d 翅膀等级:%d", seat->player_id(), seat->turret_lv(),
                        seat->wing_lv());
  seat->set_headid(player.headid().get());
  seat->set_frameid(player.frameid().get());
  seat->set_vip(player.get_vip_level());
  if (const fish_space::TurretMgr* turrets = player.peek_turret_mgr()) {
    const int32_t now = static_cast<int32_t>(ToolHelper::get_instance()->getTime());
    for (const auto& [skill, end_time] : turrets->getSkillStates()) {
      fish_protocols::msg_buff_info* buff = seat->add_bufflist();
      buff->set_buffid(skill);
      // A state without an end keeps the field's "none" value.
      if (end_time > 0) buff->set_outtime(end_time - now);
    }
  }
  robot_mgr::get_instance()->post_message(player.get_player_id(), static_cast<uint16_t>(msg->packet_id()), msg);
}

// Needs only the id, because a robot whose load failed has already been taken out of players_ when
// this is sent.
void logic_lobby::send_robot_leave(player_id_t player_id) {
  auto msg = boost::make_shared<fish_protocols::packetl2c_robot_leave>();
  msg->set_player_id(static_cast<int32_t>(player_id));
  robot_mgr::get_instance()->post_message(player_id, static_cast<uint16_t>(msg->packet_id()), msg);
}

// The returned pointer shares ownership, so the player stays valid for the caller even if it
// leaves meanwhile. Null for a robot still loading.
boost::shared_ptr<fish_space::logic_player> logic_lobby::find_player(player_id_t player_id) const {
  auto found = players_.find(player_id);
  return found == players_.end() ? boost::shared_ptr<fish_space::logic_player>() : found->second;
}
