/*
 * Keeps one record per player and day, holding the points total and the largest single award, and
 * ranks these in a points list and a lucky list. Score items enter at onScoreItem, pass through
 * addPoints into the cached record and reach the lists through broadcastGradeRank; corrections and
 * rank robots end at the same call. Records, queries and lists share one key, the day's midnight
 * in seconds. Database reads answer through callbacks, so lookups and list builds may finish after
 * the call that began them. init has to run first, since the lists have no limits or source before
 * it; heartbeat then drives storing, rebuilding, settlements and waits.
 */
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"

#include <algorithm>
#include <limits>

#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_intermediateranking.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/saturate.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_medium_grade {
namespace {

constexpr int32_t kRoom = 2;
constexpr const char* kRiseNoticeKey = "BCMiddleGradeRank2";
constexpr int kBandsAfterRank = 3;
// The rows whose Limit is the points list's and the lucky list's.
constexpr int32_t kPointsLimitRow = 1;
constexpr int32_t kLuckyLimitRow = 7;
// The statistics record of a points award: kind 47, sub-kind 8.
constexpr int32_t kStatKind = 47;
constexpr int32_t kStatScoreItem = 8;
constexpr int kStatBuffer = 64;
// A stand-by record's looks.
constexpr short kStandByHead = 1300;
constexpr short kStandByFrame = 1499;

// The database date counts milliseconds while the rest of this code counts seconds: 86400 becomes
// 86400000.
bson_date as_date(int64_t seconds) { return bson_date{seconds * 1000}; }
// This is an exact match, not a range, so a record is found for its day only when its genTime was
// set to that same midnight value.
bson_doc day_query(int64_t day) { return bson_doc().add("genTime", as_date(day)); }
// Rank order of each list's documents: the higher score first, equal ones by the earlier change.
bson_doc ranked_order(int type) {
  return type == kPointsRank ? bson_doc().add("points", -1).add("pointModifyTime", 1)
                             : bson_doc().add("singleMax", -1).add("singleModifyTime", 1);
}

// The length comes from the largest EndRank among the rows of this type: rows ending at 10, 50 and
// 100 give 100. That length also caps how many documents a list build reads. When the limit row is
// absent, rank_limit keeps its default.
grade::rank_limits list_limits(int type, int32_t limit_row) {
  const auto& rows = Fish_IntermediateRanking::instance()->getMapData();
  grade::rank_limits limits;
  limits.max_rank = xml_table::largestEndRank(rows, [type](const auto& row) { return row.mType == type; });
  limits.notice_places = kNoticePlaces;
  if (const Fish_IntermediateRankingData* row = Fish_IntermediateRanking::instance()->requireData(limit_row)) {
    limits.rank_limit = row->mLimit;
  }
  return limits;
}

// The type is captured by value because the returned source outlives this call and is kept by the
// list, which calls it with a day and a length when it has to read.
grade::ranked_source list_source(int type) {
  return [type](int64_t day, int limit, std::function<void(std::vector<bson_doc>)> done) {
    read_sorted_later(*db_game::get_instance(), tbl_brinemorMiddlePlayer, day_query(day), ranked_order(type), limit,
                      [done = std::move(done)](bool, std::vector<bson_doc> found) { done(std::move(found)); });
  };
}
// A correction of this check type sets the points; any other the single best.
constexpr int32_t kCheckPoints = 1;
// The room's kill tasks: a colour fish (kinds 350 to 353, with the room id) and a boss of
// kind 702 or above.
constexpr int32_t kTaskColourFish = 15;
constexpr int32_t kTaskBoss = 23;
constexpr int32_t kColourFirst = 350;
constexpr int32_t kColourLast = 353;
constexpr int32_t kBossFirst = 702;

// Holds no state of its own: the system is looked up by room id at each correction, and a
// correction is dropped when none is found. The const methods can therefore act on the system
// without this object owning it.
class medium_room_rules : public play::room_rules {
 public:
  void apply_point_correction(int32_t room_id, int32_t player_id, int32_t check_type,
                              int32_t check_value) const override {
    auto sys = room_grade_system<MediumGradeSys>(room_id);
    if (!sys) return;
    if (check_type == kCheckPoints) {
      sys->applyCheckPoints(player_id, check_value);
    } else {
      sys->applyCheckSingleMax(player_id, check_value);
    }
  }
  void add_kill_quests(fish_space::item_owner& owner, const Fish_FishCFGData& fish,
                       const Fish_RoomCFGData& room) const override {
    // Both ends of the colour range count, and the two ranges do not overlap, so one kill advances
    // at most one of these tasks: fish 351 advances task 15 with the room id, fish 702 advances
    // task 23 with zeros, fish 400 neither.
    if (fish.mID >= kColourFirst && fish.mID <= kColourLast) owner.add_task_progress(kTaskColourFish, 1, room.mRoomID, 0);
    if (fish.mID >= kBossFirst) owner.add_task_progress(kTaskBoss, 1, 0, 0);
  }
  bool gives_starter_gift() const override { return true; }
};

}  // namespace

