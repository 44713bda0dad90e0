/*
 * Keeps the players' scores of a season and ranks them: a gain updates the cached record, the
 * player's entry in the rank map and, once the stored document is known, the rank cache's sorted
 * set. The running phase rebuilds the ranking from the database on entry and every 1800 s; in
 * between, a request for the list may refresh it from the sorted set. Both paths fill the same top
 * list, thresholds and shared entries. Ranking reads answer through callbacks that first test the
 * alive guard, so the method starting one returns what is known now. Settling chains such
 * callbacks: save, read, mail, history, removal, reset.
 */
#include "game_brinemor/systems/qualifying/qualifying_sys.h"

#include <algorithm>
#include <utility>

#include "fish_activity2.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishrankcfg.h"
#include "game_brinemor/tables/fish_fishrankrankingcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"

namespace fish_qualifying {
namespace {

// The answers of receiveReward. Only 1 pays items and marks the claim; the other three are
// returned before the claimed list is changed.
constexpr int kResultSuccess = 1;
constexpr int kResultFail = 2;
constexpr int kResultReceived = 48;
constexpr int kResultNotEnough = 86;

struct local_month {
  int year;
  int month;
};
// Splits a time in the server's local zone. The C library counts years from 1900 and months from
// 0, so tm_year 120 with tm_mon 11 gives 2020 and 12.
local_month month_of(time_t now) {
  std::tm parts{};
  localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1};
}

// The band of a place above 3: 0 up to 5, 1 up to 10, 2 up to 20, 3 up to 50, else 4.
int band_of(int place, const std::array<int, kBands>& limits) {
  // The limits are inclusive and must ascend, as the first match wins: place 10 gives band 1,
  // place 11 band 2. The last limit is not compared, so 51 and 120 both give 4 and the result is a
  // valid index for thresholds_.
  for (int band = 0; band < kBands - 1; ++band) {
    if (place <= limits[static_cast<size_t>(band)]) return band;
  }
  return kBands - 1;
}

// The comparison is strict: with above = 1, a document of score 1 does not match and one of score
// 2 does.
bson_doc season_query(int season, int64_t above) {
  return bson_doc().add("season", season).add("score", bson_doc().add("$gt", static_cast<long long>(above)));
}

}  // namespace

QualifyingSys::QualifyingSys() {
  // A record is usable before its stored document has been read. These rules close that gap: adopt
  // merges the document into the record already in use, and answered publishes the score that
  // addScore held back.
  cache_.set_rules({
      .create = [] { return QualifyingPlayer::create(); },
      .read = [](int32_t id, const player_ptr& into,
                 std::function<void(bool, bool)> answer) { into->load(id, std::move(answer)); },
      .adopt = [this](QualifyingPlayer& made, QualifyingPlayer& stored) { take_stored(made, stored); },
      .store = [](QualifyingPlayer& record) { record.save(); },
      .answered =
          [this](QualifyingPlayer& made) {
            // An entry made while the read was open carries only the score gained since then, so
            // it is brought up to the record's full score.
            if (const auto found = rankMap_.find(made.playerId->get()); found != rankMap_.end()) {
              found->second->score = made.score->get();
            }
            if (made.score->get() > 0) send_score(made.playerId->get(), made.score->get());
          },
  });
}

QualifyingSys::~QualifyingSys() = default;

// November 2020 gives 202011, while a date from 2021 on gives 0. onRunningTick compares this with
// season_, which init sets to 0, so from 2021 on a change of month does not start settling.
int QualifyingSys::currentSeason(time_t now) {
  const local_month m = month_of(now);
  return m.year < 2021 ? m.year * 100 + m.month : 0;
}

// January has to step back into the year before: January 2024 gives 202312, March 2024 gives
// 202402.
int QualifyingSys::lastSeason(time_t now) {
  const local_month m = month_of(now);
  return m.month == 1 ? (m.year - 1) * 100 + 12 : m.year * 100 + m.month - 1;
}

