/*
 * Runs the daily torpedo ranking as a cycle of closed, open and settling states driven by
 * heartbeat. A paid warhead arrives in onWarheadPaid, rankGold turns its gold into ranked gold,
 * and countResult enters that in the player's cached record while the recent-result lists get a
 * copy. A record is in the cache before its stored document has been read, so changes that build
 * on stored values go through whenLoaded, and adoptStored joins the two. Records are saved
 * periodically and again before settling. init must run first, since it creates the ranking and
 * reads the table limits.
 */
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"

#include <algorithm>
#include <utility>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_records.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/tables/fish_torpedorankrewardcfg.h"
#include "game_brinemor/tables/fish_torpedorankshortlistedcfg.h"
#include "game_brinemor/tables/fish_torpedoranktype.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_torpedo_activity {

namespace {

constexpr int32_t kGoldHoopTorpedo = 96;
constexpr int32_t kGoldHoopChangeId = 5;  // the torpedo id its change records carry
constexpr int kOpenMinute = 30;
constexpr int kSkillGoldHoop = 12;
// Robot kind 6 maps to value field 0 and kind 10 to field 4; kind 12 is handled apart, and kind 11
// is not accepted.
constexpr int32_t kRobotKindFirst = 6;  // robot kinds 6 to 10: the value fields of kinds 0 to 4
constexpr int32_t kRobotKindLast = 10;
constexpr int32_t kRobotKindGoldHoop = 12;
constexpr int32_t kRobotRowOffset = 17;  // a robot kind's Fish_BulletHeadCFG row
constexpr int64_t kMostValue = 2147483647;

// Buff items of a ranked torpedo: the first held that applies to the torpedo.
struct buff_item {
  int32_t item_id;
  int32_t first_torpedo;
  int32_t last_torpedo;
};
// The order is the preference, and percentages do not add up: for torpedoes 26 and 27 item 67 wins
// over 235, for 24 and 25 item 234 wins over 66.
constexpr buff_item kBuffItems[] = {{67, 26, 27}, {235, 26, 27}, {234, 24, 25}, {66, 24, 25}};
// The gold-hoop torpedo's bonus items, the first held.
constexpr int32_t kGoldHoopItems[] = {227, 104, 103};

// The first entry of the item's Parameter list (a percentage); 0 without one.
int32_t item_percent(int32_t item_id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  return row && !row->mParameter.empty() ? row->mParameter.front() : 0;
}

// A missing key reads as 0, which as a level limit excludes no player whose level is 0 or more.
int32_t base_value(const char* key) {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// gold x 0.01 x percent, in double precision, truncated toward zero.
int32_t percent_of(int32_t gold, int32_t percent) {
  return static_cast<int32_t>(static_cast<double>(gold) * 0.01 * static_cast<double>(percent));
}

int today_weekday() { return weekday_of(ToolHelper::get_instance()->getTime()); }

// The lower bound matters because callers cast the type to an unsigned index afterwards, where a
// negative one would become huge.
bool awarded_kind(int32_t rank_type) { return rank_type >= 0 && rank_type < static_cast<int32_t>(kAwardKinds); }

}  // namespace

TorpedoActivitySys::TorpedoActivitySys() {
  // The store and answered rules work as a pair with whenLoaded, which marks an id in
  // countedWhileRead_ when a step has to wait. Saving such a record in store would write it
  // without the waiting step's result.
  cache_.set_rules({
      .create = [] { return TorpedoPlayer::create(); },
      .read = [this](int32_t id, const record_ptr& into, read_answer answer) { readStored(id, into, std::move(answer)); },
      .adopt = &TorpedoActivitySys::adoptStored,
      // A record that left while it was read is stored at the answer before the steps that
      // waited run: one with such steps is saved once they have run (answered).
      .store =
          [this](TorpedoPlayer& record) {
            if (countedWhileRead_.count(record.get_player_id()) == 0) (void)record.save();
          },
      .answered =
          [this](TorpedoPlayer& made) {
            // erase both tests and clears the mark, so only a record that had waiting steps is
            // saved here, and later stores of it work normally again.
            if (countedWhileRead_.erase(made.get_player_id()) != 0) (void)made.save();
          },
  });
}

TorpedoActivitySys::~TorpedoActivitySys() = default;

// Can be run again on a used system: timers, records, subscriptions and state callbacks are
// cleared before they are set up anew. Records are dropped without being saved.
void TorpedoActivitySys::init() {
  timerA_ = 0.0;
  timerB_ = 0.0;
  dropRecords();
  for (play::subscription& s : openEvents_) s.reset();

  const auto& shortlist = Fish_TorpedoRankShortlistedCFG::instance()->getMapData();
  // Table rows count from 1 and award kinds from 0, so kind 0 takes its entry score from row 1.
  // receiveGuaranteedAward uses the same shift.
  for (std::size_t k = 0; k < kAwardKinds && k < shortlist.size(); ++k) {
    if (const auto* row = Fish_TorpedoRankShortlistedCFG::instance()->getData(static_cast<int>(k) + 1)) {
      entryScore_[k] = row->mEntryScore;
    }
  }
  // Zeroing first gives a minimum of 0 to each list for which Limit has no entry.
  listMinimums_.fill(0);
  if (const auto* first = Fish_TorpedoRankType::instance()->getData(1)) {
    if (first->mLimit.size() > listMinimums_.size()) {
      get_logger()->errorFmt("Fish_TorpedoRankType 1: Limit holds %d entries, the first %d are read",
                             static_cast<int>(first->mLimit.size()), static_cast<int>(listMinimums_.size()));
    }
    std::copy_n(first->mLimit.begin(), std::min(first->mLimit.size(), listMinimums_.size()), listMinimums_.begin());
  }
  // Rows of rank type 1 alone decide how long the ranking lists are. The largest end rank must not
  // exceed 255, as it is kept in a uint8_t.
  maxRewardRank_ = static_cast<uint8_t>(xml_table::largestEndRank(
      Fish_TorpedoRankRewardCFG::instance()->getMapData(), [](const auto& row) { return row.mRankType == 1; }));

  machine_.clearCallbacks();
  (void)machine_.addState(kClosed, [this] { enterClosed(); }, [this](double dt) { tickClosed(dt); });
  (void)machine_.addState(kOpen, [this] { enterOpen(); }, [this](double dt) { tickOpen(dt); });
  (void)machine_.addState(kSettling, [this] { enterSettling(); }, [this](double dt) { tickSettling(dt); });
  // The machine starts closed even in the middle of the open hours; tickClosed opens it once the
  // search for an unfinished night is over.
  machine_.init(kClosed, kClosed);
  state_ = kClosed;

  night_ = night_chain{};
  startChecked_ = false;
  startAsking_ = false;
  // Must come after the minimums and maxRewardRank_ are known, since both shape the lists. The
  // loop asks for each list once, so they are prepared before the first request.
  rank_ = std::make_unique<TorpedoRank>(curRankType_, listMinimums_);
  for (std::size_t list = 0; list < TorpedoRank::kLists; ++list) (void)rank_->getList(list, maxRewardRank_, false, false);
  // Comes after night_, startChecked_ and startAsking_ are reset, because resetting them later
  // would wipe what this check has noted.
  checkUnfinishedNight();

  subscriptions_.clear();
  (void)subscriptions_.add(play::subscribe<&TorpedoActivitySys::onWarheadPaid>(this));
}

// Only the current state's tick runs, so timerA_ and timerB_ can be shared by the states, each of
// which resets what it uses.
void TorpedoActivitySys::heartbeat(double elapsed) { machine_.update(elapsed); }

void TorpedoActivitySys::exit() { saveAll(); }

// Records whose read failed are asked for again first, which makes each periodic save the retry
// for them as well.
void TorpedoActivitySys::saveAll() {
  readUnreadAgain();
  cache_.store_all();
}

// Closed from 00:00 to 00:29 local time and open for the rest of the day: 00:30 and 23:59 are both
// open.
bool TorpedoActivitySys::isOpen() {
  const time_t now = ToolHelper::get_instance()->getTime();
  std::tm local{};
  (void)localtime_r(&now, &local);
  return !(local.tm_hour == 0 && local.tm_min < kOpenMinute);
}

// ---- states ----------------------------------------------------------------------------

void TorpedoActivitySys::enterClosed() { state_ = kClosed; }

void TorpedoActivitySys::tickClosed(double elapsed) {
  // An unfinished night found at the start settles first; the activity opens after it.
  if (night_.active && !night_.running && !night_.failed) runNight();
  timerA_ += elapsed;
  if (timerA_ <= kCheckPeriod) return;
  timerA_ = 0.0;
  // Until the stored progress has been looked up, the activity must not open, or a new day could
  // start over an unsettled one. startAsking_ keeps a second lookup from starting while one is
  // under way.
  if (!startChecked_) {
    if (!startAsking_) checkUnfinishedNight();
    return;
  }
  if (night_.active) {
    // A failed night is retried here, once per check period, and not in the test at the top, which
    // would otherwise repeat it on each heartbeat.
    if (night_.failed) runNight();
    return;
  }
  if (isOpen()) machine_.setNextState(kOpen);
}

// Rank type and day are fixed here for the whole opening. The day must be remembered because
// settling begins after midnight, when today's zero time already belongs to the next day.
void TorpedoActivitySys::enterOpen() {
  state_ = kOpen;
  const Fish_TorpedoRankTypeData* today = Fish_TorpedoRankType::instance()->getData(today_weekday());
  curRankType_ = today ? today->mRankType : 0;
  activityDay_ = ToolHelper::get_instance()->getTodayZeroTime();
  timerA_ = 0.0;
  timerB_ = 0.0;
  subscribeOpenEvents();
  markOpened();
}

// Each slot is filled only when empty, so a repeated call cannot subscribe a handler twice, which
// would for instance add every wanted robot twice.
void TorpedoActivitySys::subscribeOpenEvents() {
  if (!openEvents_[0]) openEvents_[0] = play::subscribe<&TorpedoActivitySys::onPlayerEntered>(this);
  if (!openEvents_[1]) openEvents_[1] = play::subscribe<&TorpedoActivitySys::onPlayerLeft>(this);
  if (!openEvents_[2]) openEvents_[2] = play::subscribe<&TorpedoActivitySys::onAddRankRobots>(this);
  if (!openEvents_[3]) openEvents_[3] = play::subscribe<&TorpedoActivitySys::onVipChanged>(this);
  if (!openEvents_[4]) openEvents_[4] = play::subscribe<&TorpedoActivitySys::onHeadFrameChanged>(this);
}

void TorpedoActivitySys::tickOpen(double elapsed) {
  timerB_ += elapsed;
  if (timerB_ > kCheckPeriod) {
    timerB_ = 0.0;
    // The clock is only looked at once per check period, so the state can stay open a little past
    // midnight. recordTorpedo and recordTorpedo96 therefore ask isOpen themselves.
    if (!isOpen()) {
      exit();
      machine_.setNextState(kSettling);
    }
  }
  timerA_ += elapsed;
  if (timerA_ > kSavePeriod) {
    timerA_ = 0.0;
    saveAll();
  }
}

// Saves before the subscriptions end, as a player leaving afterwards no longer triggers a store
// through onPlayerLeft. The warhead subscription is separate and stays.
void TorpedoActivitySys::enterSettling() {
  state_ = kSettling;
  saveAll();
  for (play::subscription& s : openEvents_) s.reset();
  timerA_ = 0.0;
}

void TorpedoActivitySys::tickSettling(double elapsed) {
  if (night_.active) {
    // A failed read is asked again at the next check.
    timerB_ += elapsed;
    if (timerB_ > kCheckPeriod) {
      timerB_ = 0.0;
      if (night_.failed) runNight();
    }
    return;
  }
  timerA_ += elapsed;
  if (timerA_ <= kSettlePeriod) return;
  // Only the default server goes on to settle; any other server just drops its records and returns
  // to closed.
  if (!is_default_server()) {
    leaveSettling();
    return;
  }
  timerB_ = 0.0;
  // The clock is past midnight here, so the weekday tested is the one after the activity's day.
  beginNight(activityDay_, today_weekday() == 1, {}, false);
  runNight();
}

// Drops the records without saving, so they must have been stored before. The state test leaves
// the machine alone when it is not settling, since tickClosed can run a night too.
void TorpedoActivitySys::leaveSettling() {
  timerA_ = 0.0;
  dropRecords();
  if (state_ == kSettling) machine_.setNextState(kClosed);
}

// Types 0 to 5 and 7 have a list of their own, and any other, such as -1 or 9, falls to list 6.
// The range is checked before the cast to an unsigned index.
TorpedoRankCursor TorpedoActivitySys::fillRankList(int32_t rank_type, bool force, bool previous_day) {
  const bool own_list = (rank_type >= 0 && rank_type <= 5) || rank_type == 7;
  const std::size_t list = own_list ? static_cast<std::size_t>(rank_type) : 6;
  return rank_->getList(list, maxRewardRank_, force, previous_day);
}

// ---- records ---------------------------------------------------------------------------

TorpedoActivitySys::record_ptr TorpedoActivitySys::findPlayer(int32_t player_id) const {
  return cache_.find(player_id);
}

// Being in the cache is not enough: a record stands there with default values until its read is
// answered.
bool TorpedoActivitySys::isLoaded(int32_t player_id) const {
  return cache_.find(player_id) && !cache_.reading(player_id);
}

// Returns the cached record, creating one if needed, possibly before its stored document has
// arrived. A new record starts with the live name, level, head and frame, the same four values
// adoptStored keeps. A null player gives an empty pointer.
TorpedoActivitySys::record_ptr TorpedoActivitySys::getPlayer(i_game_player* player) {
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  auto make = [id, player] {
    record_ptr record = TorpedoPlayer::create();
    if (!record) return record;
    record->set_player_id(id);
    record->nickName->set(player->get_nickname());
    if (const fish_space::item_owner* logic = fish_space::item_owner_of(player)) {
      record->vipLevel->set(logic->get_vip_level());
      record->headid->set(logic->headid().get());
      record->frameid->set(logic->frameid().get());
    }
    return record;
  };
  return cache_.get(id, make);
}

// Loads the document into a separate record, never into the live one, and hands the outcome to the
// cache through answer.
void TorpedoActivitySys::readStored(int32_t id, const record_ptr& into, read_answer answer) {
  auto taken = [this, alive = std::weak_ptr<char>(alive_), id, into, answer](bool ok, const bson_doc& found) {
    // The answer arrives later, when the system may already be gone; the weak pointer is tested
    // before any member is touched.
    if (alive.expired()) return;
    if (!ok) {
      get_logger()->errorFmt("TorpedoActivitySys: the record of %d not read, asked again at the next save", id);
      // No answer is given for a failed read. Answering would pass the player off as new, and a
      // save could then put default values over his stored ones.
      unread_[id] = unread{into, answer};
      return;
    }
    bool loaded = false;
    if (!found.empty()) {
      loaded = into->from_bson(found);
      if (!loaded) get_logger()->errorFmt("TorpedoPlayer %d: the stored record does not load, its defaults kept", id);
    }
    // An empty result is a successful read that loaded nothing: the player is new and keeps the
    // defaults.
    answer(true, loaded);
  };
  read_later(*db_game::get_instance(), tbl_torpedo_activity, TorpedoPlayer::query_of(id), std::nullopt,
             std::move(taken));
}

void TorpedoActivitySys::readUnreadAgain() {
  // The map is emptied before the loop because a read that fails again puts its entry back into
  // unread_. The clear is needed since a moved-from map is not guaranteed to be empty.
  std::map<int32_t, unread> again = std::move(unread_);
  unread_.clear();
  for (auto& [id, read] : again) readStored(id, read.into, std::move(read.answer));
}

// Runs step on the record once its stored values are in. With a stored count of 5, a torpedo fired
// during the read gives 6 this way; added directly, it would be overwritten by adoptStored. The
// step must capture by value whatever it needs, as it may run much later.
void TorpedoActivitySys::whenLoaded(int32_t id, std::function<void(TorpedoPlayer&)> step) {
  if (cache_.reading(id)) (void)countedWhileRead_.insert(id);
  cache_.with(id, [step = std::move(step)](const record_ptr& record) {
    if (record) step(*record);
  });
}

void TorpedoActivitySys::adoptStored(TorpedoPlayer& made, TorpedoPlayer& stored) {
  const std::string nick = made.nickName->get();
  const int vip = made.vipLevel->get();
  const short head = made.headid->get();
  const short frame = made.frameid->get();
  // Every field of the stored record (all defaults but what its document held); the marks
  // are cleared, so only what differs from the stored document is saved.
  if (!made.from_bson(stored.peek_bson(true))) {
    get_logger()->errorFmt("TorpedoPlayer %d: the stored record is not taken in", made.get_player_id());
  }
  // Only a differing value is marked: with a stored vip level of 3 and a live one of 4, the level
  // is saved and an unchanged nickname is not.
  set_if_changed(*made.nickName, nick);
  set_if_changed(*made.vipLevel, vip);
  set_if_changed(*made.headid, head);
  set_if_changed(*made.frameid, frame);
}

// The three containers must be emptied together. A leftover in unread_ would start a read for a
// dropped record, and a leftover mark would keep a later record of the same id from being stored.
void TorpedoActivitySys::dropRecords() {
  cache_.clear();
  unread_.clear();
  countedWhileRead_.clear();
}

// ---- recording -------------------------------------------------------------------------

stTorpedoRankChangeInfo TorpedoActivitySys::changeOf(const TorpedoPlayer& record, int32_t torpedo_id,
                                                     int32_t gold) const {
  // Takes a snapshot, so later changes of name or head do not alter listed results. The caller
  // fills in rankGold and rankBonus.
  stTorpedoRankChangeInfo change;
  change.playerId = record.get_player_id();
  change.torpedoId = torpedo_id;
  change.nickName = record.nickName->get();
  change.headid = record.headid->get();
  change.frameid = record.frameid->get();
  change.gold = gold;
  return change;
}

// The newest result stands at the back, and the oldest leave from the front once the list exceeds
// longest.
void TorpedoActivitySys::append(change_list& list, stTorpedoRankChangeInfo change, std::size_t longest) {
  list.push_back(std::move(change));
  while (list.size() > longest) list.pop_front();
}

// Works out the gold that counts for the ranking and changes nothing. The gold-hoop kind adds its
// item's percentage and the turret skill's: 1000 gold with 10 and 5 percent gives a bonus of 150
// and 1150 ranked. Other kinds count plain gold unless a buff item is held.
TorpedoActivitySys::ranked_gold TorpedoActivitySys::rankGold(std::size_t kind, int32_t gold,
                                                             fish_space::item_owner* player) const {
  ranked_gold ranked{gold, 0};
  const int32_t id = kTorpedoKinds[kind].torpedo_id;
  if (kind == kGoldHoopKind) {
    int32_t percent = 0;
    for (int32_t item : kGoldHoopItems) {
      if (player && player->get_item_count(item) != 0) {
        percent = item_percent(item);
        break;
      }
    }
    if (player && player->get_turret_mgr()) percent += player->get_skill_addition(kSkillGoldHoop);
    ranked.bonus = percent_of(gold, percent);
    ranked.gold = gold + ranked.bonus;
    return ranked;
  }
  int32_t percent = 0;
  bool buffed = false;
  for (const buff_item& b : kBuffItems) {
    if (id < b.first_torpedo || id > b.last_torpedo || !player || player->get_item_count(b.item_id) == 0) continue;
    percent = item_percent(b.item_id);
    buffed = true;
    break;
  }
  if (!buffed) return ranked;
  // The buff works in the direction that helps under the day's rule. With 1000 gold and 10
  // percent, type 0 gives 1100 and reports a bonus of 100, type 1 gives 900 because the lowest
  // value is kept, and type 2 gives 1100; the last two report no bonus.
  switch (curRankType_) {
    case 0:
      ranked.bonus = percent_of(gold, percent);
      ranked.gold = gold + ranked.bonus;
      break;
    case 1: ranked.gold = gold - percent_of(gold, percent); break;
    case 2: ranked.gold = gold + percent_of(gold, percent); break;
    default: break;
  }
  return ranked;
}

void TorpedoActivitySys::countResult(TorpedoPlayer& record, std::size_t kind, int32_t gold, const ranked_gold& ranked,
                                     int32_t rank_type) const {
  Tfield<long long>& value = *record.maxCoin[kind];
  Tfield<long long>& top = *record.topCoin[kind];
  Tfield<int>& count = *record.useCount[kind];
  // The best single result is kept whatever the rank type, even one for which the switch below
  // counts nothing.
  if (gold > top.get()) top.set(gold);
  if (kind == kGoldHoopKind) {
    if (ranked.gold > top.get()) top.set(ranked.gold);
    value.add(ranked.gold);
    count.add(1);
    return;
  }
  switch (rank_type) {
    case 0:
      if (ranked.gold > value.get()) value.set(ranked.gold);
      count.add(1);
      break;
    case 1:
      // A value of 0 or less means no result yet, so the first one is taken as it is; after that
      // only a smaller positive one replaces it. Results of 500, 700 and 300 leave 500, 500 and
      // 300.
      if (value.get() <= 0 || (ranked.gold > 0 && ranked.gold < value.get())) value.set(ranked.gold);
      count.add(1);
      break;
    case 2:
      // The sum stops at 2147483647 instead of growing past it.
      value.set(addClamped(value.get(), ranked.gold, 0, kMostValue));
      count.add(1);
      break;
    default: break;
  }
}

// Returns the ranked gold, or 0 when the torpedo is not counted. bonus is written only on success,
// so the caller must give it a starting value.
int32_t TorpedoActivitySys::recordTorpedo(int32_t torpedo_id, int32_t gold, i_game_player* player, int32_t* bonus) {
  const std::size_t kind = kind_of_torpedo(torpedo_id);
  if (!isOpen() || !player || kind >= kKindCount || !kTorpedoKinds[kind].awarded) return 0;
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!logic) return 0;
  if (logic->get_turret_level() < base_value("ZDLYLevelLimit") ||
      static_cast<int16_t>(logic->get_vip_level()) < base_value("ZDLYLevelLimitvip")) {
    return 0;
  }
  logic->count_torpedo_gold(gold);
  const record_ptr record = getPlayer(player);
  if (!record) return 0;
  const int32_t entry = entryScore_[kind];
  const int32_t id = record->get_player_id();
  whenLoaded(id, [kind, gold, entry](TorpedoPlayer& r) {
    // Testing for 0 inside the step uses the stored state, so an award already received (2) is not
    // set back to claimable (1).
    if (r.guaranteed[kind]->get() == 0 && gold >= entry) r.guaranteed[kind]->set(1);
  });
  stTorpedoRankChangeInfo change = changeOf(*record, torpedo_id, gold);
  if (!Fish_TorpedoRankType::instance()->getData(curRankType_ != 0 ? -1 : 0)) return 0;

