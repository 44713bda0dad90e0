// MediumGradeSys's daily settlement: yesterday's points and lucky lists written to
// brinemorMiddleRoomRank, their places mailed, and the clean-up of the days before.
#include <utility>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/systems/medium_grade/medium_grade_sys.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

namespace fish_medium_grade {

namespace {

// Stored records older than this many days go at the clean-up.
constexpr int kDaysKept = 3;

int64_t settle_today() { return today_midnight(); }
bson_date settle_date(int64_t seconds) { return bson_date{seconds * 1000}; }

}  // namespace

// Builds the settings that let one settlement routine serve both lists. The two runs are chained:
// the points run starts the lucky run in its `after` step, and only the lucky run wipes old data
// and rebuilds today's lists.
grade::period_settlement::steps MediumGradeSys::settlement_steps(int type) {
  const bool points = type == kPointsRank;
  // store_places and rewarded ignore the day passed to them and look up yesterday_midnight()
  // themselves, so both work on the list of the day that has just ended.
  grade::period_settlement::steps steps{
      .name = points ? "MediumGradeSys points" : "MediumGradeSys lucky",
      .kind = grade::period_kind::day,
      .settled_collection = tbl_brinemorMiddleRoomRank,
      .settled_query = [type](int64_t day) { return bson_doc().add("genTime", settle_date(day)).add("rankType", type); },
      .build = [this, type](int64_t, std::function<void(bool)> built) { buildDailyRank(type, 0, true, std::move(built)); },
      .store_places = [this, type](int64_t) { storeSettledPlaces(type); },
      .rewarded = [this, type](int64_t) { return rewardedPlaces(type); },
      .texts = points ? grade::reward_mail_texts{"SendGiftPacksTitle1", "Mail_From", "SendGiftPacksContent1",
                                                 kReasonRankReward, kMediumGradeRoom}
                      : grade::reward_mail_texts{"SendGiftPacksTitle4", "Mail_From", "SendGiftPacksContent4",
                                                 kReasonRankReward, kMediumGradeRoom},
      .empty_asks_again = false,
      .started_line = points ? "中级场开始结算牛人榜" : "中级场开始结算幸运榜奖励",
      .empty_line = points ? "中级场牛人榜无数据结算" : "中级场幸运榜无数据结算",
      .mailing_line = points ? "中级场开始发放牛人榜奖励" : "中级场开始发放幸运榜奖励",
      .mailed_line = points ? "中级场发放牛人榜奖励完成" : nullptr,
      .done_line = points ? "中级场牛人榜结算完成" : "中级场幸运榜奖励结算完成",
  };
  if (points) {
    // The lucky list after the points list.
    steps.after = [this](int64_t) { luckySettlement_.check(); };
  } else {
    // The wipe empties both lists in memory, so it belongs to the lucky run; in the points run it
    // would drop lists before the lucky places had been settled.
    steps.wipe = [this](int64_t) { clearOldDays(); };
    // Both lists settled: today's are read again with new bands.
    steps.after = [this](int64_t) {
      // The bands are reset before the rebuilds below, which would otherwise work with those of
      // the previous day.
      pointsRanks->reset_bands();
      luckyRanks->reset_bands();
      rankTimer = 0.0;
      // Read once, so that both lists are built for the same day even if midnight falls between
      // the two calls.
      const int64_t today = settle_today();
      buildDailyRank(kPointsRank, today, false);
      buildDailyRank(kSingleMaxRank, today, false);
    };
  }
  return steps;
}

// Starts the points settlement only, since the lucky one follows from it. The result is true
// whatever the check finds, so a settlement problem does not fail the load.
bool MediumGradeSys::load() {
  pointsSettlement_.check();
  return true;
}

// A day change goes through the same check as a start.
void MediumGradeSys::on_new_day() { (void)load(); }

void MediumGradeSys::saveRankRecord(int type, const PointsRank& entry) {
  const int64_t day = yesterday_midnight();
  // Day, list and player together identify a settled place, so a player who is in both lists gets
  // two documents.
  const bson_doc key =
      bson_doc().add("genTime", settle_date(day)).add("rankType", type).add("playerId", entry.playerId);
  db_game* db = db_game::get_instance();
  // A failed write is logged and not reported to the caller, so the remaining places are still
  // attempted.
  if (!write_through(*db, db_worker::document_key(tbl_brinemorMiddleRoomRank, key),
                     db_worker::write{db_worker::write::kind::insert, tbl_brinemorMiddleRoomRank, key,
                                      settled_rank_doc(type, entry, day), false, true})) {
    get_logger()->errorFmt("MediumGradeSys::saveRankRecord : %s", db->get_last_error().c_str());
  }
}

void MediumGradeSys::storeSettledPlaces(int type) {
  const DailyRank* list =
      type == kPointsRank ? pointsRanks->find(yesterday_midnight()) : luckyRanks->find(yesterday_midnight());
  // The conditional yields a temporary list that lives as long as the loop; when there is no list
  // for yesterday it is empty and nothing is written.
  for (const auto& entry : list ? *list : DailyRank{}) saveRankRecord(type, *entry);
}

// Returns a pointer into the loaded table, not a copy, or null when no row covers the place.
const Fish_IntermediateRankingData* MediumGradeSys::findRankingRow(int type, int place) const {
  const Fish_IntermediateRankingData* found = nullptr;
  // The table is held by hash: of the rows that hold the place, the lowest ID is the first.
  for (const auto& [id, row] : Fish_IntermediateRanking::instance()->getMapData()) {
    // Both ends of the range belong to it: a row from 4 to 10 covers places 4 and 10 but not 11.
    if (row.mType != type || row.mStartRank > place || place > row.mEndRank) continue;
    // Keeping the lowest ID makes the choice independent of the iteration order: if rows 12 and 7
    // both cover place 5, row 7 is taken.
    if (!found || row.mID < found->mID) found = &row;
  }
  return found;
}

std::vector<grade::rewarded_place> MediumGradeSys::rewardedPlaces(int type) const {
  std::vector<grade::rewarded_place> places;
  const DailyRank* list =
      type == kPointsRank ? pointsRanks->find(yesterday_midnight()) : luckyRanks->find(yesterday_midnight());
  // Without a list for yesterday there is nobody to reward.
  if (!list) return places;
  for (const auto& entry : *list) {
    if (!entry) continue;
    const Fish_IntermediateRankingData* row = findRankingRow(type, entry->rank);
    // A place outside the table's ranges gets no reward mail, although storeSettledPlaces does not
    // filter it out of the stored ranks.
    if (!row) continue;
    // The score must come from the field its list ranks by. It is passed on ahead of the place: a
    // lucky entry with singleMax 900 in place 2 gives {900, 2}.
    const int64_t score = type == kSingleMaxRank ? entry->singleMax : entry->points;
    places.push_back(grade::rewarded_place{entry->playerId, entry->rank, row->mRewardList,
                                           {score, static_cast<int64_t>(entry->rank)}});
  }
  return places;
}

// Memory and database keep different spans: cached records of any day but today are dropped, while
// stored ones stay for kDaysKept days.
void MediumGradeSys::clearOldDays() {
  const int64_t today = settle_today();
  cache_.drop_if([today](const PointsRankPlayer& record) { return record.genTime->get() != today; });
  // The comparison is strict, so the day at the limit stays: on the 10th the limit is midnight of
  // the 7th, and documents of the 6th and earlier go.
  const bson_doc old = bson_doc().add("genTime", bson_doc().add("$lt", settle_date(getDayZeroTime(-kDaysKept))));
  db_game* db = db_game::get_instance();
  // If the removal fails it is logged and the lists are still reset below, so the new day does not
  // depend on it.
  if (!write_through(*db, db_worker::document_key(tbl_brinemorMiddlePlayer, old),
                     db_worker::write{db_worker::write::kind::remove, tbl_brinemorMiddlePlayer, old, {}, false,
                                      false})) {
    get_logger()->errorFmt("MediumGradeSys::clearOldDays : %s", db->get_last_error().c_str());
  }
  // Both lists and the builds noted in building_ are emptied here, before the `after` step starts
  // today's builds.
  pointsRanks->reset();
  luckyRanks->reset();
  building_.clear();
}

}  // namespace fish_medium_grade