void QualifyingSys::set_season_span() {
  const local_month m = month_of(ToolHelper::get_instance()->getTime());
  seasonStart_ = mktime_local(m.year, m.month, 1, 0, 0, 0);
  // The end is the first midnight of the following month, so December needs the next year:
  // December 2024 ends at 1 January 2025.
  seasonEnd_ = m.month == 12 ? mktime_local(m.year + 1, 1, 1, 0, 0, 0) : mktime_local(m.year, m.month + 1, 1, 0, 0, 0);
}

void QualifyingSys::init() {
  saveTimer_ = reloadTimer_ = refreshTimer_ = 0.0;
  season_ = 0;
  phase_ = kIdle;
  machine_.clearCallbacks();
  machine_.init(kIdle, kIdle);
  // The season runs from start-up: the idle tick enters the running phase.
  (void)machine_.addState(
      kIdle, [] {},
      [this](double) {
        machine_.setNextState(kRunning);
        machine_.switchState();
      });
  (void)machine_.addState(kRunning, [this] { onRunningEnter(); }, [this](double elapsed) { onRunningTick(elapsed); });
  (void)machine_.addState(kSettling, [this] { onSettleEnter(); }, [](double) {});
  bandLimits_ = {5, 10, 20, 50, 100};
  minScore_ = base_info_value("FishRank");
  // Needs minScore_ from the line before. A band that no ranked player reaches keeps this value,
  // so getRankScore answers the minimum for it.
  thresholds_.fill(minScore_);
  // The last rewarded place sets the depth of the whole ranking: it limits the database read, the
  // sorted set's range and the settled list. A table without rows must not give a negative size.
  maxRank_ = std::max(0, xml_table::largestEndRank(Fish_FishRankRankingCFG::instance()->getMapData(),
                                                   [](const auto&) { return true; }));
  set_season_span();
  // Taken once here; later only the answer in reconnect_rank_cache changes it.
  cacheConnected_ = rank_cache::get_instance()->isConnected();
}

bool QualifyingSys::load() {
  if (!is_default_server()) return true;
  const int last = lastSeason(ToolHelper::get_instance()->getTime());
  // The month is captured with the request, so the answer settles the season that was asked about
  // even if the month turns before it arrives.
  auto answer = [this, alive = alive_.watch(), last](bool ok, const bson_doc& found) {
    if (alive.expired() || !ok || found.empty()) return;
    get_logger()->info("段位赛上赛季开始始结算");
    // No follow-up is passed: this settles an older season beside the running one, whose records
    // and lists must not be reset.
    settleSeason(last, "段位赛上赛季结算完成", "段位赛上赛季无数据结算", {});
  };
  read_later(*db_game::get_instance(), tbl_qualifying_activity, season_query(last, 1), std::nullopt,
             std::move(answer));
  return true;
}

void QualifyingSys::heartbeat(double elapsed) {
  machine_.update(elapsed);
  // Counted outside the phase machine, so saving goes on while a season is being settled. The
  // timer restarts from 0 without carrying the excess over 60 s.
  saveTimer_ += elapsed;
  if (saveTimer_ > kSavePeriod) {
    saveTimer_ = 0.0;
    savePlayers();
  }
}

void QualifyingSys::exit() { savePlayers(); }

// ---- records ---------------------------------------------------------------------------------

QualifyingSys::player_ptr QualifyingSys::getPlayer(i_game_player* host) {
  // Both conditions are needed before low_id and the profile are read from the host.
  if (!host || !fish_space::item_owner_of(host)) return {};
  const int32_t id = low_id(*host);
  auto make = [this, host] {
    player_ptr made = QualifyingPlayer::create();
    grade::take_profile(*made, *host, *made->vip);
    // The record must carry the season before its document arrives, because take_stored compares
    // the stored season with season_ and rank queries select by season.
    made->season->set(season_);
    return made;
  };
  player_ptr record = cache_.get(id, make);
  // Gives the player a rank entry at once, so later score and profile changes have one to update.
  if (record && !rankMap_.count(id)) rankMap_[id] = entry_of_record(*record);
  return record;
}

