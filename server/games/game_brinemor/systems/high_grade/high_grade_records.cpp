/*
 * Fills, loads and stores the daily and weekly score records, and writes out the room's counters.
 * Each score change goes through put_scores, which keeps rankScore equal to the sum of both
 * scores, and is then handed to the high-grade system for storing and ranking. Without a system
 * the record writes itself and no list is touched. Loading looks for player and period together,
 * while storing matches the player alone.
 */
#include "game_brinemor/systems/high_grade/high_grade_records.h"

#include <utility>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"
#include "sshare/frame/tool_helper.h"

const std::string tbl_pumpAdvancedRoom = "pumpAdvancedRoom";
const std::string tbl_brinemorAdvancedDailyPlayer = "brinemorAdvancedDailyPlayer";
const std::string tbl_brinemorAdvancedWeeklyPlayer = "brinemorAdvancedWeeklyPlayer";
const std::string tbl_brinemorAdvancedDailyRoomRank = "brinemorAdvancedDailyRoomRank";
const std::string tbl_brinemorAdvancedWeeklyRoomRank = "brinemorAdvancedWeeklyRoomRank";

namespace fish_high_grade {

namespace {

// No period in the query: a player has one document per collection, and a new day's or week's
// record takes over the old one.
bson_doc player_query(int32_t player_id) { return bson_doc().add("playerId", player_id); }

boost::shared_ptr<HighGradeSys> system() { return GlobalSysMgr::get_instance()->get_sys<HighGradeSys>(); }

}  // namespace

// Until a write has succeeded each field goes out, the period included, so an older document for
// the player is wholly replaced.
bool HighGradePlayer::store(bool all) {
  if (rankScore->get() == 0) return true;
  const std::string who = std::string(storeName_) + "::store_game_object";
  if (!write_saved(*this, collection_, player_query(playerId->get()), all || !written_, who.c_str())) return false;
  written_ = true;
  return true;
}

// modifyTime is set on each call, even when both scores stay; it decides the order of equal rank
// scores.
void HighGradePlayer::put_scores(int f, int m) {
  set_if_changed(*fishScore, f);
  set_if_changed(*monkeyScore, m);
  set_if_changed(*rankScore, f + m);
  modifyTime->set(ToolHelper::get_instance()->getTime());
}

void HighGradePlayer::load_matching(const bson_doc& query, std::function<void(bool loaded)> done) {
  auto answer = [done = std::move(done)](bool, bool loaded) {
    if (done) done(loaded);
  };
  // The watch lets a late answer notice that the record is gone.
  read_saved(*this, alive_.watch(), collection_, query, std::move(answer));
}

PointsRank HighGradePlayer::as_rank_entry(int64_t key) const {
  PointsRank e;
  e.genTime = key;
  e.nickName = nickName->get();
  e.playerId = playerId->get();
  e.fishScore = fishScore->get();
  e.monkeyScore = monkeyScore->get();
  e.rankScore = rankScore->get();
  e.vip = viplv->get();
  e.headid = headid->get();
  e.frameid = frameid->get();
  e.isRobot = isRobot->get();
  return e;
}

void HighGradeDailyPlayer::init_game_object() {
  declare_period();
  declare_shared();
}

void HighGradeDailyPlayer::loadDay(int64_t day, int32_t player_id, std::function<void(bool loaded)> done) {
  load_matching(bson_doc().add("genTime", bson_date{day * 1000}).add("playerId", player_id), std::move(done));
}

// Each score is compared by itself: 300 and 500 stored, 400 and 200 given, leaves 400 and 500,
// rank score 900.
int HighGradeDailyPlayer::updateBestScores(int f, int m, i_game_player* host) {
  put_scores(std::max(f, fishScore->get()), std::max(m, monkeyScore->get()));
  if (auto sys = system()) {
    sys->storeRecord(*this);
    sys->broadcastGradeRank(*this, host);
  } else {
    (void)store();
  }
  return rankScore->get();
}

int HighGradeDailyPlayer::setScores(int f, int m, i_game_player* host) {
  // Tells adopt_daily that these scores replace the stored ones if the document arrives later.
  scoresSet_ = true;
  put_scores(f, m);
  if (auto sys = system()) {
    sys->storeRecord(*this);
    sys->broadcastGradeRank(*this, host);
  } else {
    (void)store();
  }
  return rankScore->get();
}

void HighGradeWeeklyPlayer::init_game_object() {
  declare_period();
  declare_shared();
}

void HighGradeWeeklyPlayer::loadWeek(int week_index, int32_t player_id, std::function<void(bool loaded)> done) {
  load_matching(bson_doc().add("week", week_index).add("playerId", player_id), std::move(done));
}

// Sums instead of bests: 300 and 100 stored plus 50 and 20 gives 350 and 120, rank score 470.
int HighGradeWeeklyPlayer::addScores(int f, int m, i_game_player* host) {
  put_scores(fishScore->get() + f, monkeyScore->get() + m);
  if (auto sys = system()) {
    sys->storeRecord(*this);
    sys->updateWeeklyRank(*this, host);
  } else {
    (void)store();
  }
  return rankScore->get();
}

int HighGradeWeeklyPlayer::setScores(int f, int m, i_game_player* host) {
  scoresSet_ = true;
  put_scores(f, m);
  if (auto sys = system()) {
    sys->storeRecord(*this);
    sys->updateWeeklyRank(*this, host);
  } else {
    (void)store();
  }
  return rankScore->get();
}

}  // namespace fish_high_grade

namespace fish_space {

void write_advanced_room_stats(db_log& db, AdvancedRoomStat& s) {
  (void)log_count(db, tbl_pumpAdvancedRoom, advanced_day{}, s, log_zeros::left_out);
  // Cleared so that the next write counts just what came after this one.
  s = AdvancedRoomStat{};
}

}  // namespace fish_space
