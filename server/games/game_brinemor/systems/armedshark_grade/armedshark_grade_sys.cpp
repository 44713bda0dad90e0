/*
 * Runs the daily points ranking of one room from two stores, the cached player records and the
 * rank lists, both fed from the same collection. Events create or refresh records,
 * broadcastGradeRank carries a changed record into today's list, and heartbeat stores the records
 * and has the list built again from the stored documents. Reads are answered through callbacks, so
 * a list or record may be in use before its stored data has come. The settlement is handed the
 * steps that close a day: build, store the places, reward and wipe. init has to come before load,
 * because loadConfig replaces the list object and sets how many places are read.
 */
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"

#include <utility>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/armedshark_grade/shark_room_rules.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_giantsharkcardreward.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_armedshark_grade {

namespace {

constexpr const char* kRiseNoticeKey = "BCSharkGradeRank";
constexpr const char* kJackpotInitKey = "SharkJackPotInitValue";
constexpr int kNoticePlaces = 10;
// The first band opens one place after this, so the bounds 6, 10 and 20 give places 4-6, 7-10 and
// 11-20.
constexpr int kBandsAfterRank = 3;

// Days are held in seconds and stored as dates in milliseconds. day_query matches the date
// exactly, so a day must be the same local midnight the records were given; one second off finds
// nothing.
bson_date as_date(int64_t seconds) { return bson_date{seconds * 1000}; }
bson_doc day_query(int64_t day) { return bson_doc().add("genTime", as_date(day)); }
// Rank order of the ranked documents: more points first, equal points by the earlier rise.
bson_doc ranked_order() { return bson_doc().add("dailyTotalPoints", -1).add("pointModifyTime", 1); }

}  // namespace

ArmedSharkGradeSys::ArmedSharkGradeSys() : jackpot(Tfield<long long>::create()) {
  if (jackpot) (void)jackpot->init(e_field_int64, "jackpot", nullptr);
  // A stand-by list without a source, so that rankLists is not null before loadConfig replaces it
  // with the configured one.
  rankLists = std::make_unique<PointsRankList>(grade::rank_limits{}, grade::rank_bands(kBandsAfterRank, {6, 10, 20}));
  cache_.set_rules({
      .create = [] { return std::make_shared<ArmedSharkPlayer>(); },
      .read = [](int32_t id, const player_ptr& into,
                 std::function<void(bool, bool)> answer) {
        // The first flag is fixed to true because loadByPlayerId has already folded a failed read
        // into loaded = false.
        into->loadByPlayerId(id, [answer = std::move(answer)](bool loaded) { answer(true, loaded); });
      },
      .adopt = [](ArmedSharkPlayer& made, ArmedSharkPlayer& stored) { adopt_loaded(made, stored); },
      .store = [](ArmedSharkPlayer& record) { (void)record.store_game_object(false); },
  });
  // The steps share state: build leaves the day's list in rankLists, and store_places and rewarded
  // look it up there. wipe empties the lists, so it must not run before those two.
  settlement_.set_steps({
      .name = "ArmedSharkGradeSys",
      .kind = grade::period_kind::day,
      .settled_collection = tbl_brinemorArmedSharkRoomRank,
      .settled_query = &day_query,
      .build = [this](int64_t day, std::function<void(bool)> built) { buildDailyRank(day, true, std::move(built)); },
      .store_places =
          [this](int64_t day) {
            if (const DailyRank* list = rankLists->find(day)) {
              for (const auto& entry : *list) {
                // Places past the last rewarded rank get no settled document. Robots do get one
                // here, although rewardedPlaces leaves them out.
                if (entry->rank <= maxRank) insertRankRecord(*entry, day);
              }
            }
          },
      .rewarded = [this](int64_t day) { return rewardedPlaces(day); },
      .texts = {"SendGiftPacksTitle5", "Mail_From", "SendGiftPacksContent5", kRankRewardReason, kSharkRoomId},
      .wipe = [this](int64_t) { resetDailyData(); },
      .started_line = "巨鲨场开始结算",
      .empty_line = "巨鲨场无数据结算",
      .mailing_line = "巨鲨场开始发放奖励",
      .mailed_line = "巨鲨场发放奖励完成",
      .done_line = "巨鲨场结算完成",
  });
}

ArmedSharkGradeSys::~ArmedSharkGradeSys() = default;

void ArmedSharkGradeSys::init() {
  subscribeEvents();
  (void)play::register_room_rules(kSharkRoomId, std::make_shared<shark_room_rules>());
  loadConfig();
  room = nullptr;
  storeTimer = 0.0;
  rankTimer = 0.0;
  cardRankBits = {1, 2, 4, 8, 16};
}

