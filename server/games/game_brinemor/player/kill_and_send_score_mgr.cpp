#include "game_brinemor/player/kill_and_send_score_mgr.h"

#include <boost/bind/bind.hpp>

#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game_brinemor/play/room_player.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/tables/odds_keys.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/player/sys_player.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace {

constexpr const char* kPoolKey = "playerScorePool";
constexpr const char* kDeadTimeKey = "deadTime";
constexpr const char* kModifyTimeKey = "LastModifyTime";
constexpr int64_t kMsPerSecond = 1000;

// A date element in whole seconds; nothing when absent or not a date.
std::optional<int64_t> date_seconds(const bson_doc& doc, const char* key) {
  std::optional<bson_elem> e = doc.get(key);
  if (!e || e->type() != BSON_TYPE_DATE_TIME) return std::nullopt;
  return e->date_ms() / kMsPerSecond;
}

std::optional<int32_t> pool_of(const bson_doc& doc) {
  std::optional<bson_elem> e = doc.get(kPoolKey);
  if (!e || !e->is_number()) return std::nullopt;
  return e->number_as_int32();
}

int64_t now() { return static_cast<int64_t>(ToolHelper::get_instance()->getTime()); }

// The enabled pools whose last read found no document with "LastModifyTime", and when
// their shared read was last made (module clock, seconds) since the watch last emptied.
struct document_watch {
  ~document_watch() { gone = true; }

  std::unordered_set<KillAndSendScoreMgr*> pools;
  int64_t last_look = 0;
  bool looked = false;
  // Set once the watch is destroyed at the unload, for the pools that outlive it.
  static inline bool gone = false;
};

document_watch& watched() {
  static document_watch watch;
  return watch;
}

// What the shared read takes of each document: the sync's fields and the pool's query.
const bson_doc& look_fields() {
  static const bson_doc fields = bson_doc(sel_kill_send_score_pool).add("playerId", 1).add("moneyType", 1);
  return fields;
}

void on_seat_taken(play::seat_taken& seat) {
  game_sys_mgr* systems = seat.player.get_systems();
  if (auto mgr = systems ? systems->get_sys<KillAndSendScoreMgr>() : nullptr) mgr->reloadScorePool();
}

void on_table_left(play::table_left& left) {
  if (auto mgr = play::systems_of(left.player).get_sys<KillAndSendScoreMgr>()) mgr->closeScorePool();
}

}  // namespace

KillAndSendScoreMgr::KillAndSendScoreMgr() { (void)pool_.pool.init(e_field_int32, kPoolKey, nullptr); }

KillAndSendScoreMgr::~KillAndSendScoreMgr() { watch_for_document(false); }

void KillAndSendScoreMgr::init() {
  timer_.start();
  timer_.setInterval(kSyncSeconds);
  timer_.setCallback(boost::bind(&KillAndSendScoreMgr::onTimer, this, boost::placeholders::_1));
  pool_.enabled = false;
}

void KillAndSendScoreMgr::heartbeat(double elapsed) { timer_.update(elapsed); }

bson_doc KillAndSendScoreMgr::query() const {
  return bson_doc().add("playerId", pool_.player_id).add("moneyType", pool_.money_type);
}

void KillAndSendScoreMgr::set_pool(int64_t value, bool mark) {
  pool_.pool.set(static_cast<int>(value), false);
  pool_.pool.set_changed(mark);
}

void KillAndSendScoreMgr::reloadScorePool() {
  fish_space::item_owner* player = sys_owner(*this);
  const int32_t money_type = !player ? 0 : play::rules_of_player(*player).pays_in_chips() ? kMoneyChip : kMoneyPlay;
  if (money_type != kMoneyPlay && money_type != kMoneyPooled) {
    pool_.enabled = false;
    watch_for_document(false);
    return;
  }
  watch_for_document(false);
  pool_.enabled = true;
  pool_.player_id = static_cast<int32_t>(player->get_player_id());
  pool_.money_type = money_type;
  // Until the document's answer the pool is 0, which neither wins nor hits change.
  pool_.dead_time = 0;
  pool_.last_modify_time = 0;
  set_pool(0, false);
  const bson_doc asked = query();
  auto answer = [this, alive = std::weak_ptr<char>(alive_), asked](bool ok, const bson_doc& doc) {
    if (!ok || alive.expired() || !pool_.enabled || query() != asked) return;
    apply_reload(doc);
  };
  read_later(*db_game::get_instance(), tbl_brinemorKsScore, asked, sel_kill_send_score_pool, std::move(answer));
}

