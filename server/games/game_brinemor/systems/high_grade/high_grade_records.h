// The high-grade room's records: the players' daily and weekly records (HighGradeDailyPlayer
// and HighGradeWeeklyPlayer, documents of brinemorAdvancedDailyPlayer and
// brinemorAdvancedWeeklyPlayer keyed by "playerId"), the rank lists' entry (PointsRank) and
// the kill history's entry; and its log record with its collection: the day's monkey and
// drop counters, written every 120 s while changed. Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/log_record.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

class i_game_player;

// Its collections in the log database.
extern const std::string tbl_pumpAdvancedRoom;

// Its collections in the game database.
extern const std::string tbl_brinemorAdvancedDailyPlayer;
extern const std::string tbl_brinemorAdvancedWeeklyPlayer;
extern const std::string tbl_brinemorAdvancedDailyRoomRank;
extern const std::string tbl_brinemorAdvancedWeeklyRoomRank;

namespace fish_high_grade {

// One entry of a daily or weekly rank list.
struct PointsRank {
  int64_t genTime = 0;  // the list's key: local midnight of its day, or its week index
  std::string nickName;
  int32_t playerId = 0;
  int rank = 0;  // place, from 1
  int32_t fishScore = 0;
  int32_t monkeyScore = 0;
  int32_t rankScore = 0;
  int vip = 0;
  int16_t headid = 0;
  int16_t frameid = 0;
  bool isRobot = false;
};

// One entry of the room's kill history, newest last.
struct KillMonkeyHistoryItem {
  std::string nickName;
  std::string fishName;
  int32_t playerId = 0;
  int32_t mult = 0;
  int64_t gold = 0;
  std::map<int, int64_t> items;
};

#define HighGradePlayer_FIELDS(F)                                                                              \
  F(Time, modifyTime) F(Int, playerId) F(Int, fishScore) F(Int, monkeyScore) F(Int, rankScore) F(Int16, headid) \
  F(Int16, frameid) F(Int8, viplv) F(Bool, isRobot) F(Text, nickName)
#define HighGradeDailyPlayer_FIELDS(F) F(Time, genTime)
#define HighGradeWeeklyPlayer_FIELDS(F) F(Int16, week)

// What the daily and weekly records share: the scores, the player's looks and how the
// record is read and written. "rankScore" is fishScore + monkeyScore after every score
// change. A record made new (not loaded) writes all its fields until a write of it was
// taken; later writes carry the changed fields. A record whose rankScore is 0 is never
// written.
class HighGradePlayer : public game_object {
 public:
  // Writes the changed fields ("$set", upsert, by "playerId"); true without a write to
  // make. A failed write is logged (false) and keeps its marks for the next store.
  [[nodiscard]] bool store(bool all = false);

  // modifyTime: when the scores last changed. declare_shared() declares them after the
  // record's first field (its period).
  BRINE_SAVED_PART(declare_shared, HighGradePlayer_FIELDS)

  // Whether setScores ran on this record since it was made.
  bool scores_set() const { return scoresSet_; }
  // The record has been written (or was loaded from its document).
  void mark_written() { written_ = true; }
  // The next write carries every field.
  void write_all_next() { written_ = false; }
  // The record as a rank entry of the list keyed `key` (its rank 0).
  PointsRank as_rank_entry(int64_t key) const;

 protected:
  HighGradePlayer(const std::string& collection, const char* store_name)
      : collection_(collection), storeName_(store_name) {}
  // fishScore and monkeyScore := f and m where they differ; then rankScore and modifyTime.
  void put_scores(int f, int m);
  // Reads the document matching `query` through the game database's worker (at once
  // without one); `done` runs on the game thread with true when one was found and loaded
  // (no change marks left), false otherwise (the record unchanged). Nothing runs once the
  // record is gone.
  void load_matching(const bson_doc& query, std::function<void(bool loaded)> done);

  bool scoresSet_ = false;

 private:
  const std::string& collection_;
  const char* storeName_;
  bool written_ = false;
  alive_guard alive_;
};

// A player's record of the day: the best single fish and monkey scores of the day.
class HighGradeDailyPlayer : public HighGradePlayer, public EnableObjPool<HighGradeDailyPlayer> {
 public:
  HighGradeDailyPlayer() : HighGradePlayer(tbl_brinemorAdvancedDailyPlayer, "HighGradeDailyPlayer") {
    init_game_object();
  }
  void init_game_object() override;
  bool store_game_object(bool all = false) override { return store(all); }

  // Reads the player's document of the day `day` (see load_matching).
  void loadDay(int64_t day, int32_t player_id, std::function<void(bool loaded)> done);
  // Each score rises to f and m where they are greater; then the record is stored and
  // today's list updated (a rise announced through `host`). The new rank score.
  int updateBestScores(int f, int m, i_game_player* host);
  // The scores := f and m, stored and listed as above. The new rank score.
  int setScores(int f, int m, i_game_player* host);

  // genTime: local midnight of the record's day.
  BRINE_SAVED_PART(declare_period, HighGradeDailyPlayer_FIELDS)
};

// A player's record of the week: the sums of the week's fish and monkey scores.
class HighGradeWeeklyPlayer : public HighGradePlayer, public EnableObjPool<HighGradeWeeklyPlayer> {
 public:
  HighGradeWeeklyPlayer() : HighGradePlayer(tbl_brinemorAdvancedWeeklyPlayer, "HighGradeWeeklyPlayer") {
    init_game_object();
  }
  void init_game_object() override;
  bool store_game_object(bool all = false) override { return store(all); }

  void loadWeek(int week, int32_t player_id, std::function<void(bool loaded)> done);
  // fishScore += f, monkeyScore += m; stored and this week's list updated (no notice).
  int addScores(int f, int m, i_game_player* host);
  int setScores(int f, int m, i_game_player* host);

  // week: the week index of ToolHelper::getWeekIndex.
  BRINE_SAVED_PART(declare_period, HighGradeWeeklyPlayer_FIELDS)
};

}  // namespace fish_high_grade

namespace fish_space {

#define advanced_room_counts_FIELDS(F)                                                                            \
  F(Int, fengDropTimes) F(Int, yuDropTimes) F(Int, leiDropTimes) F(Int, dianDropTimes) F(Int, monkeyFishIncome) \
  F(Int, monkeyFishOutlay) F(Int, monkeyFishJackpotIncome) F(Int, monkeyFishJackpotOutlay)                      \
  F(Int, monkeyFishJackpotTimes) F(Int, monkeyIncome) F(Long, monkeyOutlay) F(Long, monkeyJackpotIncome)        \
  F(Long, monkeyJackpotOutlay) F(Int, monkeyJackpotTimes)
BRINE_LOG_RECORD(advanced_room_counts, advanced_room_counts_FIELDS)
#define advanced_day_FIELDS(F) F(Day, genTime)
BRINE_LOG_RECORD(advanced_day, advanced_day_FIELDS)

// The high-grade room's counters since their last write, and whether any changed.
struct AdvancedRoomStat : advanced_room_counts {
  uint8_t changed = 0;
};

// The day's counters, non-zero ones only (nothing when all are 0); then the record is
// reset, its changed flag with it.
void write_advanced_room_stats(db_log& db, AdvancedRoomStat& stat);

}  // namespace fish_space