void ArmedSharkGradeSys::subscribeEvents() {
  (void)subscriptions_.add(play::subscribe<&ArmedSharkGradeSys::onPlayerEnterRoom>(this));
  grade::profile_events::steps profile =
      grade::cached_profile(cache_, &ArmedSharkPlayer::vip, &ArmedSharkPlayer::headid, &ArmedSharkPlayer::frameid,
                            [this](int32_t id, short head, short frame) {
                              // The list holds copies of the records, so a new head or frame must
                              // be set there as well as in the cached record.
                              rankLists->set_looks(today_midnight(), id, head, frame);
                            });
  profile.robot_types = {kRankRobotType};
  profile.robot = [this](int32_t, const rank_robot_identity& robot, int32_t points) {
    (void)addRankRobot(robot.robot_id, robot.vip, robot.head, robot.frame, robot.nickname, points);
  };
  profile_.subscribe(std::move(profile));
  (void)subscriptions_.add(play::subscribe<&ArmedSharkGradeSys::onFishDie>(this, play::fish_killed::add_drops));
  (void)subscriptions_.add(play::subscribe<&ArmedSharkGradeSys::on_energy_drop>(this));
}

void ArmedSharkGradeSys::loadConfig() {
  // Index 0, 1 and 2 stand for the same key in keyDropValues, keyItemIds, keyCounts, outlays and
  // the lottery tables, where it is KeyType - 1. Keep the order the same in all of them.
  keyDropValues = {base_info_value("CopperKeyDropValue"), base_info_value("SilverKeyDropValue"), base_info_value("GoldKeyDropValue")};
  returnRate = base_info_value("ReturnRate");
  jackpotPump = base_info_value("SharkJackPotPump");
  keyItemIds = {151, 152, 153};

  auto& ranking = Fish_GiantSharkRanking::instance()->getMapData();
  // The predicate takes every row, so this is the largest EndRank of the whole table. maxRank is
  // one byte, so the table's ranks must stay within 255.
  maxRank = static_cast<uint8_t>(xml_table::largestEndRank(ranking, [](const auto&) { return true; }));
  thresholdRanks = {6, 10, 20};
  const Fish_GiantSharkRankingData* first = Fish_GiantSharkRanking::instance()->requireData(1);
  rankLimit = first ? first->mLimit : 0;

  // Emptied first, so that another loadConfig does not append the same rows a second time and
  // double their weights.
  for (auto& weights : lotteryWeights) weights.clear();
  for (auto& ids : lotteryRowIds) ids.clear();
  for (const auto& [id, row] : Fish_GiantSharkCardReward::instance()->getMapData()) {
    // KeyType - 1 is used as an array index below, so a value outside 1 to 3 must not get past
    // this check. The row is logged and left out, the others still load.
    if (row.mKeyType < 1 || row.mKeyType > static_cast<int>(kKeyKinds)) {
      get_logger()->errorFmt("Fish_GiantSharkCardReward %d: KeyType %d is not 1 to 3", id, row.mKeyType);
      continue;
    }
    // Weight and row id are pushed together, so position i in one vector belongs to position i in
    // the other. Adding to only one of them would make a draw pick the wrong row.
    lotteryWeights[static_cast<std::size_t>(row.mKeyType - 1)].push_back(row.mWeight);
    lotteryRowIds[static_cast<std::size_t>(row.mKeyType - 1)].push_back(row.mID);
  }

  bombCountBonus.clear();
  contributionBonus.clear();
  for (const auto& [id, row] : Fish_RankPointParam::instance()->getMapData()) {
    if (row.mRoomID != kSharkRoomId) continue;
    // Type 1 goes to the bomb-count bonus and any other type to the contribution bonus.
    bonus_rows& rows = row.mType == 1 ? bombCountBonus : contributionBonus;
    // A row with RankType 1 and Thresholds 500 lands in rows[0][500]. The inner map keeps the
    // thresholds in ascending order, and a second row with the same pair replaces the first.
    rows[row.mRankType - 1][row.mThresholds] = row;
  }

  grade::ranked_source source = [](int64_t day, int limit, std::function<void(std::vector<bson_doc>)> done) {
    read_sorted_later(*db_game::get_instance(), tbl_brinemorArmedSharkPlayer, day_query(day), ranked_order(), limit,
                      [done = std::move(done)](bool, std::vector<bson_doc> found) { done(std::move(found)); });
  };
  // Lists built so far go with the old object. Answers still on their way from buildDailyRank and
  // getDailyRank look up rankLists when they arrive, so they fill the new one.
  rankLists = std::make_unique<PointsRankList>(grade::rank_limits{maxRank, rankLimit, kNoticePlaces},
                                               grade::rank_bands(kBandsAfterRank, {6, 10, 20}), std::move(source));
}

