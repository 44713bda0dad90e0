/*
 * Runs the high-grade room: it caches players' daily and weekly score records, keeps the two rank
 * lists, books the room's income and feeds its jackpot. Events reach the handlers, which change a
 * cached record; the record is stored and then copied into its list. Database reads are answered
 * later, so a record made meanwhile is merged with its document by the adopt methods. The
 * heartbeat drives the settlements, the periodic stores and the rebuilding of the lists. init must
 * load the configuration before the first lists are built.
 */
#include "game_brinemor/systems/high_grade/high_grade_sys.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/rank_robot_names.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_seniordrawcfg.h"
#include "game_brinemor/tables/fish_seniorrankingcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_high_grade {

namespace {

// Kinds whose every attempt feeds the senior jackpot, and whose income the room books.
constexpr int32_t kKind703 = 703;
constexpr int32_t kSecondKinds[] = {27, 28};
// The kill task of the room's special boss.
constexpr int32_t kTaskSpecialBoss = 24;
// The text key handed to send_rank_notice when a daily entry rises.
constexpr const char* kRiseNoticeKey = "BCAdvancedGradeRank";
// Goes into the limits of both lists, though weekly updates pass no announcement.
constexpr int kNoticePlaces = 10;
constexpr int kDailyType = 1;
constexpr int kWeeklyType = 2;
// The statistics record of a score item: kind 47, sub-kind 8.
constexpr int32_t kStatKind = 47;
constexpr int32_t kStatScoreItem = 8;
constexpr int kStatBuffer = 64;
// A rank robot's delayed kill entries: how many, their multiple and gold per multiple.
constexpr int kRobotEntriesMin = 1;
constexpr int kRobotEntriesMax = 5;
constexpr int kRobotMultMin = 900;
constexpr int kRobotMultMax = 1200;
constexpr int64_t kRobotGoldPerMult = 10000;

// Kinds 27 and 28 feed the jackpot like kind 703, but on_fish_destroyed books their income in a
// separate counter.
bool second_kind(int32_t kind) {
  for (int32_t k : kSecondKinds) {
    if (k == kind) return true;
  }
  return false;
}

// Room 3: its special boss announces its group's countdown when it leaves and counts for
// the room's own kill task; its shots count for no ordinary fired-gold task.
class high_room_rules : public play::room_rules {
 public:
  void bind_room(play::room_binding& room) const override {
    // The system may be absent, so the pointer is tested; the room then keeps the binding it came
    // with.
    if (HighGradeSys* sys = GlobalSysMgr::get_instance()->peek_sys<HighGradeSys>()) sys->bindRoomJackpot(room);
  }
  int64_t jackpot(int32_t) const override {
    const HighGradeSys* sys = GlobalSysMgr::get_instance()->peek_sys<HighGradeSys>();
    // With no system the room shows a jackpot of 0.
    return sys ? sys->getJackpot() : 0;
  }
  bool announces_boss_countdown() const override { return true; }
  bool counts_gold_fired_task() const override { return false; }
  void add_kill_quests(fish_space::item_owner& player, const Fish_FishCFGData& fish,
                       const Fish_RoomCFGData& room) const override {
    if (fish.mID == room.mSpecialBoss) player.add_task_progress(kTaskSpecialBoss, 1, 0, 0);
  }
  // A companion's kill pays a multiple drawn from Fish_SeniorDrawCFG: its weighted mean,
  // rounded up.
  int32_t drawn_score(int32_t kind) const override {
    // Summed in 64 bits, as multiple times weight could pass the 32-bit range over many rows.
    int64_t weighted = 0;
    int64_t weights = 0;
    for (const auto& [id, row] : Fish_SeniorDrawCFG::instance()->getMapData()) {
      // Rows without a positive weight are left out of both sums, so they don't pull the mean
      // down.
      if (row.mFishId != kind || row.mLotteryProbability <= 0) continue;
      weighted += static_cast<int64_t>(row.mmult) * row.mLotteryProbability;
      weights += row.mLotteryProbability;
    }
    // Adding weights - 1 before dividing rounds up: multiples 100 and 101 with weight 1 each give
    // (201 + 1) / 2 = 101. A kind without usable rows gives 0 and avoids dividing by zero.
    return weights > 0 ? static_cast<int32_t>((weighted + weights - 1) / weights) : 0;
  }
};

int this_week() { return static_cast<int>(ToolHelper::get_instance()->getWeekIndex()); }
// genTime is stored as a date in milliseconds, so the day's seconds are multiplied by 1000. The
// value must equal the stored midnight exactly, because the query is no range.
bson_doc day_query(int64_t day) { return bson_doc().add("genTime", bson_date{day * 1000}); }
bson_doc week_query(int64_t week) { return bson_doc().add("week", static_cast<int32_t>(week)); }
// Rank order of the ranked documents: higher rank score first, equal ones by the earlier change.
bson_doc ranked_order() { return bson_doc().add("rankScore", -1).add("modifyTime", 1); }

// The rank list of one Type of Fish_SeniorRankingCFG, read from `collection` by `query`.
std::unique_ptr<PointsRankList> make_list(int type, const std::string& collection, bson_doc (*query)(int64_t)) {
  const auto& rows = Fish_SeniorRankingCFG::instance()->getMapData();
  grade::rank_limits limits;
  // The deepest rank with a reward row sets the depth of the list: rows 1 to 3 and 4 to 50 give
  // 50.
  limits.max_rank = xml_table::largestEndRank(rows, [type](const auto& row) { return row.mType == type; });
  limits.notice_places = kNoticePlaces;
  const Fish_SeniorRankingCFGData* first = nullptr;
  for (const auto& [id, row] : rows) {  // hash order: the lowest ID is the first row
    if (row.mType == type && (!first || row.mID < first->mID)) first = &row;
  }
  // Without a row of this type the limit keeps its default and the list is still made, so callers
  // need no null test.
  if (first) {
    limits.rank_limit = first->mLimit;
  } else {
    get_logger()->errorFmt("Fish_SeniorRankingCFG: no row of Type %d; its rank limit is 0", type);
  }
  // A list holds up to twice its rewarded places.
  grade::ranked_source source = [&collection, query](int64_t key, int limit,
                                                     std::function<void(std::vector<bson_doc>)> done) {
    // The extra depth leaves entries to move up: with 50 rewarded places up to 100 documents are
    // read.
    read_sorted_later(*db_game::get_instance(), collection, query(key), ranked_order(), 2 * limit,
                      [done = std::move(done)](bool, std::vector<bson_doc> found) { done(std::move(found)); });
  };
  return std::make_unique<PointsRankList>(limits, grade::rank_bands{}, std::move(source));
}

}  // namespace