  const ranked_gold ranked = rankGold(kind, gold, logic);
  // Copied because the step may run after the day's rank type has changed; the result must count
  // under the rule it was fired under.
  const int32_t rank_type = curRankType_;
  whenLoaded(id, [this, kind, gold, ranked, rank_type](TorpedoPlayer& r) {
    countResult(r, kind, gold, ranked, rank_type);
    r.weekCoin->add(ranked.gold);
  });
  change.rankGold = ranked.gold;
  change.rankBonus = ranked.bonus;
  if (bonus) *bonus = ranked.bonus;
  // The first list gets a copy and the second the moved original; in reverse order the kind's list
  // could receive an emptied nickname.
  append(changes_[kTorpedoKinds[kind].change_list], change, kKindListLength);
  append(changes_[kAllKindsList], std::move(change), kAllKindsListLength);
  return ranked.gold;
}

// Has no level limits, guaranteed award, weekly sum or entry in the all-kinds list, unlike
// recordTorpedo. A player without an item owner is still counted, only without a bonus.
int32_t TorpedoActivitySys::recordTorpedo96(int32_t torpedo_id, int32_t gold, i_game_player* player, int32_t* bonus) {
  if (!isOpen() || !player || torpedo_id != kGoldHoopTorpedo) return 0;
  const record_ptr record = getPlayer(player);
  if (!record) return 0;
  stTorpedoRankChangeInfo change = changeOf(*record, kGoldHoopChangeId, gold);
  const ranked_gold ranked = rankGold(kGoldHoopKind, gold, fish_space::item_owner_of(player));
  whenLoaded(record->get_player_id(),
             [this, gold, ranked](TorpedoPlayer& r) { countResult(r, kGoldHoopKind, gold, ranked, 0); });
  change.rankGold = ranked.gold;
  change.rankBonus = ranked.bonus;
  append(changes_[kTorpedoKinds[kGoldHoopKind].change_list], std::move(change), kKindListLength);
  if (bonus) *bonus = ranked.bonus;
  return ranked.gold;
}

