// ArenaMatchSys's lists, the day's settlement with its mails, and the start's catch-up.
#include <boost/make_shared.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "game_brinemor/systems/grade_rewards.h"
#include "game_brinemor/tables/fish_arenarankingcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"

using fish_arena_match::ArenaMatchRank;
using fish_arena_match::rank_rows;
using Arena = fish_space::FishPlayerArenaMatchProxy;

namespace {

constexpr int32_t kMailReason = 161;
// Compared with mType when rewards_of picks table rows, so the same place can pay differently in
// the daily and the weekly list.
constexpr int32_t kDayType = 1;
constexpr int32_t kWeekType = 2;

// BSON dates count milliseconds, the rest of this code whole seconds: 86400 becomes 86400000. The
// genTime queries and history keys below go through here, so an equality match on a day hits
// exactly.
bson_date date_of(int64_t seconds) { return bson_date{seconds * 1000}; }

int64_t today0() { return ToolHelper::get_instance()->getTodayZeroTime(); }
int32_t this_week() { return static_cast<int32_t>(ToolHelper::get_instance()->getWeekIndex()); }

// Every Fish_ArenaRankingCFG row of the type covering the place gives its items.
std::vector<int32_t> rewards_of(int32_t type, int rank) {
  // Ordered by ID, so the pairs come out in the same order whatever order getMapData has. Ranges
  // may overlap: with rows for places 1 to 3 and 1 to 10, place 2 gets the items of both.
  std::map<int, const Fish_ArenaRankingCFGData*> rows;  // by ID
  for (const auto& [id, row] : Fish_ArenaRankingCFG::instance()->getMapData()) {
    if (row.mType == type && row.mStartRank <= rank && rank <= row.mEndRank) rows[id] = &row;
  }
  std::vector<int32_t> pairs;
  for (const auto& [id, row] : rows) {
    // The output is flat, item then count. The shorter column sets the end: three items with two
    // counts give two pairs.
    for (std::size_t i = 0; i < row->mRewardItem.size() && i < row->mRewardCount.size(); ++i) {
      pairs.push_back(row->mRewardItem[i]);
      pairs.push_back(row->mRewardCount[i]);
    }
  }
  return pairs;
}

std::vector<grade::rewarded_place> places_of(const rank_rows& rows, int32_t type) {
  std::vector<grade::rewarded_place> places;
  for (const auto& row : rows) {
    places.push_back(grade::rewarded_place{row->playerId, row->rank, rewards_of(type, row->rank), {row->score, row->rank}});
  }
  return places;
}

const rank_rows& no_rows() {
  // The list getters return references, so the empty answer has to outlive the call.
  static const rank_rows none;
  return none;
}

}  // namespace

// ---- lists -----------------------------------------------------------------------------

void ArenaMatchSys::buildDayRank(int64_t day, bool settle, built_fn built) {
  // Without the list object nothing is read and built is not called.
  if (!day_ranks_) return;
  // The read answers later and the lambda holds a plain this, so it carries a watch on alive_ and
  // tests it before touching a member. The other delayed reads below follow the same pattern.
  std::weak_ptr<char> alive = alive_.watch();
  // The daily mark is inclusive: with list_condition_ at 100, a record with exactly 100 points is
  // read. The weekly query asks only for more than 0.
  const bson_doc query =
      bson_doc().add("genTime", date_of(day)).add("dayPoints", bson_doc().add("$gte", list_condition_));
  auto answer = [this, alive, day, settle, built = std::move(built)](bool, std::vector<bson_doc> found) {
    if (alive.expired()) return;
    if (settle) {
      get_logger()->infoFmt("竞技场日结算排行数量:%d 结果数量:%d", max_day_rank_, static_cast<int>(found.size()));
    }
    const bool listed = day_ranks_->build(day, found, settle);
    if (settle) {
      for (const auto& row : *day_ranks_->find(day)) {
        get_logger()->infoFmt("竞技场日结算排行:%d pid:%d score:%d", row->rank, row->playerId, row->score);
      }
    }
    if (built) built(listed);
  };
  // Highest points first, so the limit of max_day_rank_ cuts off the lowest records.
  read_sorted_later(*db_game::get_instance(), tbl_arenaMatchPlayer, query, bson_doc().add("dayPoints", -1),
                    max_day_rank_, std::move(answer));
}