// ---- the rank entry --------------------------------------------------------------------

// ---- life ------------------------------------------------------------------------------

HighGradeSys::HighGradeSys()
    : dailyRanks(std::make_unique<PointsRankList>(grade::rank_limits{}, grade::rank_bands{})),
      weeklyRanks(std::make_unique<PointsRankList>(grade::rank_limits{}, grade::rank_bands{})),
      jackpot(Tfield<long long>::create()) {
  // The lists made above have empty limits and merely keep the pointers valid until loadConfig
  // replaces them.
  if (jackpot) (void)jackpot->init(e_field_int64, "jackpot", nullptr);
  // The cache works through these rules: it makes a record, reads the stored document into another
  // one, and lets adopt_daily merge the two. The period tells it which day a record belongs to.
  dailyPlayers_.set_rules({
      .create = [] { return std::make_shared<HighGradeDailyPlayer>(); },
      .read = [](int32_t id, const daily_ptr& into,
                 std::function<void(bool, bool)> answer) {
        // The day is taken when the read starts. The first answer is true in any case, as loadDay
        // reports just whether a document was loaded; a missing document and a failed read look
        // alike here.
        into->loadDay(today_midnight(), id, [answer = std::move(answer)](bool loaded) { answer(true, loaded); });
      },
      .adopt = [this](HighGradeDailyPlayer& made, HighGradeDailyPlayer& stored) { adopt_daily(made, stored); },
      .store = [](HighGradeDailyPlayer& record) { (void)record.store_game_object(false); },
      .period = &today_midnight,
  });
  // The same rules with the week index as period and sums instead of best scores when merging.
  weeklyPlayers_.set_rules({
      .create = [] { return std::make_shared<HighGradeWeeklyPlayer>(); },
      .read = [](int32_t id, const weekly_ptr& into,
                 std::function<void(bool, bool)> answer) {
        into->loadWeek(this_week(), id, [answer = std::move(answer)](bool loaded) { answer(true, loaded); });
      },
      .adopt = [this](HighGradeWeeklyPlayer& made, HighGradeWeeklyPlayer& stored) { adopt_weekly(made, stored); },
      .store = [](HighGradeWeeklyPlayer& record) { (void)record.store_game_object(false); },
      .period = [] { return static_cast<int64_t>(this_week()); },
  });
  set_up_settlements();
}

