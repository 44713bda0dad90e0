/*
 * Gathers a player's shots, progress steps, play counters and online seconds, and turns them into
 * updates for the log and game databases. Play events arrive through static subscriptions that
 * look the system up on the player; shots and steps mark it dirty, which wakes the tick, and
 * heartbeat writes after enough table time. Step time has two parts, the stored curPlayTime and
 * the seconds since stat_start, and loadPlayTime resets both together. makeStatQuery may also
 * clear new_player, so it has to run before that flag chooses the records.
 */
#include "game_brinemor/player/player_stat_mgr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_lobby.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/player/sys_player.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

using fish_space::logic_player;

constexpr int32_t kAttrIsNewAddPlayer = 39;
constexpr int32_t kAttrChannel = 40;
// Seconds of table time, not of wall time: heartbeat adds nothing while the player has no table.
constexpr double kWritePeriod = 30.0;

// The log database's codes of the four records.
constexpr uint16_t kLogNewPlayerFire = 18;
constexpr uint16_t kLogNewPlayerStep = 19;
constexpr uint16_t kLogAllPlayerStep = 20;
constexpr uint16_t kLogAllPlayerFire = 21;

constexpr const char* kPlayTimeKey = "curPlayTime";

constexpr double kMinutePeriod = 60.0;
// Seconds online before the day's first online statistics, drawn per player and day.
constexpr int kFirstStatDelayMin = 300;
constexpr int kFirstStatDelayMax = 600;

// The items valued by the holdings value at their own "GoldValue"; dimensity and chips
// are valued as items 28 and 30.
constexpr int kValuedItems[] = {23, 24, 25, 26, 27, 18, 19, 20, 21, 52, 73};
constexpr int kDimensityValueItem = 28;
constexpr int kChipValueItem = 30;

// An item without a row in the item table is worth 0, so it drops out of the holdings value
// instead of failing the sum.
int64_t gold_value_of(int item_id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  return row ? row->mGoldValue : 0;
}

int64_t now() { return static_cast<int64_t>(ToolHelper::get_instance()->getTime()); }

int32_t player_id_of(const logic_player& player) { return static_cast<int32_t>(player.get_player_id()); }

// The stored step time is one document per player: read, cleared and increased by id.
bson_doc play_time_query(const logic_player& player) { return bson_doc().add("playerId", player_id_of(player)); }

// Through the game database's worker, in order with the document's read at a seat; a
// refusal is logged there.
void write_play_time(const logic_player& player, const bson_doc& update) {
  const bson_doc query = play_time_query(player);
  db_worker::write w{db_worker::write::kind::update, tbl_brinemorUpLevelTime, query, update, true};
  if (!write_through(*db_game::get_instance(), db_worker::document_key(tbl_brinemorUpLevelTime, query), std::move(w)))
    get_logger()->errorFmt("brinemorUpLevelTime update failed pid:%d %s", player_id_of(player),
                           db_game::get_instance()->get_last_error().c_str());
}

}  // namespace

logic_player* PlayerStatMgr::player() const { return sys_player(*this); }

void PlayerStatMgr::init() {
  stat_elapsed = 0.0;
  fireCount = 0;
  fishLevel = 0;
  stat_dirty = false;
  stat_start = now();
  curPlayTime = 0;
  ++play_time_loads;  // an answer for the pooled system's last player is dropped
  new_player = false;
  counters_ = play_counters{};
  minute_timer_ = 0.0;
  online_seconds_ = 0.0;
  first_stat_delay_ = 0;
}

// Starting dirty makes the first write happen after 30 s of table time even without a shot, which
// brings the channel and the starting turret level into the day's record. Robots never get the
// new-player flag, whatever their attribute says.
bool PlayerStatMgr::load() {
  logic_player* p = player();
  if (!p) return true;
  robot_flag = p->is_robot();
  new_player = p->get_attribute(kAttrIsNewAddPlayer) == 1 && !robot_flag;
  fishLevel = static_cast<uint8_t>(p->get_turret_level() & 0xff);
  mark_dirty();
  stat_day = ToolHelper::get_instance()->getToday();
  return true;
}

void PlayerStatMgr::countFire() {
  if (robot_flag) return;
  mark_dirty();
  ++fireCount;
}

// A dirty system without a table returns without resting, so its tick goes on and the elapsed
// table time continues at the next seat. The flag is cleared before the write; the next shot or
// step sets it again and wakes the tick.
void PlayerStatMgr::heartbeat(double elapsed) {
  // Clean stats wait for mark_dirty.
  if (robot_flag || !stat_dirty) return rest_tick();
  logic_player* p = player();
  if (!p || !p->get_table()) return;
  stat_elapsed += elapsed;
  if (stat_elapsed <= kWritePeriod) return;
  stat_elapsed = 0.0;
  stat_dirty = false;
  writeStats(*p);
}