void TorpedoActivitySys::onWarheadPaid(play::warhead_paid& paid) {
  fish_space::HitRewardEventData& reward = paid.reward;
  i_game_player* host = fish_space::item_owner_of(paid.player).get_host_player();
  // The results are written into the event's own reward, so whoever raised the event can read
  // them. The point is 0 when the torpedo was not counted, and addpoint then keeps its value.
  reward.point = paid.warhead_id == kGoldHoopTorpedo ? recordTorpedo96(paid.warhead_id, reward.gold, host, &reward.addpoint)
                                                     : recordTorpedo(paid.warhead_id, reward.gold, host, &reward.addpoint);
}

// ---- getters and awards ----------------------------------------------------------------

int64_t TorpedoActivitySys::getSelfRankGold(i_game_player* player, int32_t rank_type) {
  if (rank_type < 0 || rank_type > static_cast<int32_t>(kTorpedoRankKinds) - 2) return 0;
  const record_ptr record = getPlayer(player);
  if (!record) return 0;
  // Types above the gold-hoop kind share its value.
  const std::size_t kind = std::min(static_cast<std::size_t>(rank_type), kGoldHoopKind);
  return record->maxCoin[kind]->get();
}

int32_t TorpedoActivitySys::getSelfMaxGold(i_game_player* player, int32_t rank_type) {
  // The all-kinds type is tested first because it has no best-result field of its own and shows
  // the weekly sum.
  const bool weekly = rank_type == static_cast<int32_t>(kAllKindsList);
  if (!weekly && (rank_type < 0 || rank_type >= static_cast<int32_t>(kKindCount))) return 0;
  const record_ptr record = getPlayer(player);
  if (!record) return 0;
  const long long value = weekly ? record->weekCoin->get() : record->topCoin[static_cast<std::size_t>(rank_type)]->get();
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

int32_t TorpedoActivitySys::getGuaranteedStat(i_game_player* player, int32_t rank_type) const {
  if (!player || !awarded_kind(rank_type)) return 0;
  const auto id = static_cast<int32_t>(player->get_player_id());
  const record_ptr record = findPlayer(id);
  if (!record || !isLoaded(id)) return 0;
  return record->guaranteed[static_cast<std::size_t>(rank_type)]->get();
}

const change_list& TorpedoActivitySys::getChangeList(int32_t rank_type) const {
  // A static empty list lets the method return a reference for an unknown type too.
  static const change_list kNone;
  if (rank_type < 0 || rank_type >= static_cast<int32_t>(kChangeLists)) return kNone;
  return changes_[static_cast<std::size_t>(rank_type)];
}

// Pays only from a loaded record: before that the state is a default, and a claim marked on it
// would be overwritten by the stored one. The states are 0 not reached, 1 claimable and 2
// received.
int32_t TorpedoActivitySys::receiveGuaranteedAward(int32_t rank_type, i_game_player* player) {
  if (!player || !awarded_kind(rank_type)) return kAwardFailed;
  const auto id = static_cast<int32_t>(player->get_player_id());
  const record_ptr record = findPlayer(id);
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!record || !isLoaded(id) || !logic) return kAwardFailed;
  Tfield<signed char>& awarded = *record->guaranteed[static_cast<std::size_t>(rank_type)];
  if (awarded.get() == 0) return kAwardNotReached;
  if (awarded.get() == 2) return kAwardReceived;
  if (const auto* row = Fish_TorpedoRankShortlistedCFG::instance()->getData(rank_type + 1)) {
    // An item without a matching count, or a count without an item, is left out.
    const std::size_t items = std::min(row->mRewardList.size(), row->mRewardCount.size());
    for (std::size_t i = 0; i < items; ++i) {
      (void)logic->add_item(row->mRewardList[i], static_cast<int64_t>(row->mRewardCount[i]), kAwardReason,
                            std::string());
    }
  }
  awarded.set(2);
  return kAwardPaid;
}