bool ArmedSharkGradeSys::load() {
  (void)getDailyRank(0);
  settlement_.check();
  return true;
}

void ArmedSharkGradeSys::heartbeat(double elapsed) {
  settlement_.tick(elapsed);
  waits_.tick(elapsed);
  storeTimer += elapsed;
  rankTimer += elapsed;
  if (storeTimer > kStorePeriod) {
    // Set to zero, not lowered by the period: after a pause of 185 s there is one store, not
    // three.
    storeTimer = 0.0;
    (void)storeAll();
    if (fish_space::db_log* log = log_db()) {
      fish_space::write_shark_room_lottery(*log, outlays[0], outlays[1], outlays[2], keyCounts[0], keyCounts[1],
                                           keyCounts[2]);
    }
    // Cleared even when there was no log database, so each record covers only its own period and
    // no amount is counted twice.
    outlays = {};
    keyCounts = {};
  }
  if (rankTimer > kRankRebuildPeriod) {
    rankTimer = 0.0;
    // The read sees stored documents only; points that are still just in the cache are not part of
    // what it returns.
    buildDailyRank(today_midnight(), false);
  }
}

void ArmedSharkGradeSys::on_new_day() {
  (void)load();
  jackpot->set(base_info_value(kJackpotInitKey), true);
}

void ArmedSharkGradeSys::exit() { (void)storeAll(); }

// ---- player cache ----------------------------------------------------------------------

ArmedSharkGradeSys::player_ptr ArmedSharkGradeSys::getPlayer(i_game_player* player) {
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  // The stored document, read meanwhile, replaces the new record unless it scored more.
  return cache_.get(id, [&] {
    // Runs only when the id is not cached yet; a cached record is returned without being refreshed
    // from the player here.
    auto record = std::make_shared<ArmedSharkPlayer>();
    grade::take_profile(*record, *player, *record->vip);
    // day_query selects by this value, so a record without today's midnight would be missing from
    // the ranking read.
    record->genTime->set(today_midnight());
    record->isRobot->set(false);
    return record;
  });
}

bool ArmedSharkGradeSys::todaysReadsAnswered(int32_t player_id) {
  // The request is passed as a callback and may be repeated on each check; building_ keeps
  // getDailyRank from starting a second read while one is open.
  return grade::list_and_record_read(
      *rankLists, today_midnight(), [this] { (void)getDailyRank(0); }, cache_, player_id);
}

void ArmedSharkGradeSys::afterTodaysReads(int32_t player_id, std::function<void()> then) {
  // The id is captured, not the record, so each check looks at whatever the cache holds at that
  // moment.
  waits_.run_when([this, player_id] { return todaysReadsAnswered(player_id); }, std::move(then));
}

void ArmedSharkGradeSys::adopt_loaded(ArmedSharkPlayer& fresh, ArmedSharkPlayer& stored) {
  // Only a strictly higher score keeps the new record: 500 against a stored 300 stays, while 0
  // against 300, or equal totals, take the stored document. The two totals are not added up.
  if (fresh.dailyTotalPoints->get() > stored.dailyTotalPoints->get()) return;
  // Copied out before from_bson overwrites them, because the name and VIP level just taken from
  // the player are newer than the stored ones.
  const std::string nickname = fresh.nickName->get();
  const signed char vip = fresh.vip->get();
  if (!fresh.from_bson(stored.peek_bson(true))) return;
  // Set only when the value differs, so an unchanged name or level is not marked for another
  // write.
  set_if_changed(*fresh.nickName, nickname);
  set_if_changed(*fresh.vip, vip);
}

bool ArmedSharkGradeSys::storeAll() {
  cache_.store_all();
  return true;
}