void QualifyingSys::take_stored(QualifyingPlayer& made, QualifyingPlayer& stored) {
  if (stored.season->get() != season_) return;  // another season's document: settled apart
  // Points earned during the read are added, not overwritten: 500 stored and 30 gained meanwhile
  // give 530.
  made.score->set(stored.score->get() + made.score->get());
  for (field_intlist* list : {made.seasonNorRecvIds.get(), made.seasonAdvRecvIds.get()}) {
    const field_intlist& from = list == made.seasonNorRecvIds.get() ? *stored.seasonNorRecvIds : *stored.seasonAdvRecvIds;
    // The claimed lists are joined without duplicates. Losing a stored id here would let that
    // division's reward be claimed a second time.
    for (int32_t id : from.get_list()) {
      if (!list->contains(id)) list->push_back(id);
    }
  }
}

// Copies the record's present values; later changes have to be written to both objects. The rank
// is not set here but comes from a ranking read.
QualifyingSys::rank_ptr QualifyingSys::entry_of_record(const QualifyingPlayer& record) {
  auto entry = std::make_shared<QualifyingRank>();
  entry->playerId = record.playerId->get();
  entry->score = record.score->get();
  entry->vip = record.vip->get();
  entry->headid = record.headid->get();
  entry->frameid = record.frameid->get();
  entry->nickName = record.nickName->get();
  entry->season = season_;
  return entry;
}

void QualifyingSys::addScore(const player_ptr& record, int64_t delta) {
  if (!record) return;
  // The record is changed first, since both the rank entry and the sorted set take its new total,
  // not the delta.
  record->score->add(delta);
  const int32_t id = record->playerId->get();
  if (const auto found = rankMap_.find(id); found != rankMap_.end()) found->second->score = record->score->get();
  // While the document is read the score is only what came meanwhile: sent at the answer.
  if (!cache_.reading(id)) send_score(id, record->score->get());
}

int QualifyingSys::division(QualifyingPlayer& record) const {
  const auto& rows = Fish_FishRankCFG::instance()->getMapData();
  record.division = 0;
  // Walks down from the top row so that the first threshold reached is the highest. With
  // thresholds 100, 200 and 300, a score of 250 fails row 3 and stops at 2. Row keys are expected
  // to run from 1 to the row count; a gap is skipped.
  for (int n = static_cast<int>(rows.size()); n >= 1; --n) {
    const auto row = rows.find(n);
    if (row == rows.end()) continue;
    if (record.score->get() >= xml_table::readInt64(row->second.mIntegral)) {
      record.division = n;
      break;
    }
  }
  return record.division;
}

int QualifyingSys::receiveReward(i_game_player* host, int index, int type) {
  if (index < 1) return kResultFail;
  fish_space::item_owner* player = host ? fish_space::item_owner_of(host) : nullptr;
  if (!player || (type != 1 && type != 2)) return kResultFail;
  const player_ptr record = getPlayer(host);
  // A claim waits for the stored claims: a record still being read may not know them.
  if (!record || cache_.reading(record->playerId->get())) return kResultFail;
  // The division is worked out afresh from the score. Any division up to it can be claimed, so a
  // player in division 3 may still take the rewards of 1 and 2.
  if (division(*record) < index) return kResultNotEnough;
  field_intlist& claimed = type == 1 ? *record->seasonNorRecvIds : *record->seasonAdvRecvIds;
  if (claimed.contains(index)) return kResultReceived;
  // Holding the item is enough: it is checked here and not taken away.
  if (type == 2 && player->get_item_count(kAdvancedItem) <= 0) return kResultNotEnough;
  const auto& rows = Fish_FishRankCFG::instance()->getMapData();
  const auto row = rows.find(index);
  if (row == rows.end()) return kResultFail;
  // Marked before paying, so the index already counts as claimed while the items are being added.
  // The missing row has been ruled out above, so a failed claim leaves no mark.
  claimed.push_back(index);
  const std::vector<int>& ids = type == 1 ? row->second.mRankRewardId : row->second.mSeaGodRewardId;
  const std::vector<int>& counts = type == 1 ? row->second.mRankRewardCount : row->second.mSeaGodRewardCount;
  // Ids and counts pair by position and the shorter list ends the payment: two ids with one count
  // pay one item.
  for (size_t i = 0; i < ids.size() && i < counts.size(); ++i) {
    (void)player->add_item(ids[i], counts[i], kRewardReason, "");
  }
  if (fish_space::db_log* log = log_db()) writeQualifyingDivision(*log, type, index);
  (void)cache_.store(record->playerId->get());
  return kResultSuccess;
}

