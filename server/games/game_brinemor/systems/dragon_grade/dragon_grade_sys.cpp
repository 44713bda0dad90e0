/*
 * Runs the dragon palace's weekly ranking, from a player's first gain to the settled places and
 * their rewards. Player records live in cache_, and broadcastGradeRank copies a changed record
 * into the live list of rankLists, which heartbeat rebuilds at intervals from the stored
 * documents. The settlement drives the week's end through the steps given in the constructor:
 * build the list, store its places, name the rewards and wipe old data. init must run before the
 * lists are of use, because loadConfig sets their size from the reward table. Rank reads may be
 * answered later, so their callbacks check alive_ before they touch the system.
 */
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_dragon_grade {

namespace {

constexpr int32_t kRooms[] = {kDragonRoomId, 7};
constexpr const char* kRiseNoticeKey = "BCDragonGradeRank";
constexpr int kNoticePlaces = 10;
constexpr int kStatPalaceEntry = 0;

int64_t current_week() { return ToolHelper::get_instance()->getWeekIndex(); }
bson_doc week_query(int64_t week) { return bson_doc().add("weekCount", static_cast<int>(week)); }

boost::shared_ptr<DragonGradeSys> palace() { return GlobalSysMgr::get_instance()->get_sys<DragonGradeSys>(); }

boost::shared_ptr<DragonPlayer> record_of(player_id_t player_id) {
  const auto sys = palace();
  // The records keep the stored documents' 32-bit ids.
  return sys ? sys->findPlayer(static_cast<int32_t>(player_id)) : boost::shared_ptr<DragonPlayer>();
}
// A player without a cached record counts as holding 0; cached_dimensity keeps the two cases apart
// by returning no value.
int32_t held_by(player_id_t player_id) {
  const boost::shared_ptr<DragonPlayer> kept = record_of(player_id);
  return kept ? kept->dimensity->get() : 0;
}
std::optional<int32_t> cached_dimensity(player_id_t player_id) {
  const boost::shared_ptr<DragonPlayer> kept = record_of(player_id);
  if (!kept) return std::nullopt;
  return kept->dimensity->get();
}
void add_prize(i_game_player* player, int32_t amount, int32_t* week_points, int32_t source, int32_t reason) {
  if (const auto sys = palace()) sys->addDimensity(player, kDimensityItem, amount, week_points, source, false, reason);
}
bool add_exchange(player_id_t player_id) {
  const boost::shared_ptr<DragonPlayer> kept = record_of(player_id);
  // A record whose document is being read takes the stored counters at the answer.
  if (!kept || palace()->reading(static_cast<int32_t>(player_id))) return false;
  kept->addExchangeCountEx();
  return true;
}

// A room of the dragon rooms' type announces a kill's dimensity, counts no shot
// statistics and shows the seated player's cached dimensity.
class dragon_type_rules : public play::room_rules {
 public:
  bool notices_dimensity() const override { return true; }
  bool counts_shot_statistics() const override { return false; }
  std::optional<int32_t> seat_dimensity(const fish_space::item_owner& player) const override {
    return cached_dimensity(player.get_player_id());
  }
};

// A record of an earlier week starts the current one.
void start_week(DragonPlayer& record, int64_t week) {
  // The field is 16 bits wide, so the week index is narrowed before the comparison; unnarrowed, an
  // index above 32767 would never match and the points would be zeroed at each call.
  if (record.weekCount->get() == static_cast<short>(week)) return;
  record.weekCount->set(static_cast<short>(week));
  record.weekDimensityHistory->set(0);
}

// A record of an earlier day is reset (genTime 0 only takes today's midnight).
void start_day(DragonPlayer& record) {
  const int64_t today = today_midnight();
  // Tested for equality, not order, so a record dated later than today is reset as well.
  if (record.genTime->get() == today) return;
  if (record.genTime->get() != 0) {
    record.resetDaily();
  } else {
    record.genTime->set(today);
  }
}

// Every record that enters the cache or is handed out is of today and this week.
void period_step(DragonPlayer& record) {
  // The two steps clear different things and both are needed: on the first day of a week start_day
  // empties the daily counters and start_week the rank points, while on any other new day only the
  // first has work.
  start_day(record);
  start_week(record, current_week());
}

}  // namespace

// A missing or non-numeric value leaves the entry's points as they were.
void points_rank_policy::read_points(const bson_doc& doc, entry& e) {
  if (const std::optional<bson_elem> v = doc.get("weekDimensityHistory"); v && v->is_number()) {
    e.points = v->number_as_int32();
  }
}

bool points_rank_policy::read_rest(const bson_doc& doc, entry& e) {
  // rank_entry_of builds a whole new entry and would replace the points taken by read_points, so
  // they are saved around it. The rank is cleared because a place follows from the list's order,
  // not from a player's document.
  const int32_t points = e.points;
  e = rank_entry_of(doc);
  e.points = points;
  e.rank = 0;
  // False for a document without "playerId", since an entry without an owner could be neither
  // updated nor rewarded.
  return doc.has_field("playerId");
}

// Only points, balance and looks are taken over; the nickname and VIP level stay as first listed.
void points_rank_policy::refresh(entry& listed, const entry& fresh) {
  listed.points = fresh.points;
  listed.dimensity = fresh.dimensity;
  listed.headid = fresh.headid;
  listed.frameid = fresh.frameid;
}

// The lists start with empty limits so that rankLists is never null before loadConfig replaces
// them. The cache and settlement steps are only registered here and run later, so they see the
// values of that moment, such as maxRank, and not those of construction.
DragonGradeSys::DragonGradeSys()
    : rankLists(std::make_unique<PointsRankList>(grade::rank_limits{}, grade::rank_bands())) {
  cache_.set_rules({
      .create = [] { return DragonPlayer::create(); },
      .read = [](int32_t id, const player_ptr& into,
                 std::function<void(bool, bool)> answer) { into->load(id, current_week(), std::move(answer)); },
      .adopt = [this](DragonPlayer& made, DragonPlayer& stored) { take_stored(made, stored); },
      .period_step = &period_step,
      .store = [](DragonPlayer& record) { (void)record.store_game_object(); },
      .period = &current_week,
  });
  settlement_.set_steps({
      .name = "DragonGradeSys",
      .kind = grade::period_kind::week,
      .settled_collection = tbl_brinemorDragonRoomRank,
      .settled_query = &week_query,
      .build = [this](int64_t week, std::function<void(bool)> built) { buildWeekRank(week, true, std::move(built)); },
      .store_places =
          [this](int64_t week) {
            if (const WeekRank* list = rankLists->find(week)) {
              for (const auto& entry : *list) {
                // The list is built from up to twice maxRank documents, so places beyond the
                // rewarded range are left out of the settled collection here.
                if (entry->rank <= maxRank) saveRoomRank(*entry);
              }
            }
          },
      .rewarded = [this](int64_t week) { return rewardedPlaces(week); },
      .texts = {"SendGiftPacksTitle3", "Mail_From", "SendGiftPacksContent3", kRankRewardReason, kDragonRoomId},
      .wipe = [this](int64_t) { clearWeekData(); },
      .started_line = "龙宫场开始结算",
      .empty_line = "龙宫场无数据结算",
      .mailing_line = "龙宫场开始发放奖励",
      .mailed_line = "龙宫场发放奖励完成",
      .done_line = "龙宫场结算完成",
  });
}

DragonGradeSys::~DragonGradeSys() = default;

void DragonGradeSys::register_type_rules() {
  (void)play::register_room_type_rules(kDragonRoomType, std::make_shared<dragon_type_rules>());
}

void DragonGradeSys::init() {
  subscribeEvents();
  const auto rules = std::make_shared<grade_room_rules<DragonGradeSys>>();
  // One rules object serves both rooms, so anything kept in it would be shared between them.
  for (int32_t room : kRooms) (void)play::register_room_rules(room, rules);
  play::register_palace_lookups({.dimensity = &held_by,
                                 .add_exchange = &add_exchange,
                                 .cached_dimensity = &cached_dimensity,
                                 .add_dimensity = &add_prize});
  loadConfig();
  rankTimer = 0.0;
}

void DragonGradeSys::subscribeEvents() {
  (void)subscriptions_.add(play::subscribe<&DragonGradeSys::onPlayerEnterRoom>(this));
  (void)subscriptions_.add(play::subscribe<&DragonGradeSys::onPlayerEntered>(this));
  (void)subscriptions_.add(play::subscribe<&DragonGradeSys::onPlayerNewDay>(this));
  profile_.subscribe(grade::cached_profile(cache_, &DragonPlayer::vipLevel, &DragonPlayer::headid,
                                           &DragonPlayer::frameid, [this](int32_t id, short head, short frame) {
                                             // A new head or frame is passed on to the current
                                             // week's list, which holds copies of the records and
                                             // would otherwise show the old look until its next
                                             // update.
                                             rankLists->set_looks(current_week(), id, head, frame);
                                           }));
  (void)subscriptions_.add(play::subscribe<&DragonGradeSys::onFishDie>(this, play::fish_killed::observe));
}

void DragonGradeSys::loadConfig() {
  const auto& rows = Fish_SquamaRankRewardCFG::instance()->getMapData();
  // The last rewarded place sets the size of the ranking, held within 0 to 255: a table ending at
  // rank 300 gives 255.
  maxRank = std::clamp(xml_table::largestEndRank(rows, [](const auto&) { return true; }), 0, 255);
  // Lets the lists fetch a week they do not hold yet. It captures nothing of this system, so a
  // late answer does not depend on it being alive.
  grade::ranked_source source = [](int64_t week, int limit, std::function<void(std::vector<bson_doc>)> done) {
    auto answer = [done = std::move(done)](bool, std::vector<bson_doc> found) { done(std::move(found)); };
    read_sorted_later(*db_game::get_instance(), tbl_brinemorDragonPalacePlayer, week_query(week), sort_dragon_week,
                      2 * limit, std::move(answer));
  };
  rankLists = std::make_unique<PointsRankList>(grade::rank_limits{maxRank, 0, kNoticePlaces}, grade::rank_bands(),
                                               std::move(source));
  // All that described the old lists goes with them. A week left in building_ could not be asked
  // for again by getWeekRank.
  settledLists.clear();
  listedWeeks_.clear();
  building_.clear();
}

bool DragonGradeSys::load() {
  settlement_.check();
  return true;
}

// The rebuild takes the current week with settle false and no callback. The timer restarts from 0
// instead of keeping the remainder, so the interval is at least kRankRebuildPeriod and stretches
// by up to one tick.
void DragonGradeSys::heartbeat(double elapsed) {
  settlement_.tick(elapsed);
  rankTimer += elapsed;
  if (rankTimer > kRankRebuildPeriod) {
    rankTimer = 0.0;
    buildWeekRank(current_week(), false);
  }
}

// Storing comes first because the settlement started by load ranks the stored documents, and gains
// still only in the cache would be absent from the result.
void DragonGradeSys::on_new_day() {
  (void)storeAll();
  (void)load();
}

void DragonGradeSys::exit() { (void)storeAll(); }

// ---- player cache ----------------------------------------------------------------------

void DragonGradeSys::loadPlayer(int32_t player_id, std::function<void(player_ptr)> done) {
  cache_.with(player_id, std::move(done));
}

// Merges a stored document into a record that was already in use while the read was running. What
// was gained meanwhile is noted first, since from_bson replaces the fields, and is then added on
// top: 500 stored and 30 gained give 530. If the document does not load, nothing is merged.
void DragonGradeSys::take_stored(DragonPlayer& made, DragonPlayer& stored) {
  const int32_t dimensity = made.dimensity->get();
  const int32_t today = made.todayDimensity->get();
  const int32_t points = made.weekDimensityHistory->get();
  const std::string nickname = made.nickName->get();
  const signed char vip = made.vipLevel->get();
  const short head = made.headid->get();
  const short frame = made.frameid->get();
  const long long modified = made.modifyTime->get();
  if (!made.from_bson(stored.peek_bson(true))) return;
  made.bind_checks(made.playerId->get());
  // Must come before the additions: a document of yesterday is emptied first, so 500 stored and 30
  // gained today give 30. In the other order the reset would wipe today's gain too.
  start_day(made);
  if (dimensity != 0) made.dimensity->set(made.dimensity->get() + dimensity);
  if (today != 0) made.todayDimensity->set(made.todayDimensity->get() + today);
  if (points != 0) made.weekDimensityHistory->set(made.weekDimensityHistory->get() + points);
  // The later of the two times wins, so the merge never moves modifyTime back.
  if (modified > made.modifyTime->get()) made.modifyTime->set(modified);
  // Name, VIP level and looks are taken from the record in use, as they are newer than the
  // document; equal values set no change mark.
  set_if_changed(*made.nickName, nickname);
  set_if_changed(*made.vipLevel, vip);
  set_if_changed(*made.headid, head);
  set_if_changed(*made.frameid, frame);
}

// Makes a record when only the id is known, as in applyCheckPoints; the id written as text stands
// in for the nickname.
DragonGradeSys::player_ptr DragonGradeSys::newPlayer(int32_t player_id) {
  const player_ptr record = DragonPlayer::create();
  record->nickName->set(std::to_string(player_id));
  record->playerId->set(player_id);
  record->genTime->set(today_midnight());
  record->vipLevel->set(0);
  record->headid->set(0);
  record->frameid->set(0);
  record->isRobot->set(false);
  record->weekCount->set(static_cast<short>(current_week()));
  record->bind_checks(player_id);
  cache_.put(player_id, record);
  return record;
}

DragonGradeSys::player_ptr DragonGradeSys::getPlayer(i_game_player* player) {
  if (!player) return {};
  const auto id = static_cast<int32_t>(player->get_player_id());
  const fish_space::item_owner* logic = fish_space::item_owner_of(player);
  const auto vip = static_cast<signed char>(logic ? logic->get_vip_level() : 0);
  // Asked before cache_.get, which may create the record; afterwards a new record could not be
  // told from an old one.
  const bool cached = findPlayer(id) != nullptr;
  // The function runs only for a player without a record, and fills it from the live player so
  // that it can be used before any stored document arrives.
  const player_ptr record = cache_.get(id, [&] {
    const player_ptr made = DragonPlayer::create();
    made->nickName->set(player->get_nickname());
    made->playerId->set(id);
    made->genTime->set(today_midnight());
    made->vipLevel->set(vip);
    if (logic) {
      made->headid->set(logic->headid().get());
      made->frameid->set(logic->frameid().get());
    }
    made->isRobot->set(false);
    made->weekCount->set(static_cast<short>(current_week()));
    made->bind_checks(id);
    return made;
  });
  // A record just made already has these values; only an older one needs them brought up to date.
  if (record && cached) {
    set_if_changed(*record->nickName, player->get_nickname());
    set_if_changed(*record->vipLevel, vip);
  }
  return record;
}

bool DragonGradeSys::storeAll() {
  cache_.store_all();
  return true;
}

// ---- ranking ---------------------------------------------------------------------------

void DragonGradeSys::stamp_week(int64_t week) {
  // Remembered even when the week has no list, so that clearWeekData knows each week it may have
  // to drop.
  listedWeeks_.insert(week);
  if (const WeekRank* list = rankLists->find(week)) {
    // saveRoomRank takes the week of its key from the entry, so each one must carry the week of
    // the list it is in.
    for (const auto& entry : *list) entry->weekCount = static_cast<int16_t>(week);
  }
}

// Reads the week's stored documents and replaces the list when they arrive. The call may return
// before that, so work that needs the list belongs in built, which receives whether the build
// succeeded and is not called once the system is gone.
void DragonGradeSys::buildWeekRank(int64_t week, bool settle, std::function<void(bool)> built) {
  auto answer = [this, alive = alive_.watch(), week, settle, built = std::move(built)](
                    bool, std::vector<bson_doc> ranked) {
    if (alive.expired()) return;
    const bool found = rankLists->build(week, ranked, settle);
    stamp_week(week);
    if (built) built(found);
  };
  read_sorted_later(*db_game::get_instance(), tbl_brinemorDragonPalacePlayer, week_query(week), sort_dragon_week,
                    2 * maxRank, std::move(answer));
}

// Enters the record's present state into the current list. A null host updates the list without
// any notice, which is how a points correction stays silent.
void DragonGradeSys::broadcastGradeRank(const DragonPlayer& record, i_game_player* host) {
  const int64_t week = current_week();
  PointsRankList::announce_fn announce;
  if (host) {
    // A list still to be read announces later: the host player is kept alive until then.
    boost::shared_ptr<i_game_player> held;
    if (fish_space::item_owner* logic = fish_space::item_owner_of(host)) held = logic->share_host_player();
    // Without a shared owner the plain pointer is good only during this call, so a notice is
    // prepared only if the list is already there and need not be read first.
    if (held || rankLists->has(week)) {
      announce = [host, held](const PointsRank& listed, int place) {
        grade::send_rank_notice(held ? held.get() : host, kRiseNoticeKey, listed.vipLevel, listed.nickName,
                                {static_cast<int64_t>(listed.points), static_cast<int64_t>(place)});
      };
    }
  }
  listedWeeks_.insert(week);
  rankLists->update(record.as_rank_entry(week), week, std::move(announce));
}

// Week 0 means the current one. A list not held yet is requested and an empty one returned
// meanwhile, so callers must accept an empty result and ask again. The reference should be used at
// once, since a later rebuild can replace the list.
const WeekRank& DragonGradeSys::getWeekRank(int64_t week) {
  static const WeekRank kNone;
  if (week == 0) week = current_week();
  if (const WeekRank* list = rankLists->find(week)) return *list;
  // insert succeeds only for the first caller, so repeated requests during the read do not start a
  // second one.
  if (building_.insert(week).second) {
    auto answer = [this, alive = alive_.watch(), week](bool, std::vector<bson_doc> ranked) {
      if (alive.expired()) return;
      building_.erase(week);
      // A list made meanwhile (a live update) stays.
      if (!rankLists->has(week)) (void)rankLists->build(week, ranked, false);
      stamp_week(week);
    };
    read_sorted_later(*db_game::get_instance(), tbl_brinemorDragonPalacePlayer, week_query(week), sort_dragon_week,
                      2 * maxRank, std::move(answer));
  }
  // Looked up again because the read may already have been answered inside the call above.
  const WeekRank* list = rankLists->find(week);
  return list ? *list : kNone;
}

// Gives last week's ranking: the list in memory if it has entries, otherwise the settled
// documents. Those are kept in settledLists after the first read, and an empty result is read
// again at the next call.
const WeekRank& DragonGradeSys::getRankList() {
  const int64_t week = current_week() - 1;
  if (const WeekRank* built = rankLists->find(week); built && !built->empty()) return *built;
  WeekRank& settled = settledLists[week];
  if (settled.empty() && !readingSettled_) {
    // One flag covers all weeks, so a single settled read runs at a time.
    readingSettled_ = true;
    auto answer = [this, alive = alive_.watch(), week](bool, std::vector<bson_doc> found) {
      if (alive.expired()) return;
      readingSettled_ = false;
      // Looked up by week at the answer instead of captured by reference, since loadConfig may
      // have emptied settledLists in between.
      WeekRank& list = settledLists[week];
      list.clear();
      for (const bson_doc& doc : found) {
        auto entry = std::make_shared<PointsRank>(rank_entry_of(doc));
        // The first entry without points ends the list, and whatever follows it in the sort order
        // is dropped too.
        if (entry->points == 0) break;
        entry->weekCount = static_cast<int16_t>(week);
        entry->genTime = week;
        list.push_back(std::move(entry));
      }
    };
    read_sorted_later(*db_game::get_instance(), tbl_brinemorDragonRoomRank, week_query(week), sort_dragon_rank,
                      maxRank, std::move(answer));
  }
  return settledLists[week];
}

const Fish_SquamaRankRewardCFGData* DragonGradeSys::findRankReward(int rank) const {
  for (const auto& [id, row] : Fish_SquamaRankRewardCFG::instance()->getMapData()) {
    // Both ends belong to the range and the first match wins: with rows 1 to 1 and 2 to 3, rank 3
    // gets the second row and rank 4 none.
    if (row.mStartRank <= rank && rank <= row.mEndRank) return &row;
  }
  return nullptr;
}

void DragonGradeSys::saveRoomRank(const PointsRank& entry) {
  // Week and player together identify a place, so one player has a separate document for each
  // settled week.
  const bson_doc key =
      bson_doc().add("weekCount", static_cast<int>(entry.weekCount)).add("playerId", entry.playerId);
  db_game* db = db_game::get_instance();
  if (!write_through(*db, db_worker::document_key(tbl_brinemorDragonRoomRank, key),
                     db_worker::write{db_worker::write::kind::insert, tbl_brinemorDragonRoomRank, key,
                                      settled_rank_doc(entry, today_midnight()), false, true})) {
    get_logger()->errorFmt("DragonGradeSys::saveRoomRank : %s", db->get_last_error().c_str());
  }
}

// Lists who is rewarded and with what. Robots and ranks without a reward row are passed over, but
// ranks are not closed up: with a robot in place 1, the player behind it is still rewarded for
// place 2.
std::vector<grade::rewarded_place> DragonGradeSys::rewardedPlaces(int64_t week) const {
  std::vector<grade::rewarded_place> places;
  const WeekRank* list = rankLists->find(week);
  if (!list) return places;
  for (const auto& entry : *list) {
    if (static_cast<int>(places.size()) >= maxRank) break;
    if (!entry || entry->isRobot) continue;
    const Fish_SquamaRankRewardCFGData* row = findRankReward(entry->rank);
    if (!row) continue;
    grade::rewarded_place place{entry->playerId, entry->rank, {},
                                {static_cast<int64_t>(entry->points), static_cast<int64_t>(entry->rank)}};
    for (size_t i = 0; i < row->mRewardList.size(); ++i) {
      place.rewards.push_back(row->mRewardList[i]);
      // Rewards are a flat run of item and count. Items 101 and 102 with the single count 5 become
      // 101, 5, 102, 0, so a missing count gives 0 and the pairs stay aligned.
      place.rewards.push_back(i < row->mRewardCount.size() ? row->mRewardCount[i] : 0);
    }
    places.push_back(std::move(place));
  }
  return places;
}

// Clears earlier weeks from the database, the lists and the cache. A failed remove is logged and
// the memory is cleared all the same.
void DragonGradeSys::clearWeekData() {
  const int64_t week = current_week();
  db_game* db = db_game::get_instance();
  const bson_doc earlier = bson_doc().add("weekCount", bson_doc().add("$lt", static_cast<int>(week)));
  if (!write_through(*db, db_worker::document_key(tbl_brinemorDragonPalacePlayer, bson_doc()),
                     db_worker::write{db_worker::write::kind::remove, tbl_brinemorDragonPalacePlayer, earlier, {},
                                      false, false})) {
    get_logger()->errorFmt("DragonGradeSys::clearWeekData : %s", db->get_last_error().c_str());
  }
  for (auto it = listedWeeks_.begin(); it != listedWeeks_.end();) {
    // Last week's list stays because getRankList still shows it: in week 30, list 28 is dropped
    // while 29 and 30 remain.
    if (*it < week - 1) {
      rankLists->drop(*it);
      it = listedWeeks_.erase(it);
    } else {
      ++it;
    }
  }
  // Records of earlier weeks must leave the cache too, or the next storeAll could write them back
  // after the remove.
  cache_.drop_if([week](const DragonPlayer& record) { return record.weekCount->get() < static_cast<short>(week); });
}

// Sets the week's points to the given value instead of adding to it, then updates the list without
// a notice. A player with no record at all gets a new one.
void DragonGradeSys::applyCheckPoints(int32_t player_id, int32_t points) {
  auto apply = [this, player_id, points](player_ptr record) {
    if (!record) record = newPlayer(player_id);
    // Before the points are set, because starting a new week zeroes them and would undo the
    // correction.
    start_week(*record, current_week());
    record->weekDimensityHistory->set(points);
    // A store writes every field, so during a read it would replace the stored document before its
    // values were merged in.
    if (!reading(player_id)) (void)record->store_game_object();
    broadcastGradeRank(*record, nullptr);
  };
  // A record whose document is being read takes the correction after the answer.
  if (player_ptr cached = findPlayer(player_id); cached && !reading(player_id)) {
    apply(cached);
    return;
  }
  loadPlayer(player_id, std::move(apply));
}

// ---- event handlers --------------------------------------------------------------------

void DragonGradeSys::onPlayerEnterRoom(play::seat_asked& seat) {
  if (seat.flag != 0) return;
  i_game_player* host = seat.host_player;
  const fish_space::item_owner* logic = fish_space::item_owner_of(host);
  if (!logic || logic->get_room_type() != kDragonRoomType) return;
  // Robots get no record, yet their entry is still counted in the statistics below.
  if (!host->is_robot()) (void)getPlayer(host);
  const table_room* room = seat.table.get_room();
  if (!room) return;
  // The reader of this buffer depends on the order: statistic kind, entry kind, room, player,
  // level.
  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatDragonPalace);
  buffer.writeInt(kStatPalaceEntry);
  buffer.writeInt(room->get_room_id());
  buffer.writeInt(static_cast<int32_t>(host->get_player_id()));
  buffer.writeInt(logic->get_player_level());
  play::fire(play::statistics{buffer, nullptr, nullptr, nullptr});
}

void DragonGradeSys::onPlayerEntered(play::player_entered& entered) {
  // Starts the read on entering the game, so the stored record is likely to be there before the
  // player reaches a palace room.
  cache_.preload(static_cast<int32_t>(play::identity_of(entered.player).get_player_id()));
}

void DragonGradeSys::onPlayerNewDay(play::day_reset& reset) {
  const play::player_identity& who = play::identity_of(reset.player);
  if (!who.get_host_player()) return;
  // Only a cached record is reset here; one that is not cached gets its daily reset from
  // period_step when it enters the cache.
  if (const player_ptr record = findPlayer(static_cast<int32_t>(who.get_player_id()))) record->resetDaily();
}


}  // namespace fish_dragon_grade