void ArenaMatchSys::buildWeekRank(int32_t week, bool settle, built_fn built) {
  if (!week_ranks_) return;
  std::weak_ptr<char> alive = alive_.watch();
  const bson_doc query = bson_doc().add("week", week).add("weekPoints", bson_doc().add("$gt", 0));
  auto answer = [this, alive, week, settle, built = std::move(built)](bool, std::vector<bson_doc> found) {
    if (alive.expired()) return;
    if (settle) {
      get_logger()->infoFmt("竞技场周结算数量:%d 结果数量:%d", max_week_rank_, static_cast<int>(found.size()));
    }
    const bool listed = week_ranks_->build(week, found, settle);
    if (settle) {
      for (const auto& row : *week_ranks_->find(week)) {
        row->week = week;
        get_logger()->infoFmt("竞技场周结算排行:%d pid:%d score:%d", row->rank, row->playerId, row->score);
      }
    }
    if (built) built(listed);
  };
  read_sorted_later(*db_game::get_instance(), tbl_arenaMatchPlayer, query, bson_doc().add("weekPoints", -1),
                    max_week_rank_, std::move(answer));
}

const rank_rows& ArenaMatchSys::getDayRank(int64_t day) {
  // A loaded history list wins over the live one for the same day, even when it is empty. The
  // result is a reference into kept data: use or copy it before the list is loaded or updated
  // again.
  if (const auto kept = day_history_.find(day); kept != day_history_.end()) return kept->second;
  // A list not built yet is not made here: the next live update builds it from the records.
  const rank_rows* live = day_ranks_ ? day_ranks_->find(day) : nullptr;
  return live ? *live : no_rows();
}

const rank_rows& ArenaMatchSys::getWeekRank(int32_t week) {
  if (const auto kept = week_history_.find(week); kept != week_history_.end()) return kept->second;
  const rank_rows* live = week_ranks_ ? week_ranks_->find(week) : nullptr;
  return live ? *live : no_rows();
}

void ArenaMatchSys::updateLiveRank(const record_ptr& record) {
  if (!record || !day_ranks_ || !week_ranks_) return;
  day_ranks_->update(fish_arena_match::day_row_of(*record), today0());
  const ArenaMatchRank week_row = fish_arena_match::week_row_of(*record);
  // The same limit as in buildWeekRank's query: a week score of 0 gets no row. The day row above
  // is passed on whatever its score.
  if (week_row.score > 0) week_ranks_->update(week_row, this_week());
}

int ArenaMatchSys::findDayRankRow(int32_t player_id) const {
  return day_ranks_ ? day_ranks_->place_of(today0(), player_id) : 0;
}

int ArenaMatchSys::findWeekRankRow(int32_t player_id) const {
  return week_ranks_ ? week_ranks_->place_of(this_week(), player_id) : 0;
}

// Id 0 is ignored without a call to added. A player already kept is handed back as it is, and the
// vip, name and points given here are not applied. Otherwise the stored record is read first and
// then overwritten with them.
void ArenaMatchSys::addRankRobot(int32_t id, int32_t vip, int32_t head, int32_t frame, const std::string& name,
                                 int32_t points, std::function<void(const record_ptr&)> added) {
  if (id == 0) return;
  if (const record_ptr kept = findPlayer(id)) {
    if (added) added(kept);
    return;
  }
  get_logger()->infoFmt("竞技场 添加排行机器人 pid:%d dayPoint:%d weekPoint:%d", id, points, points);
  auto record = boost::make_shared<Arena>(tbl_arenaMatchPlayer);
  record->set_int(Arena::player_id, id);
  record->field(Arena::player_id).set_changed(false);
  std::weak_ptr<char> alive = alive_.watch();
  auto answer = [this, alive, record, id, vip, head, frame, name, points, added = std::move(added)](bool) {
    if (alive.expired()) return;
    // Checked again because another caller may have put a record for this id while the read was
    // pending; going on would replace it with a second object for the same id.
    if (const record_ptr kept = findPlayer(id)) {  // kept meanwhile
      if (added) added(kept);
      return;
    }
    const int64_t today = today0();
    record->set_int(Arena::player_id, id);
    record->set_text(Arena::nickName, name);
    record->set_int(Arena::viplv, vip);
    record->set_int(Arena::headid, head);
    record->set_int(Arena::frameid, frame);
    record->set_int(Arena::genTime, today);
    record->set_int(Arena::week, this_week());
    record->set_int(Arena::isrobot, 1);
    // dayPoints takes what updateBest returns for today, while weekPoints is simply set to points.
    // No set_ call touches DayScoreCheck here, so its changed flag is raised by hand before
    // store().
    record->set_int(Arena::dayPoints, record->dayScores().updateBest(today, points));
    record->field(Arena::DayScoreCheck).set_changed(true);
    record->set_int(Arena::weekPoints, points);
    (void)record->store();
    records_.put(kArenaRoom, id, record);
    if (added) added(record);
  };
  fish_space::match_record::read_stored(record, std::move(answer));
}