ArmedSharkGradeSys::player_ptr ArmedSharkGradeSys::addRankRobot(int32_t robot_id, int32_t vip, int32_t head_id,
                                                                int32_t frame_id, const std::string& nickname,
                                                                int32_t points) {
  if (robot_id == 0) return {};
  // An id that is already cached keeps its points, so the same robot arriving twice does not start
  // over.
  if (findPlayer(robot_id)) {
    get_logger()->infoFmt("巨鲨场 添加排行机器人失败 pid:%d", robot_id);
    return {};
  }
  get_logger()->infoFmt("巨鲨场 添加排行机器人 pid:%d points:%d", robot_id, points);
  auto record = std::make_shared<ArmedSharkPlayer>();
  record->nickName->set(nickname);
  record->playerId->set(robot_id);
  record->genTime->set(today_midnight());
  record->vip->set(static_cast<signed char>(vip));
  record->headid->set(static_cast<short>(head_id));
  record->frameid->set(static_cast<short>(frame_id));
  record->isRobot->set(true);
  // Both fields get the points, so that the total still equals base + extra + top bomb while the
  // other two are 0.
  record->dailyBasePoints->set(points);
  record->dailyTotalPoints->set(points);
  // Put in the cache and stored at once, because a rebuild reads the documents and could otherwise
  // come before the next periodic store and miss the robot.
  cache_.put(robot_id, record);
  (void)cache_.store(robot_id);
  broadcastGradeRank(*record, nullptr, 0);
  return record;
}

// ---- ranking ---------------------------------------------------------------------------

void ArmedSharkGradeSys::buildDailyRank(int64_t day, bool settle, std::function<void(bool)> built) {
  auto answer = [this, alive = alive_.watch(), day, settle, built = std::move(built)](
                    bool, std::vector<bson_doc> ranked) {
    // The system may be gone when the answer comes; then nothing is touched and built does not
    // run.
    if (alive.expired()) return;
    const bool found = rankLists->build(day, ranked, settle);
    if (built) built(found);
  };
  // Only maxRank documents are asked for, so players below the last rewarded place are not in a
  // list built here.
  read_sorted_later(*db_game::get_instance(), tbl_brinemorArmedSharkPlayer, day_query(day), ranked_order(), maxRank,
                    std::move(answer));
}

void ArmedSharkGradeSys::broadcastGradeRank(const ArmedSharkPlayer& record, i_game_player* host, int32_t /*change*/) {
  const int64_t today = today_midnight();
  PointsRankList::announce_fn announce;
  if (host) {
    // A list still to be read announces later: the host player is kept alive until then.
    boost::shared_ptr<i_game_player> held;
    // The shared pointer is what keeps the player alive for a late announcement; the raw host
    // pointer cannot do that.
    if (const boost::shared_ptr<i_game_phandler> bound = host->get_phandler()) held = bound->get_player();
    // Without a shared pointer the notice is set up only when today's list is already there, since
    // a later one could run after the raw host pointer has died. The list itself is updated in
    // either case.
    if (held || rankLists->has(today)) {
      announce = [host, held](const PointsRank& listed, int place) {
        grade::send_rank_notice(held ? held.get() : host, kRiseNoticeKey, listed.vip, listed.nickName,
                                {static_cast<int64_t>(listed.dailyTotalPoints), static_cast<int64_t>(place)});
      };
    }
  }
  PointsRank fresh = record.as_rank_entry();
  // The entry is dated today whatever the record says, so a record made before midnight still
  // enters today's list under the right day.
  fresh.genTime = today;
  rankLists->update(fresh, today, std::move(announce));
}

const DailyRank& ArmedSharkGradeSys::getDailyRank(int64_t day) {
  // The function returns a reference, so the answer for a missing list has to outlive the call. A
  // caller should ask again rather than keep the reference, because an empty one does not fill up
  // when the read is answered.
  static const DailyRank kNone;
  if (day == 0) day = today_midnight();
  if (const DailyRank* list = rankLists->find(day)) return *list;
  // The insert succeeds only for a day with no open request, so repeated calls start one read and
  // not one each.
  if (building_.insert(day).second) {
    auto answer = [this, alive = alive_.watch(), day](bool, std::vector<bson_doc> ranked) {
      if (alive.expired()) return;
      // Removed even when the read brought nothing, so a later call can ask again if there is
      // still no list.
      building_.erase(day);
      // A list made meanwhile (a live update) stays.
      if (!rankLists->has(day)) (void)rankLists->build(day, ranked, false);
    };
    read_sorted_later(*db_game::get_instance(), tbl_brinemorArmedSharkPlayer, day_query(day), ranked_order(), maxRank,
                      std::move(answer));
  }
  // Looked up a second time in case the read was answered within the call itself.
  const DailyRank* list = rankLists->find(day);
  return list ? *list : kNone;
}

int32_t ArmedSharkGradeSys::getPlayerDailyRank(int32_t player_id) const {
  return rankLists->place_of(today_midnight(), player_id);
}

int32_t ArmedSharkGradeSys::getThreshold(int index) const {
  return static_cast<int32_t>(rankLists->bands().get(index));
}

