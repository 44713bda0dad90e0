/*
 * Runs the daily ranking of one game room. Scores arrive through kills, corrections or rank
 * robots, change the cached player record, and are then both stored and pushed into today's rank
 * list. Database answers come later, so their callbacks must expect live changes made meanwhile:
 * adopt_loaded merges them and getDailyRank gives way to them. heartbeat drives the waiting reads,
 * the settlement and the two timers. The settlement builds yesterday's list, mails and stores its
 * places, and then wipes the cache, the player collection and the lists. init has to run before
 * the lists are used, because the one made in the constructor has no document source.
 */
#include "game_brinemor/systems/mythical_grade/mythical_grade_sys.h"

#include <algorithm>
#include <string>
#include <utility>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/systems/mythical_grade/mythical_room_rules.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_therionrankingcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_giftrewardcfg.h"

namespace fish_mythical_grade {

namespace {

constexpr const char* kRiseNoticeKey = "BCTherionRanK";
constexpr int kBandsAfterRank = 3;
constexpr int32_t kAwardReason = 128;
constexpr int32_t kRankRewardReason = 136;
constexpr int32_t kAwardGiftRow = 11;
// The award's units: either of the first two items gives 2, else the third 1.
constexpr int32_t kTwoUnitItems[] = {223, 116};
constexpr int32_t kOneUnitItem = 115;
// The answers of receivePointsAward.
constexpr int kDone = 1;
constexpr int kRefused = 2;
constexpr int kNothingLeft = 48;
constexpr int kBelowThreshold = 86;
// A correction's stand-by record for a player never seen today.
constexpr short kStandbyHead = 1300;
constexpr short kStandbyFrame = 1499;
// The statistics record of a points change: kind 47, sub-kind 8.
constexpr int32_t kStatKind = 47;
constexpr int32_t kStatPoints = 8;
constexpr int kStatBuffer = 64;

bson_date as_date(int64_t seconds) { return bson_date{seconds * 1000}; }
bson_doc day_query(int64_t day) { return bson_doc().add("genTime", as_date(day)); }

// Gives the rank list its documents for a day, sorted and cut to `limit`. The read's flag is
// dropped, so the list sees just the documents.
grade::ranked_source player_source() {
  return [](int64_t day, int limit, std::function<void(std::vector<bson_doc>)> done) {
    read_sorted_later(*db_game::get_instance(), tbl_brinemorMythicalPlayer, day_query(day), sort_mythical_total,
                      limit, [done = std::move(done)](bool, std::vector<bson_doc> found) { done(std::move(found)); });
  };
}

// Places 1 to 3 belong to no band. The numbers are each band's last place, so place 8 falls into
// the second band, 7 to 10.
grade::rank_bands mythical_bands() { return grade::rank_bands(kBandsAfterRank, {6, 10, 20, 30}); }

}  // namespace

// ---- the rank entry --------------------------------------------------------------------

// ---- life ------------------------------------------------------------------------------

MythicalGradeSys::MythicalGradeSys()
    : rankLists(std::make_unique<PointsRankList>(grade::rank_limits{}, mythical_bands())) {
  cache_.set_rules({
      .create = [] { return std::make_shared<PointsRankPlayer>(); },
      .read = [](int32_t id, const player_ptr& into,
                 std::function<void(bool, bool)> answer) {
        // The callback holds `into`, so the record lives until its read is answered. loadDay
        // reports only whether a document was loaded, hence the fixed true as the first flag.
        into->loadDay(today_midnight(), id, [into, answer = std::move(answer)](bool loaded) {
          // The document is already this day's, so later stores need just the changed fields.
          if (loaded) into->mark_written();
          answer(true, loaded);
        });
      },
      .adopt = [this](PointsRankPlayer& made, PointsRankPlayer& stored) { adopt_loaded(made, stored); },
      .store = [](PointsRankPlayer& record) { (void)record.store_game_object(false); },
      .period = &today_midnight,
  });
  // The settled documents also mark a day as done. They are stored after the mails, and the wipe
  // comes last because it removes the player documents from which the list was built.
  settlement_.set_steps({
      .name = "MythicalGradeSys",
      .kind = grade::period_kind::day,
      .settled_collection = tbl_brinemorMythicalRoomRank,
      .settled_query = &day_query,
      .build =
          [this](int64_t day, std::function<void(bool)> built) {
            buildDailyRank(day, true, [this, day, built = std::move(built)](bool found) {
              // Keeps an empty list from staying behind for a day that had no ranked record.
              if (!found) rankLists->drop(day);
              built(found);
            });
          },
      .store_places = [this](int64_t day) { storeSettledPlaces(day); },
      .rewarded = [this](int64_t day) { return rewardedPlaces(day); },
      .texts = {"TherionPacksTitle7", "Mail_From", "TherionPacksContent7", kRankRewardReason, kMythicalRoomId},
      .wipe = [this](int64_t) { resetDaily(); },
      .started_line = "神兽场开始结算",
      .empty_line = "神兽场无数据结算",
      .mailing_line = "神兽场开始发放奖励",
      .mailed_line = "神兽场发放奖励完成",
      .done_line = "神兽场结算完成",
  });
}

MythicalGradeSys::~MythicalGradeSys() = default;

void MythicalGradeSys::init() {
  (void)play::register_room_rules(kMythicalRoomId, std::make_shared<mythical_room_rules>());
  fillHandlerTables();
  (void)subscriptions_.add(play::subscribe<&MythicalGradeSys::onPlayerEnterRoom>(this));
  // The lambdas reach rankLists through `this` when an event comes, so they still find the current
  // list after loadConfig has replaced the object.
  grade::profile_events::steps profile =
      grade::cached_profile(cache_, &PointsRankPlayer::viplv, &PointsRankPlayer::headid, &PointsRankPlayer::frameid,
                            [this](int32_t id, short head, short frame) {
                              rankLists->set_looks(today_midnight(), id, head, frame);
                            });
  profile.robot_types = {kRankRobotType};
  profile.robot = [this](int32_t, const rank_robot_identity& robot, int32_t points) {
    (void)addRankRobot(robot.robot_id, robot.vip, robot.head, robot.frame, robot.nickname, points);
  };
  profile_.subscribe(std::move(profile));
  (void)subscriptions_.add(play::subscribe<&MythicalGradeSys::onFishDie>(this, play::fish_killed::add_drops));
  (void)subscriptions_.add(play::subscribe<&MythicalGradeSys::onBossRemoved>(this));
  loadConfig();
  // Lets go of the fields of an earlier binding; until bindRoom runs again goldPool() answers 0.
  goldPool_.reset();
  scoreTurnRate_.reset();
  counters_.reset();
  storeTimer = 0.0;
  rankTimer = 0.0;
}

// Makes a new rank list object, so lists held by the old one are gone and pointers from
// getDailyRank must not be kept across this call.
void MythicalGradeSys::loadConfig() {
  const auto& rows = Fish_TherionRankingCFG::instance()->getMapData();
  grade::rank_limits limits;
  // A place is kept in the uint8_t PointsRank::rank, so the list may not be longer than 255: a
  // table ending at rank 300 is cut to 255.
  limits.max_rank = std::min(xml_table::largestEndRank(rows, [](const auto&) { return true; }), 255);
  limits.notice_places = kNoticePlaces;
  if (const Fish_TherionRankingCFGData* first = Fish_TherionRankingCFG::instance()->getData(1)) {
    limits.rank_limit = first->mLimit;
  } else {
    get_logger()->error("Fish_TherionRankingCFG: no row 1; the mythical room's rank limit is 0");
  }
  rankLists = std::make_unique<PointsRankList>(limits, mythical_bands(), player_source());
  const Fish_BaseInfoData* threshold = Fish_BaseInfo::instance()->requireData("TherionIntegral");
  // Without the row the threshold is 0, which a total of 0 already meets.
  awardThreshold = threshold ? threshold->mValue : 0;
  loadKillConfig();
}

void MythicalGradeSys::heartbeat(double elapsed) {
  waits_.tick(elapsed);
  settlement_.tick(elapsed);
  storeTimer += elapsed;
  rankTimer += elapsed;
  // The timer restarts at 0 and the overshoot is not carried over: with ticks of 25 s the work
  // runs at 75 s, and next 75 s after that.
  if (storeTimer > kStorePeriod) {
    storeTimer = 0.0;
    storeAll();
    if (fish_space::db_log* log = log_db()) {
      fish_space::write_mythical_events(*log, counters_.events, counters_.event4Gold, counters_.escapeGold,
                                        counters_.normalTorpedoOutlay, counters_.silverTorpedoOutlay,
                                        counters_.giftLotteryCount);
    }
    // The write adds to the day's document, so counts left standing would be added again a minute
    // later. Without a log database they are dropped here.
    counters_.reset();
  }
  if (rankTimer > kRankRebuildPeriod) {
    rankTimer = 0.0;
    // Only asks for the documents; the list in use stays until they come.
    buildDailyRank(today_midnight(), false);
  }
}

void MythicalGradeSys::exit() { storeAll(); }

// ---- records ---------------------------------------------------------------------------

MythicalGradeSys::player_ptr MythicalGradeSys::getPlayer(i_game_player* player) {
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  // The maker runs when the cache holds no record for the id. The new record comes back with
  // scores of 0 while its stored document is still being read, so a caller that needs the final
  // values should go through afterTodaysReads.
  return cache_.get(id, [&] {
    auto record = std::make_shared<PointsRankPlayer>();
    grade::take_profile(*record, *player, *record->viplv);
    record->genTime->set(today_midnight());
    record->receivedPointsAwardCount->set(0);
    return record;
  });
}

void MythicalGradeSys::adopt_loaded(PointsRankPlayer& made, PointsRankPlayer& stored) {
  PointsRankPlayer* fresh = &made;
  // from_bson below overwrites the fields, so whatever was gathered during the read is copied out
  // first.
  const std::string nickname = fresh->nickName->get();
  const signed char vip = fresh->viplv->get();
  const short head = fresh->headid->get();
  const short frame = fresh->frameid->get();
  // Example: stored zhuQue 80 and baiHu 10, made meanwhile 30 and 40, caiShen 0 in both: the load
  // gives a total of 90, updatePoints then lifts baiHu to 40 and the total to 120.
  const int zhuQue = fresh->zhuQuePoints->get();
  const int baiHu = fresh->baiHuPoints->get();
  const int caiShen = fresh->caiShenPoints->get();
  const signed char claimed = fresh->receivedPointsAwardCount->get();
  const bool scored = fresh->totalPoints->get() != 0;
  // On a refused document the method leaves before mark_written, so the record's next store still
  // writes every field.
  if (!fresh->from_bson(stored.peek_bson(true))) return;
  fresh->mark_written();
  set_if_changed(*fresh->nickName, nickname);
  set_if_changed(*fresh->viplv, vip);
  // A head or frame of 0 counts as not given, and the stored one stays.
  if (head != 0 && fresh->headid->get() != head) fresh->headid->set(head);
  if (frame != 0 && fresh->frameid->get() != frame) fresh->frameid->set(frame);
  // The greater count wins, so an award claimed during the read cannot be claimed again through
  // the older stored count.
  if (claimed > fresh->receivedPointsAwardCount->get()) fresh->receivedPointsAwardCount->set(claimed);
  (void)fresh->updatePoints(zhuQue, baiHu, caiShen);
  // Without a score made meanwhile there is nothing new to rank; changed looks wait for the next
  // periodic store.
  if (!scored) return;
  // The scores made meanwhile on top of the stored ones: written whole.
  fresh->write_all_next();
  (void)cache_.store(fresh->playerId->get());
  broadcastGradeRank(*fresh, nullptr);
}

// The record is fetched first, so a player not yet cached gets one here and its read is started. A
// null player yields an empty record and ends at the check below.
void MythicalGradeSys::addPoints(i_game_player* player, int zhuQue, int baiHu, int caiShen) {
  const player_ptr record = getPlayer(player);
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!record || !logic) return;
  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatKind);
  buffer.writeInt(kStatPoints);
  buffer.writeInt(record->playerId->get());
  if (record->updatePoints(zhuQue, baiHu, caiShen)) {
    broadcastGradeRank(*record, player);
    (void)cache_.store(record->playerId->get());
  }
  // Written after the update, so the statistics carry the total that includes this kill.
  buffer.writeInt(record->totalPoints->get());
  play::fire(play::statistics{buffer, this, nullptr, nullptr});
}