HighGradeSys::~HighGradeSys() = default;

void HighGradeSys::init() {
  (void)subscriptions_.add(play::subscribe<&HighGradeSys::onPlayerEnterRoom>(this));
  profile_.subscribe({
      .vip = [this](int32_t id, signed char vip, i_game_player*) {
        // Changes records that findDailyPlayer and findWeeklyPlayer return and makes none for
        // other players. The changed field is marked and goes out with a later store.
        if (const daily_ptr daily = findDailyPlayer(id)) set_if_changed(*daily->viplv, vip);
        if (const weekly_ptr weekly = findWeeklyPlayer(id)) set_if_changed(*weekly->viplv, vip);
      },
      .looks = [this](int32_t id, short head, short frame) {
        if (const daily_ptr daily = findDailyPlayer(id)) grade::take_looks(*daily->headid, *daily->frameid, head, frame);
        if (const weekly_ptr weekly = findWeeklyPlayer(id)) {
          grade::take_looks(*weekly->headid, *weekly->frameid, head, frame);
        }
        // The lists hold copies of the looks, so changing the records alone would leave the shown
        // entries with the old head and frame.
        dailyRanks->set_looks(today_midnight(), id, head, frame);
        weeklyRanks->set_looks(this_week(), id, head, frame);
      },
      .left = [this](int32_t id) {
        dailyPlayers_.leave(id);
        weeklyPlayers_.leave(id);
      },
      .robot_types = {kRankRobotType},
      .robot = [this](int32_t, const rank_robot_identity& robot, int32_t points) {
        (void)addDailyRankRobots(robot.robot_id, robot.vip, robot.head, robot.frame, robot.nickname, points);
      },
  });
  (void)subscriptions_.add(play::subscribe<&HighGradeSys::onScoreItem>(this));
  (void)subscriptions_.add(play::subscribe<&HighGradeSys::on_fish_hit>(this));
  (void)subscriptions_.add(
      play::subscribe<&HighGradeSys::on_fish_destroyed>(this, play::fish_destroyed::claim));
  (void)subscriptions_.add(play::subscribe<&HighGradeSys::onMonkeyFishDie>(this, play::fish_killed::observe));
  register_rules();
  // Must come before the builds below: it replaces both list objects, which would throw away
  // anything already built, and the builds take their read limit from the new lists.
  loadConfig();
  storeTimer = 0.0;
  rankTimer = 0.0;
  // The current day and week are read at once instead of waiting for the first rebuild in
  // heartbeat.
  buildDailyRank(today_midnight());
  buildWeeklyRank(this_week());
}

void HighGradeSys::register_rules() {
  (void)play::register_room_rules(kHighRoomId, std::make_shared<high_room_rules>());
}

// Calling this again empties both lists, since new objects take their place; they fill again with
// the next build or update.
void HighGradeSys::loadConfig() {
  dailyRanks = make_list(kDailyType, tbl_brinemorAdvancedDailyPlayer, &day_query);
  weeklyRanks = make_list(kWeeklyType, tbl_brinemorAdvancedWeeklyPlayer, &week_query);
  jackpotPump = base_info_value("Senior1");
  monkeySplitFloor = base_info_value("Senior2");
  companionSplitFloor = base_info_value("Senior3");
  monkeySplitChance = base_info_value("Senior4");
  companionSplitChance = base_info_value("Senior5");
}

void HighGradeSys::heartbeat(double elapsed) {
  dailySettlement_.tick(elapsed);
  weeklySettlement_.tick(elapsed);
  storeTimer += elapsed;
  rankTimer += elapsed;
  // The timer restarts from 0 and not from the remainder, so a long beat causes one store and not
  // several in a row.
  if (storeTimer > kStorePeriod) {
    storeTimer = 0.0;
    storeAll();
    if (roomStat_.changed) writeRoomStat();
    // Runs once per store period, which spreads a robot's kill entries over several periods.
    moveDelayedRobotHistory();
  }
  // Rebuilding asks for the current day and week, so after midnight the new day's list is built
  // without a separate trigger.
  if (rankTimer > kRankRebuildPeriod) {
    rankTimer = 0.0;
    buildDailyRank(today_midnight());
    buildWeeklyRank(this_week());
  }
}