// ---- events ----------------------------------------------------------------------------

void TorpedoActivitySys::onPlayerEntered(play::player_entered& entered) {
  const record_ptr record = getPlayer(fish_space::item_owner_of(entered.player).get_host_player());
  if (!record) return;
  const auto rank_type = static_cast<signed char>(curRankType_);
  whenLoaded(record->get_player_id(), [rank_type](TorpedoPlayer& r) { r.curRankType->set(rank_type); });
}

// The failed read leaves unread_ before it is asked again, since another failure puts it back
// under the same id.
void TorpedoActivitySys::onPlayerLeft(play::player_left& left) {
  if (!findPlayer(left.player_id)) return;
  // A record still being read saves once it is taken; one whose read failed asks again.
  if (auto failed = unread_.find(left.player_id); failed != unread_.end()) {
    unread again = std::move(failed->second);
    unread_.erase(failed);
    readStored(left.player_id, again.into, std::move(again.answer));
  }
  cache_.leave(left.player_id);
}

// Writes to the record directly, even while it is being read, because adoptStored keeps the live
// vip level. Head and frame below rely on the same rule. Players without a cached record are
// passed over.
void TorpedoActivitySys::onVipChanged(play::vip_changed& change) {
  if (!change.host_player) return;
  const record_ptr record = findPlayer(static_cast<int32_t>(change.host_player->get_player_id()));
  if (record && record->vipLevel->get() != change.vip_level) record->vipLevel->set(change.vip_level);
}