// Only builds the record; the caller has to put it into the cache and give it its scores.
MythicalGradeSys::player_ptr MythicalGradeSys::standbyRecord(int32_t player_id) {
  auto record = std::make_shared<PointsRankPlayer>();
  record->nickName->set(std::to_string(player_id));
  record->playerId->set(player_id);
  record->genTime->set(today_midnight());
  record->viplv->set(0);
  record->receivedPointsAwardCount->set(0);
  record->headid->set(kStandbyHead);
  record->frameid->set(kStandbyFrame);
  return record;
}

// Can lower scores as well as raise them. The record must be in the cache already, because the
// store finds it by id.
void MythicalGradeSys::correct(const player_ptr& record, int zhuQue, int baiHu, int caiShen) {
  record->setPoints(zhuQue, baiHu, caiShen);
  (void)cache_.store(record->playerId->get());
  broadcastGradeRank(*record, nullptr);
}

void MythicalGradeSys::applyCheckPoints(int32_t player_id, int zhuQue, int baiHu, int caiShen) {
  // The callback may run after this method has returned, so the id and the scores are captured by
  // value. An empty `found` means that neither the cache nor the database had a record.
  cache_.with(player_id, [this, player_id, zhuQue, baiHu, caiShen](const player_ptr& found) {
    player_ptr record = found;
    if (!record) {
      record = standbyRecord(player_id);
      // Must come before correct, which stores through the cache.
      cache_.put(player_id, record);
    }
    correct(record, zhuQue, baiHu, caiShen);
  });
}