// The lists are made here with empty limits and no source so that the pointers are never null;
// loadConfig replaces them with the configured ones. The 3 and 6 band places match
// kPointsThresholds and kSingleMaxThresholds and must be kept the same in both functions.
MediumGradeSys::MediumGradeSys()
    : pointsRanks(std::make_unique<PointsRankList>(grade::rank_limits{}, grade::rank_bands(kBandsAfterRank, {6, 10, 15}))),
      luckyRanks(std::make_unique<LuckyRankList>(grade::rank_limits{},
                                                  grade::rank_bands(kBandsAfterRank, {6, 10, 15, 20, 30, 50}))) {
  cache_.set_rules({
      .create = [] { return std::make_shared<PointsRankPlayer>(); },
      .read = [](int32_t id, const player_ptr& into,
                 std::function<void(bool, bool)> answer) {
        // The day is taken when the read starts, not when the rules are set, so a system that runs
        // past midnight asks for the new day's document.
        into->loadDay(today_midnight(), id, [answer = std::move(answer)](bool loaded) { answer(true, loaded); });
      },
      .adopt = [this](PointsRankPlayer& made, PointsRankPlayer& stored) { adopt_loaded(made, stored); },
      .store = [](PointsRankPlayer& record) { (void)record.store_game_object(false); },
      .period = &today_midnight,
  });
}

MediumGradeSys::~MediumGradeSys() = default;

// The handlers reach the lists through the members, so they see the new lists once loadConfig has
// replaced the ones from the constructor. Both timers start from zero, which puts the first store
// and the first rebuild a full period after this call.
void MediumGradeSys::init() {
  (void)subscriptions_.add(play::subscribe<&MediumGradeSys::onPlayerEnterRoom>(this));
  // The profile reaches today's record, the stored one read when none is cached.
  profile_.subscribe({
      .vip = [this](int32_t id, signed char vip, i_game_player*) {
        // No stand-by record is wanted here: a profile change for someone without a record of
        // today is dropped rather than creating an entry with no score.
        withRecordOfToday(id, false, [vip](const player_ptr& record) { set_if_changed(*record->viplv, vip); });
      },
      .looks = [this](int32_t id, short head, short frame) {
        withRecordOfToday(id, false, [this, id, head, frame](const player_ptr& record) {
          grade::take_looks(*record->headid, *record->frameid, head, frame);
          // A list not held yet is not made empty here: it is read when first asked for.
          const int64_t today = today_midnight();
          pointsRanks->set_looks(today, id, head, frame);
          luckyRanks->set_looks(today, id, head, frame);
        });
      },
      .left = [this](int32_t id) { cache_.leave(id); },
      .robot_types = {1, 2},
      .robot = [this](int32_t type, const rank_robot_identity& robot, int32_t value) {
        (void)addRankRobot(type, robot.robot_id, robot.vip, robot.head, robot.frame, robot.nickname, value);
      },
  });
  (void)subscriptions_.add(play::subscribe<&MediumGradeSys::onScoreItem>(this));
  (void)play::register_room_rules(kRoom, std::make_shared<medium_room_rules>());
  loadConfig();
  loadExchangeConfig();
  storeTimer = 0.0;
  rankTimer = 0.0;
}