void KillAndSendScoreMgr::apply_reload(const bson_doc& doc) {
  const std::optional<int64_t> modified = date_seconds(doc, kModifyTimeKey);
  watch_for_document(!modified);
  pool_.dead_time = date_seconds(doc, kDeadTimeKey).value_or(0);
  pool_.last_modify_time = modified.value_or(0);
  if (now() < pool_.dead_time) {
    if (std::optional<int32_t> pool = pool_of(doc)) set_pool(*pool, true);
  } else {
    set_pool(0, false);
  }
}

void KillAndSendScoreMgr::onTimer(OverTimer*) {
  if (!pool_.enabled) return;
  if (watched().pools.count(this) != 0) return look_for_documents();
  db_game* db = db_game::get_instance();
  db_worker* worker = db->get_worker();
  if (!worker || !worker->is_running()) return apply_sync(db->findone(tbl_brinemorKsScore, query(), &sel_kill_send_score_pool));
  const bson_doc asked = query();
  auto answer = [this, alive = std::weak_ptr<char>(alive_), asked](bool ok, const bson_doc& doc) {
    if (!ok || alive.expired() || !pool_.enabled || query() != asked) return;
    apply_sync(doc);
  };
  worker->read(db_worker::document_key(tbl_brinemorKsScore, asked), tbl_brinemorKsScore, asked,
               sel_kill_send_score_pool, std::move(answer));
}

void KillAndSendScoreMgr::watch_for_document(bool watch) {
  if (document_watch::gone) return;
  if (watch && pool_.enabled) {
    watched().pools.insert(this);
  } else if (watched().pools.erase(this) != 0 && watched().pools.empty()) {
    // With nobody watched, the next pool that is looks at its first sync.
    watched().looked = false;
  }
}

void KillAndSendScoreMgr::look_for_documents() {
  document_watch& watch = watched();
  const int64_t t = now();
  // A second short of the period: the pools' timers run on the ticks' time, which may be
  // a little ahead of the clock's whole seconds. A clock set back starts the period again.
  constexpr int64_t kLookSeconds = static_cast<int64_t>(kSyncSeconds) - 1;
  if (watch.looked && t >= watch.last_look && t - watch.last_look < kLookSeconds) return;
  watch.looked = true;
  watch.last_look = t;
  bson_array_builder ids;
  for (const KillAndSendScoreMgr* pool : watch.pools) ids.push(pool->pool_.player_id);
  const bson_doc query = bson_doc().add("playerId", bson_doc().add_array("$in", ids.doc()));
  // Each pool still watched takes the first document of its own query, as its read would
  // have; a pool that left the watch since (closed, gone, or read on its own) is skipped.
  auto answer = [](bool ok, std::vector<bson_doc> found) {
    if (!ok) return;
    std::map<std::pair<int32_t, int32_t>, KillAndSendScoreMgr*> waiting;
    for (KillAndSendScoreMgr* pool : watched().pools)
      waiting.emplace(std::pair{pool->pool_.player_id, pool->pool_.money_type}, pool);
    for (const bson_doc& doc : found) {
      std::pair<int32_t, int32_t> key{0, 0};
      read_number(doc, "playerId", key.first);
      read_number(doc, "moneyType", key.second);
      auto it = waiting.find(key);
      if (it == waiting.end()) continue;
      KillAndSendScoreMgr* pool = it->second;
      waiting.erase(it);
      pool->apply_sync(doc);
    }
  };
  read_sorted_later(*db_game::get_instance(), tbl_brinemorKsScore, query, bson_doc(), 0, std::move(answer),
                    look_fields());
}