void QualifyingSys::sendQualifyingInfo(i_game_player* host) {
  if (phase_ != kRunning) return;
  fish_space::item_owner* player = host ? fish_space::item_owner_of(host) : nullptr;
  const player_ptr record = player ? getPlayer(host) : player_ptr();
  if (!record) return;
  auto reply = require_reply<fish_protocols::packetl2c_get_qualifying_info_result>();
  reply->set_starttime(static_cast<int32_t>(seasonStart_));
  reply->set_endtime(static_cast<int32_t>(seasonEnd_));
  reply->set_score(record->score->get());
  const int divisions = static_cast<int>(Fish_FishRankCFG::instance()->getMapData().size());
  // The flags are positional: element 0 of each repeated field belongs to division 1. Both fields
  // get one flag per division, claimed or not, so the receiver can index them alike.
  for (int i = 1; i <= divisions; ++i) {
    reply->add_divisionnormreceived(record->seasonNorRecvIds->contains(i));
    reply->add_divisionadvanreceived(record->seasonAdvRecvIds->contains(i));
  }
  // Name, level and looks come from the live player, not from the record, while the score comes
  // from the record.
  const play::player_identity& who = *player;
  fish_protocols::qualifyingRankInfo* mine = reply->mutable_myrankinfo();
  mine->set_playerid(low_id(*host));
  mine->set_nickname(who.get_nickname());
  mine->set_vip(who.get_vip_level());
  mine->set_headid(who.headid().get());
  mine->set_frameid(who.frameid().get());
  mine->set_score(record->score->get());
  // The rank shown is the one last answered. This call also asks for a newer one, which a later
  // request will show.
  const rank_ptr entry = getPlayerRank(low_id(*host));
  mine->set_rank(entry ? entry->rank : 0);
  (void)host->send_msg(reply);
}

// ---- phases ----------------------------------------------------------------------------------

void QualifyingSys::onRunningEnter() {
  phase_ = kRunning;
  grade::profile_events::steps steps;
  // Record and entry are updated separately because either can exist alone: a player read from the
  // ranking may have no cached record.
  steps.vip = [this](int32_t id, signed char level, i_game_player*) {
    if (const player_ptr record = cache_.find(id)) set_if_changed(*record->vip, level);
    if (const auto found = rankMap_.find(id); found != rankMap_.end()) found->second->vip = level;
  };
  steps.looks = [this](int32_t id, short head, short frame) {
    if (const player_ptr record = cache_.find(id)) grade::take_looks(*record->headid, *record->frameid, head, frame);
    if (const auto found = rankMap_.find(id); found != rankMap_.end()) {
      found->second->headid = head;
      found->second->frameid = frame;
    }
  };
  // The record leaves with its player (stored first), so the cache holds the players online.
  steps.left = [this](int32_t id) { cache_.leave(id); };
  profile_.subscribe(std::move(steps));
  loadRankFromDB(season_, false);
}

void QualifyingSys::onRunningTick(double elapsed) {
  // Tested before the timers, so no reload of the old season starts in the tick that leaves the
  // phase.
  if (currentSeason(ToolHelper::get_instance()->getTime()) != season_) {
    machine_.setNextState(kSettling);
    return;
  }
  reloadTimer_ += elapsed;
  refreshTimer_ += elapsed;
  if (reloadTimer_ > kReloadPeriod) {
    reconnect_rank_cache();
    reloadTimer_ = 0.0;
    // The reload rebuilds the top list anyway, so the next refresh from the sorted set waits a
    // full period.
    refreshTimer_ = 0.0;
    loadRankFromDB(season_, false);
  }
}