void TorpedoActivitySys::onHeadFrameChanged(play::head_frame_changed& change) {
  const record_ptr record = findPlayer(static_cast<int32_t>(fish_space::item_owner_of(change.player).get_player_id()));
  if (!record) return;
  const auto head = static_cast<short>(change.head_id);
  const auto frame = static_cast<short>(change.frame_id);
  set_if_changed(*record->headid, head);
  set_if_changed(*record->frameid, frame);
}

void TorpedoActivitySys::onAddRankRobots(play::rank_robots_wanted& wanted) {
  const int32_t kind = wanted.ranking_type;
  if (!((kind >= kRobotKindFirst && kind <= kRobotKindLast) || kind == kRobotKindGoldHoop)) return;
  auto* random = enable_random<mt19937>::get_instance();
  draw_rank_robots(wanted.robot_count, [&](const rank_robot_identity& robot) {
    // extra becomes the number of invented recent results and value the robot's standing in the
    // ranking.
    const int32_t extra = random->rand(wanted.his_count_min, wanted.his_count_max);
    const int32_t value = random->rand(wanted.min_value, wanted.max_value);
    addRankRobot(robot.robot_id, robot.nickname, robot.vip, robot.head, robot.frame, kind, value, extra);
  });
}

// Gives a robot a record through the same cache and read path as a player, so its stored document
// is taken in before the new value is set. Id 0 is ignored.
void TorpedoActivitySys::addRankRobot(int32_t robot_id, const std::string& nickname, int vip, int head, int frame,
                                      int32_t kind, int32_t value, int32_t extra) {
  if (robot_id == 0) return;
  auto make = [robot_id] {
    record_ptr made = TorpedoPlayer::create();
    if (made) made->set_player_id(robot_id);
    return made;
  };
  const record_ptr record = cache_.get(robot_id, make);
  if (!record) return;
  set_if_changed(*record->nickName, nickname);
  set_if_changed(*record->vipLevel, vip);
  set_if_changed(*record->headid, static_cast<short>(head));
  set_if_changed(*record->frameid, static_cast<short>(frame));
  const auto rank_type = static_cast<signed char>(curRankType_);
  // Kind 8, for example, gives field 2, and with the offset of 23 below its listed torpedo id is
  // 25.
  const std::size_t k = kind == kRobotKindGoldHoop ? kGoldHoopKind : static_cast<std::size_t>(kind - kRobotKindFirst);
  whenLoaded(robot_id, [rank_type, k, value](TorpedoPlayer& r) {
    r.curRankType->set(rank_type);
    if (k == kGoldHoopKind) {
      r.topCoin[k]->set(value);
    } else {
      r.maxCoin[k]->set(value);
    }
  });
  // A loaded record is saved at once, one still read once its stored document is taken.
  if (isLoaded(robot_id)) (void)cache_.store(robot_id);

  change_list& list = changes_[kTorpedoKinds[k].change_list];
  stTorpedoRankChangeInfo change = changeOf(*record, static_cast<int32_t>(k) + 23, 0);
  if (const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(kind + kRobotRowOffset)) {
    auto* random = enable_random<mt19937>::get_instance();
    for (int32_t i = 0; i < extra; ++i) {
      change.gold = change.rankGold = random->rand(row->mGoldUseMin, row->mGoldUseMax);
      append(list, change, kKindListLength);
    }
  }
  // The ranking value goes in last, so it is the newest entry and stays when the invented ones
  // overflow the list.
  change.gold = change.rankGold = value;
  append(list, std::move(change), kKindListLength);
}

}  // namespace fish_torpedo_activity