MythicalGradeSys::player_ptr MythicalGradeSys::addRankRobot(int32_t robot_id, int32_t vip, int32_t head_id,
                                                            int32_t frame_id, const std::string& nickname,
                                                            int32_t points) {
  if (robot_id == 0) return {};
  player_ptr record = findPlayer(robot_id);
  // An id already cached is logged and then overwritten in place, so holders of the pointer see
  // the new values.
  if (record) {
    get_logger()->infoFmt("圣兽场 添加排行机器人失败 id:%d", robot_id);
  } else {
    record = std::make_shared<PointsRankPlayer>();
  }
  get_logger()->infoFmt("圣兽场 添加排行机器人 pid:%d points:%d", robot_id, points);
  set_if_changed(*record->nickName, nickname);
  record->playerId->set(robot_id);
  record->genTime->set(today_midnight());
  record->viplv->set(static_cast<signed char>(vip));
  record->headid->set(static_cast<short>(head_id));
  record->frameid->set(static_cast<short>(frame_id));
  record->isRobot->set(true);
  record->zhuQuePoints->set(points);
  // Set directly, without put_total: on a new record the other two scores are 0, so `points` is
  // also their sum.
  record->totalPoints->set(points);
  // For a new robot the store below depends on this, since it looks the record up by id.
  cache_.put(robot_id, record);
  (void)cache_.store(robot_id);
  broadcastGradeRank(*record, nullptr);
  return record;
}