void QualifyingSys::onSettleEnter() {
  phase_ = kSettling;
  // Must come before the ranking is read: a sorted read runs after the writes posted before it, so
  // the settlement sees the final scores.
  savePlayers();
  const int settled = season_;
  // Another server only starts its season again: the default one pays and wipes.
  if (!is_default_server()) {
    resetSeason(settled, false);
    return;
  }
  // The reset runs only from the last callback. Until then the phase stays settling and
  // sendQualifyingInfo sends nothing.
  settleSeason(settled, "排位结算完成", nullptr, [this, settled] { resetSeason(settled, true); });
}

void QualifyingSys::resetSeason(int settled, bool wiped) {
  profile_.subscribe({});
  // Drops the records without saving them, so callers must have saved before; onSettleEnter does.
  cache_.clear();
  topList_.clear();
  rankMap_.clear();
  // The finished season's number is passed in because the sorted set is named by it.
  if (wiped) send_del(settled);
  thresholds_.fill(minScore_);
  set_season_span();
  machine_.setNextState(kIdle);
  phase_ = kIdle;
}

// Both lines are kept as bare pointers until the answers arrive, so they must be string literals
// or live as long. `after` may be empty; otherwise it runs once the chain ends, whether or not the
// history was confirmed.
void QualifyingSys::settleSeason(int season, const char* done_line, const char* empty_line,
                                 std::function<void()> after) {
  auto built = [this, alive = alive_.watch(), season, done_line, empty_line, after = std::move(after)](bool found) {
    if (alive.expired()) return;
    // False stands for an empty season and for a failed read alike. Neither sends mails nor
    // removes documents.
    if (!found) {
      if (empty_line) get_logger()->info(empty_line);
      settledList_.clear();
      if (after) after();
      return;
    }
    // The mails, then the history, then the season's documents, whose presence marks the
    // season unsettled: a stop before they are removed settles it again at the next start,
    // and its mails, the same mails, and its history, keyed by season and player, stay one
    // each.
    (void)grade::send_reward_mails({.title_key = "FishRankTitle",
                                    .sender_key = "Mail_From",
                                    .content_key = "FishRankContent",
                                    .reason = kRewardReason,
                                    .fixed_key = std::string()},
                                   rewardedPlaces(season));
    db_game* db = db_game::get_instance();
    const int64_t day = today_midnight();
    for (const rank_ptr& entry : settledList_) {
      const bson_doc key = bson_doc().add("season", season).add("playerId", entry->playerId);
      (void)write_through(*db, db_worker::document_key(tbl_qualifyingRank, key),
                          db_worker::write{db_worker::write::kind::insert, tbl_qualifyingRank, key,
                                           history_doc(*entry, day), false, true});
    }
    // Mails and history have been built from the list by now, and nothing further down the chain
    // uses it.
    settledList_.clear();
    // A sorted read is carried out after every write posted before it: the history is in
    // when it answers.
    auto kept = [this, alive, season, done_line, after](bool ok, std::vector<bson_doc>) {
      if (alive.expired()) return;
      db_game* db = db_game::get_instance();
      // Without this confirmation the documents stay, as they are what lets a later start find the
      // season unsettled.
      if (!ok) {
        get_logger()->errorFmt("QualifyingSys: season %d's history not confirmed; it is settled again at the next start",
                               season);
      } else if (!write_through(*db, db_worker::document_key(tbl_qualifying_activity, bson_doc()),
                                db_worker::write{db_worker::write::kind::remove, tbl_qualifying_activity,
                                                 bson_doc().add("season", season), {}, false, false})) {
        get_logger()->errorFmt("QualifyingSys: season %d's documents not removed: %s", season,
                               db->get_last_error().c_str());
      } else if (done_line) {
        get_logger()->info(done_line);
      }
      if (after) after();
    };
    // Serves only as a barrier behind the history writes: one document is enough and its content
    // is ignored.
    read_sorted_later(*db, tbl_qualifyingRank, bson_doc().add("season", season), bson_doc(), 1, std::move(kept));
  };
  loadRankFromDB(season, true, std::move(built));
}