// ---- the settlement --------------------------------------------------------------------

void ArenaMatchSys::writeRecords(const bson_doc& query, const bson_doc& update, bool remove) {
  // The write covers every matching document, not one, and an update that matches nothing creates
  // none. An empty query matches the whole collection, which settleDay uses with remove at the
  // week's end.
  db_worker::write w;
  w.what = remove ? db_worker::write::kind::remove : db_worker::write::kind::update;
  w.collection = tbl_arenaMatchPlayer;
  w.query = query;
  w.update = update;
  w.upsert = false;
  w.just_one = false;
  w.multi = true;
  (void)write_through(*db_game::get_instance(), db_worker::document_key(tbl_arenaMatchPlayer, bson_doc()),
                      std::move(w));
}

// Order matters: the day's list, mails and guaranteed awards come first, as they rest on the
// records' points; only then does after_day change the records. On a Sunday it goes on to the
// week's end, otherwise it clears the day's fields. done, when given, runs after the last write
// has been handed over.
void ArenaMatchSys::settleDay(int64_t day, settle_mode mode, std::function<void()> done) {
  settled_day_ = day;
  get_logger()->info("竞技场开始日结算");
  std::weak_ptr<char> alive = alive_.watch();
  // The week's end, after the day's: its list, its mails, the records removed.
  auto week_end = [this, alive, day, done] {
    get_logger()->info("竞技场开始周结算");
    // Taken from the settled day, not the clock, so a settlement that runs past midnight still
    // closes the right week: Sunday 1970-01-11 gives week 0, the Monday after it week 1.
    const int32_t week = fish_arena_match::week_of_day(day);
    buildWeekRank(week, true, [this, alive, week, done](bool listed) {
      if (alive.expired()) return;
      if (listed) {
        sendWeekRankRewards(week);
        get_logger()->info("竞技场周结算完成");
      } else {
        get_logger()->info("竞技场周结算无数据");
      }
      // Runs with or without a weekly list, and with its empty query removes every player record.
      // It must stay behind buildWeekRank's answer, which is read from those same records.
      writeRecords(bson_doc(), bson_doc(), true);
      if (done) done();
    });
  };
  auto after_day = [this, alive, day, mode, done, week_end]() {
    if (alive.expired()) return;
    // Weeks begin on Monday, so Sunday is the last day. The day's fields need no clearing then,
    // since the week's end removes the whole records.
    if (fish_arena_match::is_sunday(day)) {
      week_end();
      return;
    }
    // $unset ignores the values, so the 1s are only fillers. The closed mode also clears
    // bulletCount and score; the start mode leaves those two.
    bson_doc fields = bson_doc().add("dayPoints", 1).add("joinCount", 1);
    if (mode == settle_mode::closed) fields.add("bulletCount", 1).add("score", 1);
    writeRecords(bson_doc().add("dayPoints", bson_doc().add("$gt", 0)), bson_doc().add("$unset", fields), false);
    if (done) done();
  };
  settleDayList(day, after_day);
}