void MythicalGradeSys::storeAll() { cache_.store_all(); }

// ---- ranking ---------------------------------------------------------------------------

void MythicalGradeSys::buildDailyRank(int64_t day, bool settle, std::function<void(bool)> built) {
  // Replaced before the capture and the query below, so the documents asked for and the list built
  // from them belong to the same day.
  if (settle) day = yesterday_midnight();
  auto answer = [this, alive = alive_.watch(), day, settle, built = std::move(built)](
                    bool, std::vector<bson_doc> ranked) {
    // The answer can come after the system is gone. `this` may not be touched before this check,
    // and `built` is then not called either.
    if (alive.expired()) return;
    const bool found = rankLists->build(day, ranked, settle);
    if (built) built(found);
  };
  read_sorted_later(*db_game::get_instance(), tbl_brinemorMythicalPlayer, day_query(day), sort_mythical_total,
                    rankLists->limits().max_rank, std::move(answer));
}

void MythicalGradeSys::storeSettledPlaces(int64_t day) {
  const DailyRank* list = rankLists->find(day);
  if (!list) return;
  db_game* db = db_game::get_instance();
  for (const auto& entry : *list) {
    // One document per day and player.
    const bson_doc key = day_query(day).add("playerId", entry->playerId);
    if (!write_through(*db, db_worker::document_key(tbl_brinemorMythicalRoomRank, key),
                       db_worker::write{db_worker::write::kind::insert, tbl_brinemorMythicalRoomRank, key,
                                        settled_rank_doc(*entry, day), false, true})) {
      // A failed place is logged and the loop goes on, so it does not keep the places after it
      // from being stored.
      get_logger()->errorFmt("MythicalGradeSys::storeSettledPlaces : %s", db->get_last_error().c_str());
    }
  }
}