std::vector<grade::rewarded_place> QualifyingSys::rewardedPlaces(int season) const {
  std::vector<grade::rewarded_place> places;
  const auto& rows = Fish_FishRankRankingCFG::instance()->getMapData();
  for (const rank_ptr& entry : settledList_) {
    if (!entry) continue;
    // Both ends of a row's range are inclusive and the first matching row is taken. A place that
    // falls between the ranges gets no mail.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
      return r.second.mStartRank <= entry->rank && entry->rank <= r.second.mEndRank;
    });
    if (row == rows.end()) continue;
    grade::rewarded_place place{entry->playerId, entry->rank, {}, {static_cast<int64_t>(entry->rank)},
                                {static_cast<int64_t>(season)}};
    // Rewards are laid out flat as id, count, id, count. Items {10, 11} with counts {5} give {10,
    // 5, 11, 0}, so a missing count becomes 0 and the pairs stay aligned.
    for (size_t i = 0; i < row->second.mRewardItme.size(); ++i) {
      place.rewards.push_back(row->second.mRewardItme[i]);
      place.rewards.push_back(i < row->second.mRewardCount.size() ? row->second.mRewardCount[i] : 0);
    }
    places.push_back(std::move(place));
  }
  return places;
}

// ---- rank lists --------------------------------------------------------------------------------

void QualifyingSys::loadRankFromDB(int season, bool settle, std::function<void(bool found)> done) {
  // Only one ranking read runs at a time; a second caller is told at once whether the present list
  // holds anything. Settling reads are exempt, because they must deliver their own season.
  if (!settle && readingRanks_) {
    if (done) done(!topList_.empty());
    return;
  }
  if (!settle) readingRanks_ = true;
  auto answer = [this, alive = alive_.watch(), season, settle, done = std::move(done)](bool ok,
                                                                                       std::vector<bson_doc> found) {
    if (alive.expired()) return;
    if (!settle) readingRanks_ = false;
    // A failed read returns before anything is cleared, so the lists and thresholds of the last
    // good read stay in use.
    if (!ok) {
      if (done) done(false);
      return;
    }
    rank_list& list = settle ? settledList_ : topList_;
    list.clear();
    if (!settle) rankMap_.clear();
    for (size_t index = 0; index < found.size(); ++index) {
      // The place follows the position in the sorted result, so a document that cannot be turned
      // into an entry still uses up its place and those behind it do not move up.
      const int place = static_cast<int>(index) + 1;
      auto entry = std::make_shared<QualifyingRank>();
      if (rank_entry_of(found[index], season, place, *entry)) {
        if (settle) {
          if (place <= maxRank_) list.push_back(entry);
        } else {
          rankMap_[entry->playerId] = entry;
          send_score(entry->playerId, entry->score);
          if (place > 3) {
            // Later places overwrite earlier ones, so a band ends with the score of its lowest
            // place read: places 4 and 5 both write index 0, and place 5's score remains.
            thresholds_[static_cast<size_t>(band_of(place, bandLimits_))] = entry->score;
          } else {
            list.push_back(entry);
          }
        }
      }
      if ((settle && place >= maxRank_) || static_cast<int>(index) > 2 * maxRank_) break;
    }
    if (!settle) {
      // Records cached meanwhile keep their entries.
      for (const auto& [id, record] : cache_.records()) {
        if (!rankMap_.count(id)) rankMap_[id] = entry_of_record(*record);
      }
    }
    if (done) done(!list.empty());
  };
  read_sorted_later(*db_game::get_instance(), tbl_qualifying_activity, season_query(season, minScore_),
                    sort_qualifying_score, maxRank_, std::move(answer));
}