// Changes made since the last periodic store would otherwise be lost on shutdown.
void HighGradeSys::exit() { storeAll(); }

// ---- records ---------------------------------------------------------------------------

HighGradeSys::daily_ptr HighGradeSys::getDailyPlayer(i_game_player* player) {
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  // The maker describes a new record for today. It is used at once, while the player's stored
  // document may arrive later and is then merged in by adopt_daily.
  return dailyPlayers_.get(id, [&] {
    auto record = std::make_shared<HighGradeDailyPlayer>();
    record->nickName->set(player->get_nickname());
    record->playerId->set(id);
    record->genTime->set(today_midnight());
    // Head and frame stay 0 in a new daily record. restore_looks takes 0 as unknown, so the stored
    // looks survive the merge.
    if (const fish_space::item_owner* logic = fish_space::item_owner_of(player)) {
      record->viplv->set(static_cast<signed char>(logic->get_vip_level()));
    }
    record->isRobot->set(false);
    return record;
  });
}

HighGradeSys::weekly_ptr HighGradeSys::getWeeklyPlayer(i_game_player* player) {
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  return weeklyPlayers_.get(id, [&] {
    auto record = std::make_shared<HighGradeWeeklyPlayer>();
    record->nickName->set(player->get_nickname());
    record->playerId->set(id);
    // The field is 16 bits wide, hence the cast of the week index.
    record->week->set(static_cast<short>(this_week()));
    if (const fish_space::item_owner* logic = fish_space::item_owner_of(player)) {
      record->viplv->set(static_cast<signed char>(logic->get_vip_level()));
      // Known from the start here, so these looks win over those of the stored document unless
      // they are 0.
      record->headid->set(logic->headid().get());
      record->frameid->set(logic->frameid().get());
    }
    record->isRobot->set(false);
    return record;
  });
}

namespace {

// What a new record keeps over its stored document when that one comes.
struct kept_looks {
  std::string nickname;
  signed char vip;
  short head;
  short frame;
};

// Taken by value before from_bson overwrites the record; references into it would change along
// with it.
template <class Record>
kept_looks looks_of(const Record& r) {
  return {r.nickName->get(), r.viplv->get(), r.headid->get(), r.frameid->get()};
}

// The name and VIP level of the new record are the fresher ones and win. Only fields that differ
// are set, so an unchanged look causes no write.
template <class Record>
void restore_looks(Record& r, const kept_looks& looks) {
  set_if_changed(*r.nickName, looks.nickname);
  set_if_changed(*r.viplv, looks.vip);
  // A head or frame of 0 is one the new record never learnt.
  if (looks.head != 0 && r.headid->get() != looks.head) r.headid->set(looks.head);
  if (looks.frame != 0 && r.frameid->get() != looks.frame) r.frameid->set(looks.frame);
}

}  // namespace

// Merges today's stored document into the record already in use. Scores are saved first, because
// from_bson overwrites them. With 400 and 100 made meanwhile and 300 and 250 stored, best scores
// give 400 and 250, rank score 650; after setScores the result is 400 and 100, rank score 500.
void HighGradeSys::adopt_daily(HighGradeDailyPlayer& made, HighGradeDailyPlayer& stored) {
  HighGradeDailyPlayer* fresh = &made;
  const kept_looks looks = looks_of(*fresh);
  const int fish = fresh->fishScore->get();
  const int monkey = fresh->monkeyScore->get();
  // A set to 0 and 0 leaves the rank score at 0, so the flag is needed to recognise it as a score.
  const bool scored = fresh->rankScore->get() != 0 || fresh->scores_set();
  const bool set = fresh->scores_set();
  // If the document can't be taken, the new record goes on unmarked and its first write carries
  // each field.
  if (!fresh->from_bson(stored.peek_bson(true))) return;
  fresh->mark_written();
  restore_looks(*fresh, looks);
  // Nothing was scored meanwhile: the stored scores stand and just the differing looks remain to
  // be written.
  if (!scored) return;
  // A set replaced whatever was stored; best scores are kept per score.
  if (set) {
    fresh->fishScore->set(fish);
    fresh->monkeyScore->set(monkey);
  } else {
    fresh->fishScore->set(std::max(fish, fresh->fishScore->get()));
    fresh->monkeyScore->set(std::max(monkey, fresh->monkeyScore->get()));
  }
  fresh->rankScore->set(fresh->fishScore->get() + fresh->monkeyScore->get());
  // The scores made meanwhile on top of the stored ones: written whole.
  fresh->write_all_next();
  (void)dailyPlayers_.store(fresh->playerId->get());
  // No host, so the list is updated without a notice.
  broadcastGradeRank(*fresh, nullptr);
}