void KillAndSendScoreMgr::apply_sync(const bson_doc& doc) {
  const std::optional<int64_t> modified = date_seconds(doc, kModifyTimeKey);
  watch_for_document(!modified);
  if (!modified) return;
  if (*modified == pool_.last_modify_time) {
    if (now() >= pool_.dead_time) {
      set_pool(0, false);
      // Gone once the removal is made: a document made after it is the shared read's.
      watch_for_document(true);
      (void)write_through(*db_game::get_instance(), db_worker::document_key(tbl_brinemorKsScore, query()),
                          db_worker::write{db_worker::write::kind::remove, tbl_brinemorKsScore, query(), {}, false, true});
    }
  } else {
    pool_.last_modify_time = *modified;
    if (std::optional<int64_t> dead = date_seconds(doc, kDeadTimeKey)) pool_.dead_time = *dead;
    if (std::optional<int32_t> pool = pool_of(doc)) set_pool(*pool, false);
  }
  store();
}

void KillAndSendScoreMgr::store() {
  if (!pool_.pool.is_changed()) return;
  const bson_doc update = bson_doc().add("$set", bson_doc().add(kPoolKey, pool_.pool.get()));
  // A refusal answered later marks the pool again, so that the next sync or close writes it.
  auto refused = [this, alive = std::weak_ptr<char>(alive_)](const bson_doc&) {
    if (!alive.expired()) pool_.pool.set_changed(true);
  };
  if (!write_through(*db_game::get_instance(), db_worker::document_key(tbl_brinemorKsScore, query()),
                     db_worker::write{db_worker::write::kind::update, tbl_brinemorKsScore, query(), update, true, true},
                     std::move(refused)))
    return;
  pool_.pool.set_changed(false);
}

void KillAndSendScoreMgr::stagger(double share) {
  // Below the interval, an update only moves the timer on.
  if (share > 0.0 && share < 1.0) timer_.update(share * kSyncSeconds);
}

void KillAndSendScoreMgr::closeScorePool() {
  store();
  pool_.enabled = false;
  watch_for_document(false);
}

bool KillAndSendScoreMgr::applyPointKillDrawn(int32_t score, int32_t& rate) {
  // Only a positive pool (a point send) reads the draw; the others are spared it.
  const bool sends = pool_.enabled && pool_.pool.get() > 0;
  return applyPointKill(score, rate, sends ? enable_random<mt19937>::get_instance()->rand(0, kSendRollMax) : 0);
}

bool KillAndSendScoreMgr::applyPointKill(int32_t score, int32_t& rate, int send_roll) {
  using odds::odds_key;
  // An empty or closed pool changes no rate: most shots are answered before the settings.
  const int pool = pool_.pool.get();
  if (!pool_.enabled || pool == 0) return false;
  const std::optional<int32_t> threshold = odds::odds_value(odds_key::FishPointRate);
  const bool low = threshold && score < *threshold;
  const std::optional<int32_t> kill = odds::odds_value(low ? odds_key::PointKillRate1 : odds_key::PointKillRate2);
  const std::optional<int32_t> send = odds::odds_value(low ? odds_key::SendPointRate1 : odds_key::SendPointRate2);
  if (!threshold || !kill || !send) return false;
  if (pool > 0 && send_roll >= kSendRollLimit) return false;
  rate = static_cast<int32_t>(rate * 0.01 * (pool < 0 ? *kill : *send));
  return true;
}

void KillAndSendScoreMgr::subScorePool(int32_t amount) {
  fish_space::item_owner* player = sys_owner(*this);
  if (!pool_.enabled || !player || player->is_robot()) return;
  const int64_t pool = pool_.pool.get();
  if (pool <= 0 || amount <= 0) return;
  set_pool(pool - amount <= 0 ? 0 : pool - amount, true);
}

void KillAndSendScoreMgr::payBack(int32_t amount) {
  fish_space::item_owner* player = sys_owner(*this);
  if (!pool_.enabled || !player || player->is_robot()) return;
  const int64_t pool = pool_.pool.get();
  if (pool >= 0) return;
  set_pool(pool + amount >= 0 ? 0 : pool + amount, true);
}

void KillAndSendScoreMgr::subscribe_play_events() {
  static play::subscriptions held;
  if (held.size() != 0) return;
  (void)held.add(play::subscribe(on_seat_taken));
  (void)held.add(play::subscribe(on_table_left, play::table_left::store_score_pool));
}