// Replacing the list objects discards every day they held, so a reference obtained earlier from
// getDailyRank must not be used after this.
void MediumGradeSys::loadConfig() {
  pointsRanks = std::make_unique<PointsRankList>(list_limits(kPointsRank, kPointsLimitRow),
                                                 grade::rank_bands(kBandsAfterRank, {6, 10, 15}),
                                                 list_source(kPointsRank));
  luckyRanks = std::make_unique<LuckyRankList>(list_limits(kSingleMaxRank, kLuckyLimitRow),
                                               grade::rank_bands(kBandsAfterRank, {6, 10, 15, 20, 30, 50}),
                                               list_source(kSingleMaxRank));
  // Forgets the requests made for the old lists; otherwise a day still marked as asked for would
  // not be requested again for the new ones.
  building_.clear();
}

// The comparison is strict and the timer restarts at zero, dropping any excess: with ticks of
// exactly 1 s the store runs on the 61st tick, not the 60th.
void MediumGradeSys::heartbeat(double elapsed) {
  pointsSettlement_.tick(elapsed);
  luckySettlement_.tick(elapsed);
  waits_.tick(elapsed);
  storeTimer += elapsed;
  rankTimer += elapsed;
  if (storeTimer > kStorePeriod) {
    storeTimer = 0.0;
    (void)storeAll();
  }
  if (rankTimer > kRankRebuildPeriod) {
    rankTimer = 0.0;
    // Both rebuilds run without settling, so the bands are refreshed as well; the new lists take
    // effect when the reads answer, not within this tick.
    buildDailyRank(kPointsRank, today_midnight(), false);
    buildDailyRank(kSingleMaxRank, today_midnight(), false);
  }
}

void MediumGradeSys::exit() { (void)storeAll(); }

// ---- records ---------------------------------------------------------------------------

MediumGradeSys::player_ptr MediumGradeSys::getPlayer(i_game_player* player) {
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  // The lambda makes the record for an id the cache does not hold. It captures the player by
  // reference, so it may run only within this call and must not be kept.
  return cache_.get(id, [&] {
    auto record = std::make_shared<PointsRankPlayer>();
    grade::take_profile(*record, *player, *record->viplv);
    record->genTime->set(today_midnight());
    return record;
  });
}

// Merges by saving what the fresh record gathered, loading the document over it, then putting the
// gathered part back. With 50 points in one award made during the read and a document of 1000
// points and best 300, the result is 1050 points and best 300 with the document's time.
void MediumGradeSys::adopt_loaded(PointsRankPlayer& fresh, PointsRankPlayer& stored) {
  const std::string nickname = fresh.nickName->get();
  const signed char vip = fresh.viplv->get();
  const int points = fresh.points->get();
  const int single = fresh.singleMax->get();
  const long long single_time = fresh.singleModifyTime->get();
  // These values have to be copied out before this line, because from_bson overwrites the fresh
  // record. When the document cannot be taken, nothing is merged, stored or broadcast.
  if (!fresh.from_bson(stored.peek_bson(true))) return;
  set_if_changed(*fresh.nickName, nickname);
  set_if_changed(*fresh.viplv, vip);
  // Without a score made during the read the record equals what is stored as far as scores go, so
  // neither a store nor a list update is needed.
  if (points == 0 && single == 0) return;
  fresh.points->set(fresh.points->get() + points);
  // On a tie the document's time stays, which is the earlier one and so ranks better among equal
  // scores.
  if (single > fresh.singleMax->get()) {
    fresh.singleMax->set(single);
    fresh.singleModifyTime->set(single_time);
  }
  // Stored at the answer, once the read is no more under way.
  (void)cache_.store(fresh.playerId->get());
  broadcastGradeRank(kPointsRank, fresh, nullptr);
  broadcastGradeRank(kSingleMaxRank, fresh, nullptr);
}