// Works like adopt_daily, but the week's scores are sums: 50 and 20 made meanwhile on top of 300
// and 100 stored give 350 and 120, rank score 470. Taking the greater value would lose the points
// made before the document came.
void HighGradeSys::adopt_weekly(HighGradeWeeklyPlayer& made, HighGradeWeeklyPlayer& stored) {
  HighGradeWeeklyPlayer* fresh = &made;
  const kept_looks looks = looks_of(*fresh);
  const int fish = fresh->fishScore->get();
  const int monkey = fresh->monkeyScore->get();
  const bool scored = fresh->rankScore->get() != 0 || fresh->scores_set();
  const bool set = fresh->scores_set();
  // Must follow the saving of scores and looks above, as it replaces them with the stored values.
  if (!fresh->from_bson(stored.peek_bson(true))) return;
  fresh->mark_written();
  restore_looks(*fresh, looks);
  if (!scored) return;
  // A set replaced whatever was stored; the week's sums add up.
  fresh->fishScore->set(set ? fish : fresh->fishScore->get() + fish);
  fresh->monkeyScore->set(set ? monkey : fresh->monkeyScore->get() + monkey);
  fresh->rankScore->set(fresh->fishScore->get() + fresh->monkeyScore->get());
  fresh->write_all_next();
  (void)weeklyPlayers_.store(fresh->playerId->get());
  updateWeeklyRank(*fresh, nullptr);
}

// Both records take f and m as their new scores through setScores; nothing is summed here. A null
// player gets no record and the call has no effect.
void HighGradeSys::addPoints(i_game_player* player, int f, int m) {
  if (const daily_ptr daily = getDailyPlayer(player)) {
    const fish_space::item_owner* logic = fish_space::item_owner_of(player);
    const auto id = static_cast<int32_t>(logic ? logic->get_player_id() : player->get_player_id());
    CMemoryBuffer buffer(kStatBuffer);
    buffer.writeInt(kStatKind);
    buffer.writeInt(kStatScoreItem);
    buffer.writeInt(id);
    // The order of writes is the record's layout: kind, sub-kind, player, new daily rank score.
    // setScores runs inside this argument, so the record has been stored and listed before the
    // statistic is fired.
    buffer.writeInt(daily->setScores(f, m, player));
    play::fire(play::statistics{buffer, this, nullptr, nullptr});
  }
  if (const weekly_ptr weekly = getWeeklyPlayer(player)) (void)weekly->setScores(f, m, player);
}

void HighGradeSys::storeRecord(HighGradeDailyPlayer& record) { dailyPlayers_.store(record, record.playerId->get()); }
void HighGradeSys::storeRecord(HighGradeWeeklyPlayer& record) { weeklyPlayers_.store(record, record.playerId->get()); }

void HighGradeSys::storeAll() {
  dailyPlayers_.store_all();
  weeklyPlayers_.store_all();
}

// ---- ranking ---------------------------------------------------------------------------

void HighGradeSys::buildDailyRank(int64_t day) {
  // The day asked for is captured, so an answer that comes after midnight still fills the list of
  // its own day.
  auto answer = [this, alive = alive_.watch(), day](bool, std::vector<bson_doc> ranked) {
    if (!alive.expired()) (void)dailyRanks->build(day, ranked, false);
  };
  // Twice the rewarded depth, the same amount as the list's own source reads.
  read_sorted_later(*db_game::get_instance(), tbl_brinemorAdvancedDailyPlayer, day_query(day), ranked_order(),
                    2 * dailyRanks->limits().max_rank, std::move(answer));
}