// As long as the system lives and has its day list, then runs in each outcome: day already
// settled, nothing listed, or rewards sent. Callers can therefore hang their next step on it.
void ArenaMatchSys::settleDayList(int64_t day, std::function<void()> then) {
  std::weak_ptr<char> alive = alive_.watch();
  auto settle = [this, alive, day, then] {
    buildDayRank(day, true, [this, alive, day, then](bool listed) {
      if (alive.expired()) return;
      if (!listed) {
        get_logger()->info("竞技场日结算无数据");
        then();
        return;
      }
      sendDayRankRewards(day);
      // then waits for this read, because it leads to steps that unset or remove the dayPoints the
      // award query needs.
      sendGuaranteedAwards(day, [then] {
        get_logger()->info("竞技场日结算完成");
        then();
      });
    });
  };
  auto answer = [alive, day, settle, then](bool ok, const bson_doc& found) {
    if (alive.expired()) return;
    if (ok && !found.empty()) {
      get_logger()->infoFmt("竞技场 %lld 已结算", static_cast<long long>(day));
      then();
      return;
    }
    // Not known settled: settled now (a failed read too; the mails are keyed one a place).
    settle();
  };
  read_later(*db_game::get_instance(), tbl_arenaMatchDayRank, bson_doc().add("genTime", date_of(day)), std::nullopt,
             std::move(answer));
}

// The mails are handed over before the history rows. Those rows are what settleDayList looks for,
// so if the process stops in between, the day still counts as unsettled and a later run takes it
// up again.
void ArenaMatchSys::sendDayRankRewards(int64_t day) {
  const auto* rows = day_ranks_ ? day_ranks_->find(day) : nullptr;
  if (!rows) return;
  (void)grade::send_reward_mails({"ArenaRankingTitle1", "Mail_From", "ArenaRankingContent1", kMailReason, kArenaRoom},
                                 places_of(*rows, kDayType));
  for (const auto& row : *rows) {
    // Keyed by the day and the player: written again (a replay), it is still one place.
    const bson_doc key = bson_doc().add("genTime", date_of(day)).add("player_id", row->playerId);
    db_worker::write w{db_worker::write::kind::insert, tbl_arenaMatchDayRank, key,
                       fish_arena_match::day_history_doc(*row, day)};
    (void)write_through(*db_game::get_instance(), db_worker::document_key(tbl_arenaMatchDayRank, key), std::move(w));
  }
}

void ArenaMatchSys::sendWeekRankRewards(int32_t week) {
  const auto* rows = week_ranks_ ? week_ranks_->find(week) : nullptr;
  if (!rows) return;
  (void)grade::send_reward_mails({"ArenaRankingTitle2", "Mail_From", "ArenaRankingContent2", kMailReason, kArenaRoom},
                                 places_of(*rows, kWeekType));
  for (const auto& row : *rows) {
    const bson_doc key = bson_doc().add("week", week).add("player_id", row->playerId);
    // The document's day is the day of writing: a catch-up on Wednesday stores Wednesday, not the
    // week's Sunday. The key leaves it out and holds only week and player.
    db_worker::write w{db_worker::write::kind::insert, tbl_arenaMatchWeekRank, key,
                       fish_arena_match::week_history_doc(*row, today0(), week)};
    (void)write_through(*db_game::get_instance(), db_worker::document_key(tbl_arenaMatchWeekRank, key), std::move(w));
  }
}

void ArenaMatchSys::sendGuaranteedAwards(int64_t day, std::function<void()> done) {
  std::weak_ptr<char> alive = alive_.watch();
  // Strictly more than award_points_: with the mark at 500, a record with 500 points gets nothing
  // and one with 501 is awarded.
  const bson_doc query =
      bson_doc().add("genTime", date_of(day)).add("dayPoints", bson_doc().add("$gt", award_points_));
  auto answer = [this, alive, done = std::move(done)](bool, std::vector<bson_doc> found) {
    if (alive.expired()) return;
    std::vector<grade::rewarded_place> places;
    for (const bson_doc& doc : found) {
      const auto id = doc.get("player_id");
      if (!id || !id->is_number()) continue;
      if (const auto robot = doc.get("isrobot"); robot && robot->type() == BSON_TYPE_BOOL && robot->boolean()) continue;
      const auto points = doc.get("dayPoints");
      // Place 0, as this award does not depend on a rank. The reward is a single pair, the diamond
      // item and its count.
      places.push_back(grade::rewarded_place{id->number_as_int32(),
                                             0,
                                             {fish_space::kDiamondItem, award_diamonds_},
                                             {points ? points->number_as_int32() : 0, award_diamonds_}});
    }
    grade::reward_mail_texts texts{"ArenaShortlistAwardTitle", "Mail_From", "ArenaShortlistAwardContent", kMailReason,
                                   kArenaRoom};
    texts.fixed_key = "room_11_guaranteed";
    (void)grade::send_reward_mails(texts, places);
    if (done) done();
  };
  // No order and a limit of 0, which MongoDB takes as none: the award is for the records over the
  // mark, not for a top group.
  read_sorted_later(*db_game::get_instance(), tbl_arenaMatchPlayer, query, bson_doc(), 0, std::move(answer));
}