// The record is cached but left unstored; the correction methods that ask for one set their value
// first and then store it.
MediumGradeSys::player_ptr MediumGradeSys::createPlayer(int32_t player_id) {
  auto record = std::make_shared<PointsRankPlayer>();
  record->nickName->set(std::to_string(player_id));
  record->playerId->set(player_id);
  record->genTime->set(today_midnight());
  record->viplv->set(0);
  record->headid->set(kStandByHead);
  record->frameid->set(kStandByFrame);
  cache_.put(player_id, record);
  return record;
}

// The callback may run at once or after a database read, so callers must capture by value whatever
// they need. If there is no record and no stand-by is wanted, it does not run at all.
void MediumGradeSys::withRecordOfToday(int32_t player_id, bool stand_by,
                                       std::function<void(const player_ptr&)> then) {
  cache_.with(player_id, [this, player_id, stand_by, then = std::move(then)](const player_ptr& found) {
    player_ptr record = found;
    if (!record && stand_by) record = createPlayer(player_id);
    if (record) then(record);
  });
}

// With 500 points and a best of 120, an award of 200 gives 700 points and a best of 200, updating
// both lists; an award of 120 gives 620 and leaves the best and its time alone, as only a larger
// award counts. Both checks for a missing player come before the first change, so a refused award
// leaves the record untouched.
void MediumGradeSys::addPoints(i_game_player* player, int amount) {
  const player_ptr record = getPlayer(player);
  if (!record) return;
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!logic) return;
  // The fields are read by position: kind, sub-kind and player id go in now, and the points follow
  // at the end because the record must hold the new total by then.
  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatKind);
  buffer.writeInt(kStatScoreItem);
  buffer.writeInt(static_cast<int32_t>(logic->get_player_id()));
  record->points->set(record->points->get() + amount);
  broadcastGradeRank(kPointsRank, *record, player);
  if (record->singleMax->get() < amount) setSingleMax(*record, amount, player);
  (void)cache_.store(record->playerId->get());
  buffer.writeInt(record->points->get());
  play::fire(play::statistics{buffer, this, nullptr, nullptr});
}

// Overwrites without comparing, so the caller must have checked that the value is larger. The time
// is set before the broadcast so that the list entry is made from a finished record.
void MediumGradeSys::setSingleMax(PointsRankPlayer& record, int32_t value, i_game_player* host) {
  record.singleMax->set(value);
  record.singleModifyTime->set(ToolHelper::get_instance()->getTime());
  broadcastGradeRank(kSingleMaxRank, record, host);
}

// The value replaces the total and is not added to it: 900 corrected with 400 leaves 400. The null
// host is what keeps the list update silent.
void MediumGradeSys::applyCheckPoints(int32_t player_id, int32_t value) {
  withRecordOfToday(player_id, true, [this, value](const player_ptr& record) {
    record->points->set(value);
    (void)cache_.store(record->playerId->get());
    broadcastGradeRank(kPointsRank, *record, nullptr);
  });
}

void MediumGradeSys::applyCheckSingleMax(int32_t player_id, int32_t value) {
  withRecordOfToday(player_id, true, [this, value](const player_ptr& record) {
    // Set directly rather than through setSingleMax, which would stamp the current time and move
    // the player behind others with an equal score.
    record->singleMax->set(value);
    (void)cache_.store(record->playerId->get());
    broadcastGradeRank(kSingleMaxRank, *record, nullptr);
  });
}

bool MediumGradeSys::storeAll() {
  cache_.store_all();
  return true;
}