void MythicalGradeSys::broadcastGradeRank(const PointsRankPlayer& record, i_game_player* host) {
  // Taken once, so the entry's date and the list it goes into agree even when midnight passes
  // during the call.
  const int64_t today = today_midnight();
  PointsRankList::announce_fn announce;
  if (host) {
    // A list still to be read announces later: the host player is kept alive until then.
    boost::shared_ptr<i_game_player> held;
    if (const boost::shared_ptr<i_game_phandler> bound = host->get_phandler()) held = bound->get_player();
    // Without a shared pointer the raw host can be used only if the notice goes out during this
    // call, which needs today's list to be held already. Otherwise no notice is prepared.
    if (held || rankLists->has(today)) {
      announce = [host, held](const PointsRank& listed, int place) {
        grade::send_rank_notice(held ? held.get() : host, kRiseNoticeKey, listed.vip, listed.nickName,
                                {static_cast<int64_t>(listed.totalPoints), static_cast<int64_t>(place)});
      };
    }
  }
  PointsRank fresh = record.as_rank_entry();
  fresh.genTime = today;
  rankLists->update(fresh, today, std::move(announce));
}

const DailyRank* MythicalGradeSys::getDailyRank(int64_t day) {
  if (day == 0) day = today_midnight();
  // building_ lets one read per day be under way: a second call before the answer finds the day in
  // the set and asks for nothing.
  if (!rankLists->has(day) && building_.insert(day).second) {
    auto answer = [this, alive = alive_.watch(), day](bool, std::vector<bson_doc> ranked) {
      if (alive.expired()) return;
      // Erased before the build, so the day can be asked for again if its list is later dropped.
      building_.erase(day);
      // A list made meanwhile (a live update) stays.
      if (!rankLists->has(day)) (void)rankLists->build(day, ranked, false);
    };
    read_sorted_later(*db_game::get_instance(), tbl_brinemorMythicalPlayer, day_query(day), sort_mythical_total,
                      rankLists->limits().max_rank, std::move(answer));
  }
  // Looked up after the request, so a list built during the call is found at once. Callers must
  // take null as "empty or not here yet".
  const DailyRank* list = rankLists->find(day);
  return list && !list->empty() ? list : nullptr;
}

int32_t MythicalGradeSys::getPlayerDailyRank(int32_t player_id) const {
  return rankLists->place_of(today_midnight(), player_id);
}

// Checked repeatedly while a caller waits; the building_ set in getDailyRank keeps these checks
// from starting further reads.
bool MythicalGradeSys::todaysReadsAnswered(int32_t player_id) {
  return grade::list_and_record_read(
      *rankLists, today_midnight(), [this] { (void)getDailyRank(0); }, cache_, player_id);
}

void MythicalGradeSys::afterTodaysReads(int32_t player_id, std::function<void()> then) {
  waits_.run_when([this, player_id] { return todaysReadsAnswered(player_id); }, std::move(then));
}

int32_t MythicalGradeSys::getThreshold(int index) const { return static_cast<int32_t>(rankLists->bands().get(index)); }

const Fish_TherionRankingCFGData* MythicalGradeSys::getRankingCfg(int rank) const {
  for (const auto& [id, row] : Fish_TherionRankingCFG::instance()->getMapData()) {
    // Both ends count: a row from 4 to 6 holds places 4, 5 and 6.
    if (row.mStartRank <= rank && rank <= row.mEndRank) return &row;
  }
  return nullptr;
}

// ---- points award and settlement -------------------------------------------------------