void HighGradeSys::buildWeeklyRank(int week) {
  // Same care as for the day: the system may be gone when the answer arrives, and the week may
  // have changed.
  auto answer = [this, alive = alive_.watch(), week](bool, std::vector<bson_doc> ranked) {
    if (!alive.expired()) (void)weeklyRanks->build(week, ranked, false);
  };
  read_sorted_later(*db_game::get_instance(), tbl_brinemorAdvancedWeeklyPlayer, week_query(week), ranked_order(),
                    2 * weeklyRanks->limits().max_rank, std::move(answer));
}

// Puts a copy of the record into today's list and announces a rise if there is a host. The key is
// the current day and not the record's genTime.
void HighGradeSys::broadcastGradeRank(const HighGradeDailyPlayer& record, i_game_player* host) {
  const int64_t today = today_midnight();
  PointsRankList::announce_fn announce;
  if (host) {
    // A list still to be read announces later: the host player is kept alive until then.
    boost::shared_ptr<i_game_player> held;
    if (const boost::shared_ptr<i_game_phandler> bound = host->get_phandler()) held = bound->get_player();
    // If the player can't be held, a notice is prepared only when today's list is already there.
    // With a list still to be read, the plain host pointer could be stale by the time of the
    // announcement.
    if (held || dailyRanks->has(today)) {
      announce = [host, held](const PointsRank& listed, int place) {
        grade::send_rank_notice(held ? held.get() : host, kRiseNoticeKey, listed.vip, listed.nickName,
                                {static_cast<int64_t>(listed.rankScore), static_cast<int64_t>(place)});
      };
    }
  }
  dailyRanks->update(record.as_rank_entry(today), today, std::move(announce));
}

// The host is unused because weekly changes are not announced.
void HighGradeSys::updateWeeklyRank(const HighGradeWeeklyPlayer& record, i_game_player* /*host*/) {
  const int week = this_week();
  weeklyRanks->update(record.as_rank_entry(week), week);
}

namespace {

// An empty list (a build that found nothing) is kept, so that the first entry of its day
// is a rise, but not shown.
const RankList* shown(const RankList* list) { return list && !list->empty() ? list : nullptr; }

}  // namespace

const RankList* HighGradeSys::getDailyRank(int64_t day) const {
  // A day of 0 stands for today; other values must be the midnight that keys the list.
  return shown(dailyRanks->find(day == 0 ? today_midnight() : day));
}

const RankList* HighGradeSys::getWeeklyRank(int week) const {
  // A week of 0 stands for the current one.
  return shown(weeklyRanks->find(week == 0 ? this_week() : week));
}

// ---- rank robots and the kill history --------------------------------------------------

HighGradeSys::daily_ptr HighGradeSys::addDailyRankRobots(int32_t player_id, int vip, int headid, int frameid,
                                                         const std::string& name, int points) {
  // An id of 0 can't identify a robot, so nothing is stored, listed or queued.
  if (player_id == 0) return {};
  daily_ptr record = findDailyPlayer(player_id);
  if (record) {
    get_logger()->infoFmt("大圣场 添加日排行机器人失败 pid:%d", player_id);
  } else {
    record = std::make_shared<HighGradeDailyPlayer>();
  }
  get_logger()->infoFmt("高级场 添加日排行机器人 pid:%d name:%s points:%d", player_id, name.c_str(), points);
  set_if_changed(*record->nickName, name);
  record->playerId->set(player_id);
  record->genTime->set(today_midnight());
  record->viplv->set(static_cast<signed char>(vip));
  record->isRobot->set(true);
  record->monkeyScore->set(points);
  // Keeps rankScore equal to the sum of both scores, since the fields are set directly here and
  // not through put_scores.
  record->rankScore->set(record->fishScore->get() + points);
  record->headid->set(static_cast<short>(headid));
  record->frameid->set(static_cast<short>(frameid));
  // The record has to be in the cache before the next line, which stores it by its id.
  dailyPlayers_.put(player_id, record);
  (void)dailyPlayers_.store(player_id);
  // The record enters today's list like a player's, but without a host there is no notice.
  broadcastGradeRank(*record, nullptr);

  auto& random = *enable_random<mt19937>::get_instance();
  const int entries = random.rand(kRobotEntriesMin, kRobotEntriesMax);
  get_logger()->infoFmt("高级场添加机器人延迟历史记录%d条", entries);
  const Fish_FishCFGData* fish = Fish_FishCFG::instance()->getData(kKind703);
  for (int i = 0; i < entries; ++i) {
    KillMonkeyHistoryItem item;
    item.nickName = name;
    // If the table lacks this kind, the entry keeps an empty fish name.
    if (fish) item.fishName = fish->mFishName;
    item.playerId = player_id;
    item.mult = random.rand(kRobotMultMin, kRobotMultMax);
    // The gold follows from the multiple: 1000 times 10000 gives 10000000.
    item.gold = static_cast<int64_t>(item.mult) * kRobotGoldPerMult;
    // Queued instead of shown at once; moveDelayedRobotHistory takes the entries from the front,
    // so they appear in the order made here.
    delayedRobotHistory.push_back(std::move(item));
  }
  return record;
}