void PlayerStatMgr::countOnline(double elapsed) {
  minute_timer_ += elapsed;
  // A full minute credits exactly 60 s and drops the surplus of the tick, so online_seconds_ moves
  // in steps of 60. With short ticks a delay of 330 is therefore met only on the tick after the
  // sixth minute, when 360 is reached.
  if (minute_timer_ > kMinutePeriod) {
    online_seconds_ += kMinutePeriod;
    minute_timer_ = 0.0;
  } else if (first_stat_delay_ != 0 && online_seconds_ + elapsed >= first_stat_delay_) {
    // Zero marks the day's statistics as written; without it every later tick short of a minute
    // would write them again.
    first_stat_delay_ = 0;
    writeDailyOnlineStats(true);
  }
}

void PlayerStatMgr::startOnlineDay() {
  online_seconds_ = 0.0;
  first_stat_delay_ =
      static_cast<uint16_t>(enable_random<mt19937>::get_instance()->rand(kFirstStatDelayMin, kFirstStatDelayMax));
}

void PlayerStatMgr::writeDailyOnlineStats(bool yesterday_is_new) {
  logic_player* p = player();
  if (!p) return;
  const int days = p->get_register_days();
  // The condition groups as (days == 0 || (yesterday_is_new && days == 1)) ? 1 : 0. A player
  // registered yesterday gets type 1 only when the caller asks for it.
  const int type = days == 0 || (yesterday_is_new && days == 1) ? 1 : 0;
  fish_space::db_log* log = log_db();
  if (!log) return;
  const int64_t day = static_cast<int64_t>(ToolHelper::get_instance()->getTodayZeroTime());
  const int32_t turret_level = p->get_turret_level();
  fish_space::writeTurretProperty(*log, player_id_of(*p), turret_level, day, type, p->get_gold(), itemValue());
  // The skill-use counters start again with the record.
  fish_space::writeTurretItems(*log, turret_level, day, type, *p);
}