int MythicalGradeSys::receivePointsAward(i_game_player* player, std::vector<mail_item>& items) {
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  // Looks in the cache only, so asking for the award does not create a record.
  const player_ptr record = player ? findPlayer(static_cast<int32_t>(player->get_player_id())) : player_ptr();
  if (!record || !logic) return kRefused;
  if (record->totalPoints->get() < awardThreshold) return kBelowThreshold;
  int held = 0;
  // The two-unit items are tested first and units do not add up: a player with all three items
  // holds 2, not 3.
  if (std::any_of(std::begin(kTwoUnitItems), std::end(kTwoUnitItems),
                  [logic](int32_t item) { return logic->get_item_count(item) > 0; })) {
    held = 2;
  } else if (logic->get_item_count(kOneUnitItem) > 0) {
    held = 1;
  }
  // Example: one unit claimed with the third item, then a two-unit item gained: 2 - 1 leaves 1 to
  // give. Asked again, 2 - 2 is 0 and nothing is left.
  const int units = held - record->receivedPointsAwardCount->get();
  if (units < 1) return kNothingLeft;
  const M_GiftRewardCFGData* gift = M_GiftRewardCFG::instance()->getData(kAwardGiftRow);
  if (!gift) {
    get_logger()->errorFmt("M_GiftRewardCFG: no row %d; the points award gives nothing", kAwardGiftRow);
    // Leaves before the claimed count changes, so the units can still be claimed once the row is
    // there.
    return kRefused;
  }
  // The two columns are paired by position; surplus values in the longer one are ignored.
  const size_t pairs = std::min(gift->mItemId.size(), gift->mItemCount.size());
  for (size_t i = 0; i < pairs; ++i) {
    // A gift of 5 pieces with 2 units left gives 10.
    const int32_t count = gift->mItemCount[i] * units;
    items.push_back(mail_item{gift->mItemId[i], count});
    (void)logic->add_item(gift->mItemId[i], count, kAwardReason, "");
  }
  // Takes the units held, not those just given: after 1 claimed and 1 given now it must read 2.
  // The change reaches the database with the record's next store.
  record->receivedPointsAwardCount->set(static_cast<signed char>(held));
  return kDone;
}

// True does not mean that the settlement is finished; its steps run on as their answers come in.
bool MythicalGradeSys::load() {
  settlement_.check();
  return true;
}

std::vector<grade::rewarded_place> MythicalGradeSys::rewardedPlaces(int64_t day) const {
  std::vector<grade::rewarded_place> places;
  const DailyRank* list = rankLists->find(day);
  if (!list) return places;
  for (const auto& entry : *list) {
    const Fish_TherionRankingCFGData* row = getRankingCfg(entry->rank);
    // A place outside the ranking table gets no reward, yet storeSettledPlaces still writes its
    // document.
    if (!row) continue;
    places.push_back(grade::rewarded_place{
        entry->playerId, entry->rank, row->mRewardList,
        {static_cast<int64_t>(entry->totalPoints), static_cast<int64_t>(entry->rank)}});
  }
  return places;
}

void MythicalGradeSys::resetDaily() {
  // Comes before the removal: a record left in the cache would be written back by the next
  // storeAll.
  cache_.clear();
  db_game* db = db_game::get_instance();
  // An empty selector matches the whole collection, whatever day a document belongs to.
  const bson_doc every;
  if (!write_through(*db, db_worker::document_key(tbl_brinemorMythicalPlayer, every),
                     db_worker::write{db_worker::write::kind::remove, tbl_brinemorMythicalPlayer, every, {}, false,
                                      false})) {
    get_logger()->errorFmt("MythicalGradeSys::resetDaily : %s", db->get_last_error().c_str());
  }
  // Done even if the removal failed, so the lists do not keep entries of players whose records
  // were dropped from the cache.
  rankLists->reset();
}

// ---- event handlers --------------------------------------------------------------------

void MythicalGradeSys::onPlayerEnterRoom(play::seat_asked& seat) {
  if (seat.flag != 0) return;  // another table of the same room
  i_game_player* host = seat.host_player;
  const fish_space::item_owner* logic = fish_space::item_owner_of(host);
  // Robots at the table get no record here; rank robots come in through addRankRobot.
  if (!logic || logic->get_room_id() != kMythicalRoomId || host->is_robot()) return;
  // Also starts the read of the stored record on entering, ahead of the player's first kill.
  const player_ptr record = getPlayer(host);
  if (!record) return;
  // The record may be cached from an earlier visit, so the name and VIP level are brought up to
  // date; equal values leave no mark for the store.
  set_if_changed(*record->nickName, host->get_nickname());
  const auto vip = static_cast<signed char>(logic->get_vip_level());
  set_if_changed(*record->viplv, vip);
}

}  // namespace fish_mythical_grade
