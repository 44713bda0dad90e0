// HighGradeSys's settlement and exchange: on the default server, yesterday's daily and last
// week's weekly lists are settled once (the settled places stored, the players mailed
// their rewards, the records, the cache and the lists wiped); the new day drops the lists
// of other days and weeks. Every database step goes through the game database's worker.
// The item exchange takes its costs and collects the drawn rewards for its caller. Game
// thread only.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "game_brinemor/tables/fish_senioritemexchangecfg.h"
#include "game_brinemor/tables/fish_seniorrankingcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/frame/weight_random.h"
#include "sshare/module/game_interfaces.h"

namespace fish_high_grade {

namespace settlement_detail {
namespace {

constexpr int32_t kRewardReason = 135;
constexpr int32_t kExchangeReason = 165;
// These two are compared with mType of Fish_SeniorRankingCFG, so they must match the table's
// numbering of the daily and weekly rows.
constexpr int kDailyType = 1;
constexpr int kWeeklyType = 2;
constexpr int kDone = 1;
constexpr int kRefused = 2;
constexpr int kTooFewItems = 86;

int64_t today() { return today_midnight(); }
int current_week() { return static_cast<int>(ToolHelper::get_instance()->getWeekIndex()); }
// Periods are kept in seconds here, while a BSON date counts milliseconds: 1700000000 becomes
// 1700000000000.
bson_date as_date(int64_t seconds) { return bson_date{seconds * 1000}; }
bson_doc settled_day_query(int64_t day) { return bson_doc().add("genTime", as_date(day)); }
bson_doc settled_week_query(int week) { return bson_doc().add("week", static_cast<int32_t>(week)); }
// The order decides the places: the higher rank score first, and of two equal scores the one with
// the smaller modifyTime, so whoever reached it earlier stands higher.
bson_doc by_rank_score() { return bson_doc().add("rankScore", -1).add("modifyTime", 1); }

// The reward row of the type holding the rank: the first found in the table's order.
const Fish_SeniorRankingCFGData* reward_row(int type, int rank) {
  // Both ends of a row's range count: a row from 4 to 10 holds ranks 4 and 10. Ranges of one type
  // should not overlap, since the table's iteration order would then pick the reward.
  for (const auto& [id, row] : Fish_SeniorRankingCFG::instance()->getMapData()) {
    if (row.mType == type && row.mStartRank <= rank && rank <= row.mEndRank) return &row;
  }
  return nullptr;
}

// The rewarded places of a settled list: robots skipped, at most `mails` places.
std::vector<grade::rewarded_place> rewarded_places(const RankList* list, int type, int mails) {
  std::vector<grade::rewarded_place> places;
  if (!list) return places;
  for (const auto& entry : *list) {
    // Counts the places already taken, not the entries walked, so skipped robots and ranks without
    // a reward row use up none of the allowance.
    if (static_cast<int>(places.size()) >= mails) break;
    // A skipped robot keeps its rank. With a robot first and a player second, the player still
    // gets the reward of rank 2.
    if (entry->isRobot) continue;
    const Fish_SeniorRankingCFGData* row = reward_row(type, entry->rank);
    if (!row) continue;
    // The two numbers after the reward list are the rank score and then the rank, in that order;
    // they travel with the place to the mailing step.
    places.push_back(grade::rewarded_place{
        entry->playerId, entry->rank, row->mRewardList,
        {static_cast<int64_t>(entry->rankScore), static_cast<int64_t>(entry->rank)}});
  }
  return places;
}

// A settled place's fields after its day or week.
constexpr auto kSettledFields = std::make_tuple(
    saved_entry::field{"playerId", &PointsRank::playerId},
    saved_entry::field{"nickName", &PointsRank::nickName},
    saved_entry::field{"rank", &PointsRank::rank},
    saved_entry::field{"headid", &PointsRank::headid},
    saved_entry::field{"frameid", &PointsRank::frameid},
    saved_entry::field{"fishScore", &PointsRank::fishScore},
    saved_entry::field{"monkeyScore", &PointsRank::monkeyScore},
    saved_entry::field{"rankScore", &PointsRank::rankScore});

// genTime in the entry is the list's key, so it means a week index for a weekly list and midnight
// in seconds for a daily one. The flag has to agree with the list the entry came from, or the key
// is written under the wrong name and unit.
bson_doc settled_rank(const PointsRank& entry, bool weekly) {
  bson_doc doc;
  if (weekly) {
    doc.add("week", static_cast<int64_t>(entry.genTime));
  } else {
    doc.add("genTime", as_date(entry.genTime));
  }
  return saved_entry::write(doc, entry, kSettledFields);
}

void remove_every(const std::string& collection, const char* who) {
  db_game* db = db_game::get_instance();
  // An empty query matches each document of the collection, whatever its day or week.
  const bson_doc every;
  // A failure is logged and not passed on, so the caller goes on to clear its memory either way.
  if (!write_through(*db, db_worker::document_key(collection, every),
                     db_worker::write{db_worker::write::kind::remove, collection, every, {}, false, false})) {
    get_logger()->errorFmt("%s : %s", who, db->get_last_error().c_str());
  }
}

// A row costs nothing when no cost count is above 0.
bool costless(const Fish_SeniorItemExchangeCFGData& row) {
  // Counts without a matching item id are ignored, as in exchangeItem. Empty cost lists give n = 0
  // and therefore a costless row.
  const std::size_t n = std::min(row.mItemId.size(), row.mItemCount.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (row.mItemCount[i] > 0) return false;
  }
  return true;
}

}  // namespace
}  // namespace settlement_detail

namespace sd = settlement_detail;

// ---- settlement ------------------------------------------------------------------------

void HighGradeSys::set_up_settlements() {
  // The steps get the period's key: midnight in seconds for a day, the index for a week. They
  // reach the lists through this at the time they run, so they may be set before loadConfig puts
  // the configured lists in place.
  dailySettlement_.set_steps({
      .name = "HighGradeSys daily",
      .kind = grade::period_kind::day,
      .settled_collection = tbl_brinemorAdvancedDailyRoomRank,
      .settled_query = &sd::settled_day_query,
      .build =
          [this](int64_t day, std::function<void(bool)> built) {
            // The answer may come after the system was destroyed, so the watch is tested before
            // any member is touched. The day is captured because the date may have moved on by
            // then.
            auto answer = [this, alive = alive_.watch(), day, built = std::move(built)](bool,
                                                                                         std::vector<bson_doc> ranked) {
              if (alive.expired()) return;
              const bool found = dailyRanks->build(day, ranked, true);
              // Without entries the list is dropped again, so that a settlement with nothing to
              // settle leaves no empty list behind; built then receives false.
              if (!found) dailyRanks->drop(day);
              built(found);
            };
            // Reads max_rank documents, the rewarded depth, where the running lists read twice
            // that. Robots among them count towards this number.
            read_sorted_later(*db_game::get_instance(), tbl_brinemorAdvancedDailyPlayer, sd::settled_day_query(day),
                              sd::by_rank_score(), dailyRanks->limits().max_rank, std::move(answer));
          },
      .store_places =
          [this](int64_t day) {
            // The list is dereferenced without a test, so this step may run only after build
            // reported true and before wipe clears the lists.
            for (const auto& entry : *dailyRanks->find(day)) {
              storeSettledRank(*entry, tbl_brinemorAdvancedDailyRoomRank, false);
            }
          },
      .rewarded =
          [this](int64_t day) {
            // rewarded_places accepts a null list and answers with no places, so this step needs
            // no test of its own.
            return sd::rewarded_places(dailyRanks->find(day), sd::kDailyType, dailyRanks->limits().max_rank);
          },
      .texts = {"SeniorDailyListTitle", "Mail_From", "SeniorDailyListContent", sd::kRewardReason, kHighRoomId},
      .wipe = [this](int64_t) { wipeDaily(); },
      .started_line = "大圣场开始日结算",
      .empty_line = "大圣场无日结算数据",
      .mailing_line = "大圣场开始发放日奖励",
      .mailed_line = "大圣场发放日奖励完成",
      .done_line = "大圣场日结算完成",
  });
  // The same steps keyed by week index. The settlement hands keys over as int64_t, hence the
  // narrowing to int for the week query.
  weeklySettlement_.set_steps({
      .name = "HighGradeSys weekly",
      .kind = grade::period_kind::week,
      .settled_collection = tbl_brinemorAdvancedWeeklyRoomRank,
      .settled_query = [](int64_t week) { return sd::settled_week_query(static_cast<int>(week)); },
      .build =
          [this](int64_t week, std::function<void(bool)> built) {
            auto answer = [this, alive = alive_.watch(), week, built = std::move(built)](
                              bool, std::vector<bson_doc> ranked) {
              // As for the day, nothing of the system may be used once the watch has expired.
              if (alive.expired()) return;
              const bool found = weeklyRanks->build(week, ranked, true);
              if (!found) weeklyRanks->drop(week);
              built(found);
            };
            read_sorted_later(*db_game::get_instance(), tbl_brinemorAdvancedWeeklyPlayer,
                              sd::settled_week_query(static_cast<int>(week)), sd::by_rank_score(),
                              weeklyRanks->limits().max_rank, std::move(answer));
          },
      .store_places =
          [this](int64_t week) {
            // Needs the list that build left, just like the daily step; the flag makes
            // storeSettledRank write "week" in place of "genTime".
            for (const auto& entry : *weeklyRanks->find(week)) {
              storeSettledRank(*entry, tbl_brinemorAdvancedWeeklyRoomRank, true);
            }
          },
      .rewarded =
          [this](int64_t week) {
            return sd::rewarded_places(weeklyRanks->find(week), sd::kWeeklyType, weeklyRanks->limits().max_rank);
          },
      .texts = {"SeniorWeeklyListTitle", "Mail_From", "SeniorWeeklyListContent", sd::kRewardReason, kHighRoomId},
      .wipe = [this](int64_t) { wipeWeekly(); },
      .started_line = "大圣场开始周结算",
      .empty_line = "大圣场无周结算数据",
      .mailing_line = "大圣场开始发放周奖励",
      .mailed_line = "大圣场发放周奖励完成",
      .done_line = "大圣场周结算完成",
  });
}

// Starts both settlement checks and reports true whatever they find, since their database answers
// may still be on the way.
bool HighGradeSys::load() {
  dailySettlement_.check();
  weeklySettlement_.check();
  return true;
}

void HighGradeSys::storeSettledRank(const PointsRank& entry, const std::string& collection, bool weekly) {
  const bson_doc doc = sd::settled_rank(entry, weekly);
  // Period and player together identify a settled place, so a player can have one place for each
  // settled day or week. The key must carry the same period value as the document built by
  // settled_rank.
  bson_doc key = weekly ? bson_doc().add("week", static_cast<int64_t>(entry.genTime))
                        : bson_doc().add("genTime", sd::as_date(entry.genTime));
  key.add("playerId", entry.playerId);
  db_game* db = db_game::get_instance();
  // A failed write is logged and the caller's loop carries on with the remaining places.
  if (!write_through(*db, db_worker::document_key(collection, key),
                     db_worker::write{db_worker::write::kind::insert, collection, key, doc, false, true})) {
    get_logger()->errorFmt("HighGradeSys::storeSettledRank : %s", db->get_last_error().c_str());
  }
}

// Documents, list and cached records go together. A cached record left behind could be stored
// again and bring an already settled score back.
void HighGradeSys::wipeDaily() {
  sd::remove_every(tbl_brinemorAdvancedDailyPlayer, "HighGradeSys::wipeDaily");
  dailyRanks->reset();
  dailyPlayers_.clear();
}

void HighGradeSys::wipeWeekly() {
  sd::remove_every(tbl_brinemorAdvancedWeeklyPlayer, "HighGradeSys::wipeWeekly");
  // Dropping the cache makes the next getWeeklyPlayer start from a new record instead of last
  // week's sums.
  weeklyPlayers_.clear();
  weeklyRanks->reset();
}

void HighGradeSys::on_new_day() {
  (void)load();
  // Drops yesterday's list too. A settlement whose read is answered later is not harmed, because
  // its build step makes the list anew from the documents.
  dailyRanks->keep_only(sd::today());
  weeklyRanks->keep_only(sd::current_week());
}

// ---- exchange --------------------------------------------------------------------------

int HighGradeSys::exchangeItem(i_game_player* player, int exchangeId, std::map<int, int>& rewards,
                               std::vector<int>& exchanged) {
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  const Fish_SeniorItemExchangeCFGData* row = Fish_SeniorItemExchangeCFG::instance()->getData(exchangeId);
  if (!logic || !row) return sd::kRefused;
  // The shortest of the three columns limits the draw, so the chosen index is valid in each of
  // them: 4 ids, 4 counts and 3 weights leave 3 choices.
  const std::size_t choices =
      std::min({row->mExchangeItemId.size(), row->mExchangeItemCount.size(), row->mExchangeItemWeight.size()});
  std::vector<int> weights(row->mExchangeItemWeight.begin(), row->mExchangeItemWeight.begin() + choices);
  // Negative weights become 0 and can't distort the draw.
  for (int& w : weights) w = std::max(w, 0);
  WeightRandom draw;
  // The draw is prepared before any cost is touched, so a row without a usable weight is refused
  // with the player's items unchanged.
  if (std::none_of(weights.begin(), weights.end(), [](int w) { return w > 0; }) || !draw.init(weights)) {
    get_logger()->errorFmt("Fish_SeniorItemExchangeCFG %d: no reward weight above 0", exchangeId);
    return sd::kRefused;
  }
  const std::size_t costs = std::min(row->mItemId.size(), row->mItemCount.size());
  // The stock of each cost is checked before the first one is taken; otherwise a shortage at the
  // second cost would leave the first already paid.
  for (std::size_t i = 0; i < costs; ++i) {
    if (logic->get_item_count(row->mItemId[i]) < row->mItemCount[i]) return sd::kTooFewItems;
  }
  for (std::size_t i = 0; i < costs; ++i) {
    // Counts of 0 or less are skipped: negating a negative count would hand items out instead of
    // taking them.
    if (row->mItemCount[i] > 0) (void)logic->add_item(row->mItemId[i], -row->mItemCount[i], sd::kExchangeReason, "");
  }
  const int chosen = draw.randIndex();
  // Adds to what the map already holds, so repeated exchanges in one request pile up. The reward
  // is just collected here; giving it to the player is left to the caller.
  if (chosen >= 0) rewards[row->mExchangeItemId[chosen]] += row->mExchangeItemCount[chosen];
  exchanged.push_back(exchangeId);
  return sd::kDone;
}

// Exchanges as much as the player can pay for, from the highest id down to 1, so higher ids get
// first call on shared cost items. The ids are expected to run from 1 to the number of rows. The
// result is kDone even when nothing was exchanged; the caller sees that from an empty exchanged.
int HighGradeSys::checkExchangeItems(i_game_player* player, std::map<int, int>& rewards, std::vector<int>& exchanged) {
  const auto& rows = Fish_SeniorItemExchangeCFG::instance()->getMapData();
  for (int id = static_cast<int>(rows.size()); id >= 1; --id) {
    const Fish_SeniorItemExchangeCFGData* row = Fish_SeniorItemExchangeCFG::instance()->getData(id);
    // A row that costs nothing would be paid for ever: once per request.
    const bool once = row && sd::costless(*row);
    // Each success lowers the stock, which ends the loop with kTooFewItems: 7 items at a cost of 3
    // give two exchanges and leave 1. An unknown id is refused on the first try.
    while (exchangeItem(player, id, rewards, exchanged) == sd::kDone && !once) {
    }
  }
  return sd::kDone;
}

}  // namespace fish_high_grade