int PlayerStatMgr::itemValue() const {
  const logic_player* p = player();
  if (!p) return 0;
  // Summed in 64 bits and clamped at the end, since a large holding times its gold value can pass
  // the int range of the record's field.
  int64_t value = 0;
  for (int item : kValuedItems) value += p->get_item_count(item) * gold_value_of(item);
  if (const std::optional<int> dimensity = fish_space::get_log_systems().dragon_dimensity(p->get_player_id())) {
    value += static_cast<int64_t>(*dimensity) * gold_value_of(kDimensityValueItem);
  }
  value += p->get_chip() * gold_value_of(kChipValueItem);
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

void PlayerStatMgr::writeChannelStats() {
  logic_player* p = player();
  if (!p) return;
  // The old start is read before it is overwritten, because the inner record below is filed under
  // the day the period began. A period begun yesterday evening and closed today goes to
  // yesterday's record.
  const time_t started = static_cast<time_t>(p->ChannelRecordStartTime().get());
  p->ChannelRecordStartTime().set(static_cast<long long>(now()));
  fish_space::db_log* log = log_db();
  if (log) fish_space::writeChannelPlayers(*log, *p, ToolHelper::get_instance()->getTodayZeroTime());
  // Both writers only read counters_, so they have to run before the reset at the end. The inner
  // record is written only for those the lobby lists as inside players.
  if (fish_space::player_lobby* lobby = fish_space::lobby_door(p->get_lobby());
      log && lobby && lobby->is_inside_player(p->get_player_id())) {
    fish_space::writeInnerPlayer(*log, *p, dateToTime(timeToDate(started)));
  }
  // The channel and the inner counters: every play counter starts again.
  counters_ = play_counters{};
}

bson_doc PlayerStatMgr::makeStatQuery(const logic_player& player) {
  // stat_day is set by load alone, so a player who plays past midnight loses the new-player flag
  // at the first query of the new date and does not regain it here.
  if (ToolHelper::get_instance()->getToday() != stat_day) new_player = false;
  return bson_doc().add("genTime", fish_space::log_day_stamp()).add("playerId", player_id_of(player));
}

void PlayerStatMgr::writeStats(logic_player& player) {
  // Built before new_player is tested, since building it may clear the flag.
  const bson_doc query = makeStatQuery(player);
  if (fish_space::db_log* log = log_db()) {
    // Shots are added with $inc and the level and channel replaced with $set: writes of 40 and 25
    // shots leave fireCount at 65, while the level is the last one reported.
    const bson_doc shots = bson_doc().add("$inc", bson_doc().add("fireCount", fireCount));
    const bson_doc level = bson_doc().add("$set", bson_doc().add("fishLevel", static_cast<int>(fishLevel)));
    if (new_player) {
      if (fireCount != 0) log->push_update(kLogNewPlayerFire, query, shots);
      if (fishLevel != 0) log->push_update(kLogNewPlayerFire, query, level);
    }
    if (fireCount != 0) log->push_update(kLogAllPlayerFire, query, shots);
    const int channel = static_cast<int>(player.get_attribute(kAttrChannel));
    log->push_update(kLogAllPlayerFire, query, bson_doc().add("$set", bson_doc().add("channel", channel)));
    if (fishLevel != 0) log->push_update(kLogAllPlayerFire, query, level);
  }
  // A level of 0 means nothing to report, so later writes leave the level out until recordStepTime
  // sets one again.
  fishLevel = 0;
  fireCount = 0;
}

// The step clock restarts at each seat, so the time between leaving one table and taking the next
// is not counted as play.
void PlayerStatMgr::onEnterTable() {
  if (robot_flag || !player()) return;
  loadPlayTime(true);
}

void PlayerStatMgr::loadPlayTime(bool from_database) {
  logic_player* p = player();
  if (!p) return;
  // Each load takes a new number. A step reached while a read is still pending starts a newer
  // load, so the late answer cannot bring back the time that the step has just reset to 0.
  const uint64_t load = ++play_time_loads;
  if (from_database) {
    static const bson_doc selection = bson_doc().add(kPlayTimeKey, 1);
    // 0 until the read's answer, which only the latest load applies.
    curPlayTime = 0;
    // The weak pointer is tested before play_time_loads, as the number may not be read once the
    // system is gone. The number itself covers a system that is still alive but has been reused
    // from the pool or loaded again.
    auto answer = [this, alive = std::weak_ptr<char>(alive_), load](bool ok, const bson_doc& doc) {
      if (!ok || alive.expired() || load != play_time_loads) return;
      const std::optional<bson_elem> stored = doc.get(kPlayTimeKey);
      curPlayTime = stored && stored->is_number() ? stored->number_as_int32() : 0;
    };
    read_later(*db_game::get_instance(), tbl_brinemorUpLevelTime, play_time_query(*p), selection, std::move(answer));
  } else {
    curPlayTime = 0;
    write_play_time(*p, bson_doc().add("$set", bson_doc().add(kPlayTimeKey, 0)));
  }
  // The clock starts without waiting for the answer. The stored part is added separately in
  // recordStepTime, so a late answer costs no seconds of the current stay.
  stat_start = now();
}

// Adds only the seconds of this stay, because the stored part is already in the document: 120
// stored and a stay of 50 s make 170. The clock is not restarted here, so a second call for the
// same stay would add its seconds again.
void PlayerStatMgr::addPlayTime() {
  logic_player* p = player();
  if (!p || !new_player) return;
  (void)makeStatQuery(*p);
  if (!new_player) return;
  const int32_t seconds = static_cast<int32_t>(now() - stat_start);
  write_play_time(*p, bson_doc().add("$inc", bson_doc().add(kPlayTimeKey, seconds)));
}

void PlayerStatMgr::recordStepTime(int32_t a, int32_t b) {
  logic_player* p = player();
  if (robot_flag || !p) return;
  mark_dirty();
  fishLevel = static_cast<uint8_t>(b & 0xff);
  // Stored time plus the running stay: with curPlayTime 120, a start at 1000 and now at 1050 the
  // step took 170 s. This must be computed before loadPlayTime(false) below resets both parts.
  const int32_t seconds = static_cast<int32_t>(now() + curPlayTime - stat_start);
  char key[32];
  // Step (7, 2) is written under "7-2"; reaching the same step again on the same day replaces its
  // seconds.
  std::snprintf(key, sizeof key, "%d-%d", a, b);
  const bson_doc query = makeStatQuery(*p);
  const bson_doc update = bson_doc().add("$set", bson_doc().add(key, seconds));
  if (fish_space::db_log* log = log_db()) {
    if (new_player) log->push_update(kLogNewPlayerStep, query, update);
    log->push_update(kLogAllPlayerStep, query, update);
  }
  loadPlayTime(false);
}

namespace {
// Shots in rooms whose rules do not count them are left out, and a player without this system is
// skipped.
void count_fire(play::shot_fired& shot) {
  if (!shot.rules.counts_shot_statistics()) return;
  if (PlayerStatMgr* stats = shot.player.peek_sys<PlayerStatMgr>()) stats->countFire();
}
// A step of the host player's seated module player, if it has one.
void record_step(i_game_player* host, int32_t first, int32_t second) {
  // The local handler pointer keeps the player alive while the step is recorded. A host without a
  // handler, or with one of another kind, is passed over.
  if (!host) return;
  boost::shared_ptr<i_game_phandler> handler = host->get_phandler();
  auto* player = dynamic_cast<logic_player*>(handler.get());
  if (!player) return;
  if (PlayerStatMgr* stats = player->peek_sys<PlayerStatMgr>()) stats->recordStepTime(first, second);
}
void on_level_step(play::player_level_reached& step) { record_step(step.host_player, step.level, step.second); }
void on_host_step(play::host_step& step) { record_step(step.host_player, step.first, step.second); }
}  // namespace

void PlayerStatMgr::subscribe_play_events() {
  static play::subscriptions held;
  (void)held.add(play::subscribe(count_fire));
}

void PlayerStatMgr::subscribe_step_events() {
  // Made again at every start-up, so that the steps are heard on the current host manager.
  static play::subscriptions held;
  // Without the clear, a repeated start-up could record a step twice, and the second time would
  // replace the real seconds with about 0, as the first has already reset the clock.
  held.clear();
  (void)held.add(play::subscribe(on_level_step));
  (void)held.add(play::subscribe(on_host_step));
}