// The robot's type does not use the numbering of the rank types: robot type 1 goes to the lucky
// list, which is rank type 2, and any other robot type to the points list, which is rank type 1.
// Passing kPointsRank here would therefore set the single best.
MediumGradeSys::player_ptr MediumGradeSys::addRankRobot(int type, int32_t robot_id, int32_t vip, int32_t head_id,
                                                        int32_t frame_id, const std::string& nickname,
                                                        int32_t value) {
  if (robot_id == 0) return {};
  player_ptr record = findPlayer(robot_id);
  if (record) {
    get_logger()->infoFmt("中级场 添加排行机器人失败 pid:%d", robot_id);
  } else {
    record = std::make_shared<PointsRankPlayer>();
  }
  get_logger()->infoFmt("中级场 添加排行机器人 pid:%d points:%d", robot_id, value);
  set_if_changed(*record->nickName, nickname);
  record->playerId->set(robot_id);
  record->genTime->set(today_midnight());
  // The arguments are wider than the fields, so the VIP level must fit a signed char and the head
  // and frame ids a short; larger values would be cut.
  record->viplv->set(static_cast<signed char>(vip));
  record->headid->set(static_cast<short>(head_id));
  record->frameid->set(static_cast<short>(frame_id));
  record->isRobot->set(true);
  (type == 1 ? record->singleMax : record->points)->set(value);
  cache_.put(robot_id, record);
  (void)cache_.store(robot_id);
  broadcastGradeRank(type == 1 ? kSingleMaxRank : kPointsRank, *record, nullptr);
  return record;
}

// ---- ranking ---------------------------------------------------------------------------

void MediumGradeSys::buildDailyRank(int type, int64_t day, bool settle, std::function<void(bool)> built) {
  // Settling overrides the day passed in, and this has to happen before the capture and the query
  // below, which both use the corrected value.
  if (settle) day = getDayZeroTime(-1);
  const int limit = type == kPointsRank ? pointsRanks->limits().max_rank : luckyRanks->limits().max_rank;
  // The answer keeps the day it was asked for, so a read begun just before midnight still builds
  // the old day's list.
  auto answer = [this, alive = alive_.watch(), type, day, settle, built = std::move(built)](
                    bool, std::vector<bson_doc> ranked) {
    // The system may be gone when the answer comes; this check must stay ahead of any use of a
    // member.
    if (alive.expired()) return;
    const bool found = type == kPointsRank ? pointsRanks->build(day, ranked, settle)
                                           : luckyRanks->build(day, ranked, settle);
    if (built) built(found);
  };
  read_sorted_later(*db_game::get_instance(), tbl_brinemorMiddlePlayer, day_query(day), ranked_order(type), limit,
                    std::move(answer));
}

// Turns the record into a list entry and hands it to one list, with an announcement attached only
// when there is a host player. Corrections, robots and merged records pass null and stay silent.
void MediumGradeSys::broadcastGradeRank(int type, const PointsRankPlayer& record, i_game_player* host) {
  const int64_t today = today_midnight();
  const bool listed_today = type == kPointsRank ? pointsRanks->has(today) : luckyRanks->has(today);
  PointsRankList::announce_fn announce;
  if (host) {
    // A list still to be read announces later: the host player is kept alive until then.
    boost::shared_ptr<i_game_player> held;
    if (const boost::shared_ptr<i_game_phandler> bound = host->get_phandler()) held = bound->get_player();
    // A host that cannot be held may be used only if today's list is already there. If the list
    // must still be read, its pointer could be dead by the time of the announcement, so the update
    // then goes ahead without one.
    if (held || listed_today) {
      announce = [host, held](const PointsRank& listed, int place) {
        grade::send_rank_notice(held ? held.get() : host, kRiseNoticeKey, listed.vip, listed.nickName,
                                {static_cast<int64_t>(listed.points), static_cast<int64_t>(place)});
      };
    }
  }
  PointsRank fresh = record.as_rank_entry(today);
  if (type == kPointsRank) {
    pointsRanks->update(fresh, today, std::move(announce));
  } else {
    luckyRanks->update(fresh, today, std::move(announce));
  }
}