// ---- the start -------------------------------------------------------------------------

bool ArenaMatchSys::load() {
  // Settling and clearing are left to the default server, so that they are not repeated by the
  // others, which only load.
  if (!is_default_server()) {
    loadRanks();
    return true;
  }
  std::weak_ptr<char> alive = alive_.watch();
  // Fixed once for the whole chain, so steps that cross midnight keep to the same day and week.
  // The lambdas stand in reverse: yesterday's list runs first, then last week's, then the clearing
  // of stale records, then loadRanks.
  const int64_t today = today0();
  const int64_t yesterday = yesterday_midnight();
  const int32_t last_week = this_week() - 1;
  // Each step after the one before, so that no read sees a later step's writes.
  auto stale_then_ranks = [this, alive, today] {
    if (alive.expired()) return;
    // Every stale record, rank robots' too (they have no joins): its day is settled.
    writeRecords(bson_doc().add("genTime", bson_doc().add("$ne", date_of(today))),
                 bson_doc().add("$unset",
                                bson_doc().add("dayPoints", 1).add("joinCount", 1).add("bulletCount", 1).add("score", 1)),
                 false);
    loadRanks();
  };
  auto last_week_step = [this, alive, last_week, stale_then_ranks] {
    if (alive.expired()) return;
    get_logger()->info("竞技场检测上周结算");
    buildWeekRank(last_week, true, [this, alive, last_week, stale_then_ranks](bool listed) {
      if (alive.expired()) return;
      if (listed) {
        sendWeekRankRewards(last_week);
        get_logger()->info("竞技场上周结算完成");
        // Only last week's records go, and only when that week was listed. Unlike at settleDay's
        // week end, records of the running week may already exist and have to stay.
        writeRecords(bson_doc().add("week", last_week), bson_doc(), true);
      } else {
        get_logger()->info("竞技场上周结算无数据");
      }
      stale_then_ranks();
    });
  };
  get_logger()->info("竞技场检测昨日结算");
  settleDayList(yesterday, last_week_step);
  return true;
}

void ArenaMatchSys::loadHistory(bool day_list, int64_t key) {
  std::weak_ptr<char> alive = alive_.watch();
  const std::string& collection = day_list ? tbl_arenaMatchDayRank : tbl_arenaMatchWeekRank;
  const bson_doc query = day_list ? bson_doc().add("genTime", date_of(key))
                                  : bson_doc().add("week", static_cast<int32_t>(key));
  const int limit = day_list ? max_day_rank_ : max_week_rank_;
  read_sorted_later(*db_game::get_instance(), collection, query, bson_doc().add("score", -1), limit,
                    [this, alive, day_list, key](bool, std::vector<bson_doc> found) {
                      if (alive.expired()) return;
                      rank_rows rows;
                      for (const bson_doc& doc : found) rows.push_back(fish_arena_match::history_row(doc));
                      if (day_list) {
                        // Replaces the day's entry whole. An empty answer makes an entry as well,
                        // and getDayRank then returns that empty list without asking the live one.
                        day_history_[key] = std::move(rows);
                      } else {
                        week_history_[static_cast<int32_t>(key)] = std::move(rows);
                      }
                    });
}

void ArenaMatchSys::loadRanks() {
  const int64_t today = today0();
  loadHistory(true, yesterday_midnight());
  loadHistory(true, getDayZeroTime(-2));
  loadHistory(false, this_week() - 1);
  // When the day is already over at a start, the default server settles it now instead of building
  // live lists; other servers build them all the same.
  const bool over = phases_.day_over();
  if (over && is_default_server()) {
    settleDay(today, settle_mode::start);
    // The settlement's reads may still be pending here, but they go to the stored collection, so
    // it does not need the cached records.
    records_.drop();
    return;
  }
  buildDayRank(today, false);
  buildWeekRank(this_week(), false);
}