const Fish_GiantSharkRankingData* ArmedSharkGradeSys::findRankingReward(int rank) const {
  for (const auto& [id, row] : Fish_GiantSharkRanking::instance()->getMapData()) {
    // Both ends count: a row from 4 to 6 serves the places 4, 5 and 6.
    if (row.mStartRank <= rank && rank <= row.mEndRank) return &row;
  }
  return nullptr;
}

void ArmedSharkGradeSys::insertRankRecord(const PointsRank& entry, int64_t day) {
  const bson_doc key = bson_doc().add("genTime", as_date(day)).add("playerId", entry.playerId);
  db_game* db = db_game::get_instance();
  if (!write_through(*db, db_worker::document_key(tbl_brinemorArmedSharkRoomRank, key),
                     db_worker::write{db_worker::write::kind::insert, tbl_brinemorArmedSharkRoomRank, key,
                                      settled_rank_doc(entry, day), false, true})) {
    // A failed write is logged and costs only this place; the settlement's loop goes on with the
    // next entry.
    get_logger()->errorFmt("ArmedSharkGradeSys::insertRankRecord : %s", db->get_last_error().c_str());
  }
}

std::vector<grade::rewarded_place> ArmedSharkGradeSys::rewardedPlaces(int64_t day) const {
  std::vector<grade::rewarded_place> places;
  const DailyRank* list = rankLists->find(day);
  if (!list) return places;
  for (const auto& entry : *list) {
    // Robots are skipped but keep their places: with a robot first, the player listed second gets
    // the reward for place 2, not for place 1.
    if (entry->isRobot) continue;
    const Fish_GiantSharkRankingData* row = findRankingReward(entry->rank);
    if (!row) continue;
    places.push_back(grade::rewarded_place{
        entry->playerId, entry->rank, row->mRewardList,
        {static_cast<int64_t>(entry->dailyTotalPoints), static_cast<int64_t>(entry->rank)}});
  }
  return places;
}

void ArmedSharkGradeSys::resetDailyData() {
  // The cached records go before the documents do; a record left here could be written back by the
  // next storeAll and bring old points into the new day.
  cache_.clear();
  cardHistory.clear();
  lotteryHistory.clear();
  db_game* db = db_game::get_instance();
  // An empty query matches every document, so the whole collection is removed, whatever day the
  // records belong to.
  const bson_doc every;
  if (!write_through(*db, db_worker::document_key(tbl_brinemorArmedSharkPlayer, every),
                     db_worker::write{db_worker::write::kind::remove, tbl_brinemorArmedSharkPlayer, every, {}, false,
                                      false})) {
    get_logger()->errorFmt("ArmedSharkGradeSys::resetDailyData : %s", db->get_last_error().c_str());
  }
  // Done even when the removal failed. The next getDailyRank finds no list and reads the
  // collection again.
  rankLists->reset();
}

// ---- histories -------------------------------------------------------------------------

void ArmedSharkGradeSys::addCardHistory(SharkCardHistoryItem item) {
  cardHistory.push_back(std::move(item));
  if (cardHistory.size() > kCardHistoryLength) cardHistory.pop_front();
}

void ArmedSharkGradeSys::addLotteryHistory(SharkLotteryHistoryItem item) {
  lotteryHistory.push_back(std::move(item));
  if (lotteryHistory.size() > kLotteryHistoryLength) lotteryHistory.pop_front();
}

// ---- event handlers --------------------------------------------------------------------

void ArmedSharkGradeSys::onPlayerEnterRoom(play::seat_asked& seat) {
  if (seat.flag != 0) return;  // another table of the same room
  i_game_player* host = seat.host_player;
  const fish_space::item_owner* logic = fish_space::item_owner_of(host);
  if (!logic || logic->get_room_id() != kSharkRoomId || host->is_robot()) return;
  // Getting the record on entry starts the read of the stored document early, so that it is
  // usually there before the first points are scored.
  const player_ptr record = getPlayer(host);
  if (!record) return;
  // A cached record may date from an earlier visit, so the name and VIP level are brought up to
  // date here.
  set_if_changed(*record->nickName, host->get_nickname());
  const auto vip = static_cast<signed char>(logic->get_vip_level());
  set_if_changed(*record->vip, vip);
}

void ArmedSharkGradeSys::on_energy_drop(play::shark_energy_dropped& drop) {
  // Without a log database the player's outlay is not reset either, since the writer does that; it
  // keeps growing until a drop can be logged.
  if (fish_space::db_log* log = log_db()) {
    fish_space::write_shark_room_energy_drop(*log, &drop.player, drop.energy_drop, drop.kill_count);
  }
}

}  // namespace fish_armedshark_grade