const DailyRank& MediumGradeSys::getDailyRank(int type, int64_t day) {
  // One shared empty list, so that a reference can be returned even when the day has no list yet.
  static const DailyRank kNone;
  if (day == 0) day = today_midnight();
  // Any other type is folded into the lucky type so that equal requests share one key: types 2 and
  // 7 for the same day must not start two reads.
  if (type != kPointsRank) type = kSingleMaxRank;
  auto find = [this, type](int64_t key) { return type == kPointsRank ? pointsRanks->find(key) : luckyRanks->find(key); };
  if (const DailyRank* list = find(day)) return *list;
  // The insert succeeds only for the first request of this type and day; callers that come while
  // the read is under way get the empty list without starting another.
  if (building_.insert({type, day}).second) {
    auto answer = [this, alive = alive_.watch(), type, day](bool, std::vector<bson_doc> ranked) {
      if (alive.expired()) return;
      // Removed whether or not a list gets built, so that a later call can ask again if the day
      // still has none.
      building_.erase({type, day});
      // A list made meanwhile (a live update) stays.
      if (type == kPointsRank && !pointsRanks->has(day)) (void)pointsRanks->build(day, ranked, false);
      if (type != kPointsRank && !luckyRanks->has(day)) (void)luckyRanks->build(day, ranked, false);
    };
    const int limit = type == kPointsRank ? pointsRanks->limits().max_rank : luckyRanks->limits().max_rank;
    read_sorted_later(*db_game::get_instance(), tbl_brinemorMiddlePlayer, day_query(day), ranked_order(type), limit,
                      std::move(answer));
  }
  const DailyRank* list = find(day);
  return list ? *list : kNone;
}

// Both requests are made before the result is formed, so the two reads run side by side instead of
// the second waiting for the first.
bool MediumGradeSys::todaysListsRead() {
  const int64_t today = today_midnight();
  if (!pointsRanks->has(today)) (void)getDailyRank(kPointsRank, 0);
  if (!luckyRanks->has(today)) (void)getDailyRank(kSingleMaxRank, 0);
  return pointsRanks->has(today) && luckyRanks->has(today);
}

void MediumGradeSys::afterTodaysLists(std::function<void()> then) {
  // The condition may be tested repeatedly while waiting; this is cheap because building_ keeps a
  // pending list from being read twice.
  waits_.run_when([this] { return todaysListsRead(); }, std::move(then));
}

int MediumGradeSys::getPlayerDailyRank(int type, int32_t player_id) const {
  const int64_t today = today_midnight();
  return type == kPointsRank ? pointsRanks->place_of(today, player_id) : luckyRanks->place_of(today, player_id);
}

// Thresholds are brought into 32 bits by saturation rather than a plain cast, so a very large
// score cannot turn negative.
int32_t MediumGradeSys::getThreshold(int type, int index) const {
  return saturate_int32(type == kPointsRank ? pointsRanks->bands().get(index) : luckyRanks->bands().get(index));
}

// A result of 0 does not tell a player without a cached record from one who has not scored.
int64_t MediumGradeSys::getPlayerPoints(int32_t player_id) const {
  const player_ptr record = findPlayer(player_id);
  return record ? record->points->get() : 0;
}

int32_t MediumGradeSys::getPlayerSingleMax(int32_t player_id) const {
  const player_ptr record = findPlayer(player_id);
  return record ? record->singleMax->get() : 0;
}

// ---- event handlers --------------------------------------------------------------------

void MediumGradeSys::onPlayerEnterRoom(play::seat_asked& seat) {
  // getPlayer below caches a record as soon as the player sits down, so the stored document is
  // already being read before the first award.
  if (seat.flag != 0) return;  // another table of the same room
  i_game_player* host = seat.host_player;
  if (!host || host->is_robot()) return;
  const player_ptr record = getPlayer(host);
  if (!record) return;
  // A record already in the cache may carry an older name or VIP level, so both are refreshed from
  // the host here; for one just made this changes nothing.
  set_if_changed(*record->nickName, host->get_nickname());
  if (const fish_space::item_owner* logic = fish_space::item_owner_of(host)) {
    const auto vip = static_cast<signed char>(logic->get_vip_level());
    set_if_changed(*record->viplv, vip);
  }
}

void MediumGradeSys::onScoreItem(play::score_item_received& item) {
  if (item.category != kScoreItemCategory) return;
  // The count is saturated because addPoints takes an int. A missing host player needs no check
  // here, as getPlayer answers null with an empty record and the award ends there.
  addPoints(fish_space::item_owner_of(item.player).get_host_player(), saturate_int32(item.count));
}

}  // namespace fish_medium_grade