void QualifyingSys::refreshRankFromRedis() {
  redis_worker* writer = rank_writer();
  if (!writer || refreshing_) return;
  refreshing_ = true;
  const int season = season_;
  // The range of zrevrange includes its last index and counts from 0, so 100 places are 0 to 99.
  const int last = maxRank_ - 1;
  // The outer callback talks to the client and uses only captured copies. The system's own state
  // is touched only in the answer it returns, after the alive test.
  writer->read("zrevrange " + std::to_string(season), [this, alive = alive_.watch(), season,
                                                        last](CRedisClient& client) -> redis_worker::answer_fn {
    std::vector<std::string> reply;
    const bool read = client.zrevrange(reply, "zrevrange %d %d %d withscores", season, 0, last) >= 0;
    return [this, alive, read, reply = std::move(reply)] {
      if (alive.expired()) return;
      refreshing_ = false;
      // A failed command keeps the previous list; only the flag is released so that the next
      // request can try again.
      if (read) take_refresh(reply);
    };
  });
}

void QualifyingSys::take_refresh(const std::vector<std::string>& reply) {
  topList_.clear();
  int place = 0;
  // The reply alternates member and score, best first: {"7", "900", "9", "800"} puts player 7 in
  // place 1 and player 9 in place 2. A member without its score at the end is ignored.
  for (size_t i = 0; i + 1 < reply.size(); i += 2) {
    const int64_t score = std::strtoll(reply[i + 1].c_str(), nullptr, 10);
    if (score == 0) break;
    ++place;
    // Scores only fall from here on, so the first one below the minimum ends the ranking. A score
    // equal to the minimum is still listed.
    if (score < minScore_) break;
    if (place > 3) thresholds_[static_cast<size_t>(band_of(place, bandLimits_))] = score;
    const int32_t id = static_cast<int32_t>(std::strtol(reply[i].c_str(), nullptr, 10));
    rank_ptr entry;
    if (const auto found = rankMap_.find(id); found != rankMap_.end()) {
      entry = found->second;
    } else if (const player_ptr record = cache_.find(id)) {
      entry = rankMap_[id] = entry_of_record(*record);
    } else {
      loadRankEntry(id);  // listed from a later refresh
      continue;
    }
    get_logger()->infoFmt("获取排行%d 玩家ID:%d", place, id);
    // The entry is shared with the rank map, so this also updates what getPlayerRank returns for
    // the player.
    entry->score = score;
    entry->rank = place;
    topList_.push_back(entry);
  }
}

const QualifyingSys::rank_list* QualifyingSys::getRankList(int season) {
  // The season matters only for the database read below; the refresh uses the system's own season.
  const int s = season == 0 ? season_ : season;
  if (refreshTimer_ > kRefreshPeriod && rank_writer()) {
    refreshTimer_ = 0.0;
    refreshRankFromRedis();
  }
  if (topList_.empty()) loadRankFromDB(s, false);
  // Both reads answer later, so this is the list as it stands now. The pointer leads to the live
  // list, which a later answer clears and refills: use it at once and do not keep it.
  return topList_.empty() ? nullptr : &topList_;
}

void QualifyingSys::loadRankEntry(int32_t player_id) {
  // Holds back a second request for a player while the first is open, as each refresh would
  // otherwise ask again. The answer releases the id even on failure, so the player can be asked
  // for again.
  if (!entriesAsked_.insert(player_id).second) return;
  auto answer = [this, alive = alive_.watch(), player_id](bool ok, const bson_doc& found) {
    if (alive.expired()) return;
    entriesAsked_.erase(player_id);
    auto entry = std::make_shared<QualifyingRank>();
    if (!ok || found.empty() || !rank_entry_of(found, season_, 0, *entry)) return;
    // An entry made while the read was open is newer than the document and is kept.
    if (!rankMap_.count(player_id)) rankMap_[player_id] = entry;
  };
  read_later(*db_game::get_instance(), tbl_qualifying_activity, bson_doc().add("playerId", player_id), std::nullopt,
             std::move(answer));
}