void HighGradeSys::addKillHistory(const KillMonkeyHistoryItem& item) {
  // Copied in before the limit is tested, so it is the oldest entry that makes room and the newest
  // is at the back.
  killHistory.push_back(item);
  if (killHistory.size() >= kKillHistoryLimit) killHistory.pop_front();
}

void HighGradeSys::moveDelayedRobotHistory() {
  if (delayedRobotHistory.empty()) return;
  // Copied into the history before pop_front destroys the queued entry the reference points to.
  addKillHistory(delayedRobotHistory.front());
  delayedRobotHistory.pop_front();
  get_logger()->infoFmt("高级场周期添加机器人历史 剩余:%d条", static_cast<int>(delayedRobotHistory.size()));
}

// ---- event handlers --------------------------------------------------------------------

void HighGradeSys::onPlayerEnterRoom(play::seat_asked& seat) {
  if (seat.flag != 0) return;  // another table of the same room
  i_game_player* host = seat.host_player;
  const fish_space::item_owner* logic = fish_space::item_owner_of(host);
  // The event comes for other rooms too; without this test their players would get records of this
  // room.
  if (!logic || logic->get_room_id() != kHighRoomId) return;
  const auto vip = static_cast<signed char>(logic->get_vip_level());
  // Creates the records on entry, so their stored documents can be read before the first score.
  // The name and VIP level are refreshed because a cached record may hold older ones.
  if (const daily_ptr daily = getDailyPlayer(host)) {
    set_if_changed(*daily->nickName, host->get_nickname());
    set_if_changed(*daily->viplv, vip);
  }
  if (const weekly_ptr weekly = getWeeklyPlayer(host)) {
    set_if_changed(*weekly->nickName, host->get_nickname());
    set_if_changed(*weekly->viplv, vip);
  }
}

void HighGradeSys::onScoreItem(play::score_item_received& item) {
  if (item.category != kScoreItemCategory) return;
  // The count is 64 bits wide and the scores 32: 3000000000 becomes 2147483647 instead of wrapping
  // to a negative number.
  const auto count = static_cast<int>(std::clamp<int64_t>(item.count, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
  // The count is the fish score and the monkey score is 0, so the rank score equals the count.
  addPoints(play::identity_of(item.player).get_host_player(), count, 0);
}

void HighGradeSys::writeRoomStat() {
  // Without a log database the counters and their flag stay as they are, and the next store period
  // tries again.
  if (fish_space::db_log* db = log_db()) fish_space::write_advanced_room_stats(*db, roomStat_);
}

void HighGradeSys::on_fish_hit(play::fish_hit& hit) {
  // Feeds the jackpot on each hit, whether or not the fish dies. A violent shot counts double: a
  // rate of 500 adds 1000.
  if (hit.kind_id == kKind703 || second_kind(hit.kind_id)) addJackpot(hit.kind_id, hit.bullet_rate * (hit.violent ? 2 : 1));
}

void HighGradeSys::on_fish_destroyed(play::fish_destroyed& destroyed) {
  // Kind 703 and the second kinds go to separate counters; for other kinds the handler leaves
  // before claiming, so their income stays open to others.
  if (destroyed.kind_id == kKind703) {
    roomStat_.monkeyIncome += destroyed.income;
  } else if (second_kind(destroyed.kind_id)) {
    roomStat_.monkeyFishIncome += destroyed.income;
  } else {
    return;
  }
  // An income of 0 leaves the flag alone and so causes no write, yet the fish is still claimed
  // below.
  if (destroyed.income != 0) roomStat_.changed = 1;
  destroyed.claimed = true;
}

}  // namespace fish_high_grade