QualifyingSys::rank_ptr QualifyingSys::getPlayerRank(int32_t player_id) {
  rank_ptr entry;
  if (const auto found = rankMap_.find(player_id); found != rankMap_.end()) {
    entry = found->second;
  } else if (const player_ptr record = cache_.find(player_id)) {
    entry = rankMap_[player_id] = entry_of_record(*record);
  } else {
    loadRankEntry(player_id);
    return {};
  }
  redis_worker* writer = rank_writer();
  // Without the rank cache nothing places the player.
  if (!writer && entry->score >= minScore_) entry->rank = 0;
  if (writer) {
    const int season = season_;
    writer->read("ZREVRANK " + std::to_string(player_id),
                 [this, alive = alive_.watch(), season, player_id](CRedisClient& client) -> redis_worker::answer_fn {
                   const int position = client.int_command("ZREVRANK %d %d", season, player_id);
                   // A lost command says nothing about the player, so no answer is given and the
                   // old rank stays. Otherwise positions count from 0: position 0 becomes rank 1,
                   // and -1 becomes 0, unranked.
                   if (position < 0 && client.last_command_lost()) return {};
                   const int rank = position + 1;
                   return [this, alive, player_id, rank] {
                     if (alive.expired()) return;
                     // Looked up again because the map may have been rebuilt or cleared since the
                     // request. Below the minimum score the rank is left as it was.
                     const auto found = rankMap_.find(player_id);
                     if (found != rankMap_.end() && found->second->score >= minScore_) found->second->rank = rank;
                   };
                 });
  }
  get_logger()->infoFmt("获取玩家排行 玩家ID:%d %d", player_id, entry->rank);
  return entry;
}

int64_t QualifyingSys::getRankScore(int index) const {
  if (index < 0 || index >= kBands) return 0;
  return thresholds_[static_cast<size_t>(index)];
}

// ---- the rank cache ------------------------------------------------------------------------

redis_worker* QualifyingSys::rank_writer() const {
  // Callers treat null as having no rank cache and skip their command, so each must test the
  // result.
  redis_worker* writer = rank_cache::get_instance()->get_writer();
  return cacheConnected_ && writer && writer->is_running() ? writer : nullptr;
}

void QualifyingSys::send_score(int32_t player_id, int64_t score) {
  redis_worker* writer = rank_writer();
  if (!writer) return;
  const int season = season_;
  writer->post("zadd " + std::to_string(season) + " " + std::to_string(player_id),
               [season, score, player_id](CRedisClient& client) {
                 // zadd sets the whole score instead of adding to it, so sending the same score
                 // twice changes nothing. The job reports false only when the command failed and
                 // the client counts it as lost.
                 return client.zadd("zadd %d %lld %d", season, static_cast<long long>(score), player_id) >= 0 ||
                        !client.last_command_lost();
               });
}

void QualifyingSys::send_del(int season) {
  redis_worker* writer = rank_writer();
  if (!writer) return;
  writer->post("del " + std::to_string(season), [season](CRedisClient& client) {
    return client.del("del %d", season) >= 0 || !client.last_command_lost();
  });
}

void QualifyingSys::reconnect_rank_cache() {
  redis_worker* writer = rank_cache::get_instance()->get_writer();
  // Does nothing while connected or while an attempt is open. Only the running phase's reload
  // calls it, so attempts are at least one reload period apart.
  if (cacheConnected_ || reconnecting_ || !writer || !writer->is_running()) return;
  // The writer connects again before it reads: the answer comes once Redis serves.
  reconnecting_ = true;
  writer->read("the rank cache's reconnect", [this, alive = alive_.watch()](CRedisClient& client) -> redis_worker::answer_fn {
    const bool connected = client.isConnected() || client.reconnect() == 0;
    return [this, alive, connected] {
      if (alive.expired()) return;
      reconnecting_ = false;
      // Set in the answer, so rank_writer offers the writer again only from then on. A failed
      // attempt leaves it false until the next reload.
      cacheConnected_ = connected;
    };
  });
}

}  // namespace fish_qualifying
