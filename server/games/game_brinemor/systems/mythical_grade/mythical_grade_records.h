// The mythical room's records: the player's record of the day (PointsRankPlayer, a
// document of brinemorMythicalPlayer keyed by "playerId"), the day rank list's entry
// (PointsRank) and its settled document, and the room's event counters; its log records
// with their collections: the boss kill record, the daily event counters and the fish rate
// record. Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_log.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/log_record.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

// Its collections in the log database.
extern const std::string tbl_pumpMythicalBoss;
extern const std::string tbl_pumpMythicalRoomFishRate;
extern const std::string tbl_pumpMythicalRoomEventTrigger;

// Its collections in the game database.
extern const std::string tbl_brinemorMythicalPlayer;
extern const std::string tbl_brinemorMythicalRoomRank;

namespace fish_mythical_grade {

// One entry of a day's rank list.
struct PointsRank {
  int64_t genTime = 0;  // local midnight of the list's day
  std::string nickName;
  int32_t playerId = 0;
  int32_t zhuQuePoints = 0;
  int32_t caiShenPoints = 0;
  int32_t baiHuPoints = 0;
  int32_t totalPoints = 0;
  uint8_t rank = 0;  // place, from 1
  uint8_t vip = 0;
  int16_t headid = 0;
  int16_t frameid = 0;
};

// The settled rank document of an entry (brinemorMythicalRoomRank): "genTime" (the day as
// a date), "playerId", "nickName", "rank", "vip", "totalPoints", numbers as int32.
bson_doc settled_rank_doc(const PointsRank& entry, int64_t day);

#define MythicalPlayer_FIELDS(F) \
  F(Time, genTime) F(Time, pointModifyTime) F(Int, playerId) F(Int, zhuQuePoints) \
  F(Int, caiShenPoints) F(Int, baiHuPoints) F(Int, totalPoints) F(Int8, receivedPointsAwardCount) \
  F(Int8, viplv) F(Bool, isRobot) F(Int16, headid) F(Int16, frameid) F(Text, nickName)
// One document per player, its day overwritten: the read asks for the current day's.
#define MythicalPlayer_KEY(F) F(Int, playerId)
#define MythicalPlayer_PERIOD(F) F(Time, genTime)

// A player's record of the day, one document of brinemorMythicalPlayer keyed by
// "playerId". Fields in their declaration order; every set marks the field for the next
// store. totalPoints is the sum of the three beasts' best results of the day.
class PointsRankPlayer : public game_object, public EnableObjPool<PointsRankPlayer> {
 public:
  PointsRankPlayer() { init_game_object(); }
  void init_game_object() override;
  // Reads the player's document of the day through the game database's worker (at once
  // without one); `done` runs on the game thread with true when one was found and loaded
  // (no change marks left), false otherwise (the record unchanged). Nothing runs once the
  // record is gone.
  void loadDay(int64_t day, int32_t player_id, std::function<void(bool loaded)> done);
  // Writes the record ("$set", upsert, by "playerId"): every field until a write of it was
  // taken (a record made new replaces whatever its player's document held), then the
  // changed ones; nothing while totalPoints is 0 or nothing changed. A failed write is
  // logged (false) and keeps its marks for the next store.
  bool store_game_object(bool all = false) override;
  // The record has been written (or was loaded from its document of the day).
  void mark_written() { written_ = true; }
  void write_all_next() { written_ = false; }
  // Each beast's best rises to the offered value where that is greater; true when one did
  // (totalPoints then their sum). pointModifyTime is untouched.
  bool updatePoints(int zhuQue, int baiHu, int caiShen);
  // The three values := the given ones, totalPoints their sum, pointModifyTime now.
  void setPoints(int zhuQue, int baiHu, int caiShen);
  PointsRank as_rank_entry() const;

  // genTime: a date: local midnight of the record's day; pointModifyTime: a date: the
  // last correction.
  BRINE_SAVED_RECORD(MythicalPlayer_FIELDS)
  BRINE_SAVED_KEY_READ(MythicalPlayer_KEY, MythicalPlayer_PERIOD)

 private:
  void put_total();

  bool written_ = false;
  alive_guard alive_;
};

// The room's counters since their last write: draws per rosefinch event and the five
// amounts of the event record.
struct MythicalEventCounters {
  std::map<int, int> events;
  int event4Gold = 0;
  int escapeGold = 0;
  int normalTorpedoOutlay = 0;
  int silverTorpedoOutlay = 0;
  int giftLotteryCount = 0;
  void reset() { *this = MythicalEventCounters{}; }
};

}  // namespace fish_mythical_grade

namespace fish_space {

#define mythical_boss_record_FIELDS(F) \
  F(Now, genTime) F(Int, playerId) F(Int, bossId) F(Int, bossRate) F(Int, turretRate) F(Int, points)
BRINE_LOG_RECORD(mythical_boss_record, mythical_boss_record_FIELDS)
#define mythical_fish_rate_record_FIELDS(F) F(Now, genTime) F(Int, fishId) F(Int, rate)
BRINE_LOG_RECORD(mythical_fish_rate_record, mythical_fish_rate_record_FIELDS)

void write_mythical_boss(db_log& db, int player_id, int boss_id, int turret_rate, int boss_rate, int points);
// The day's counters: "event_<id>" per event, then the five named amounts; non-zero ones
// only, nothing when all are 0.
void write_mythical_events(db_log& db, const std::map<int, int>& events, const int& event4_gold,
                           const int& escape_gold, const int& normal_torpedo_outlay, const int& silver_torpedo_outlay,
                           const int& gift_lottery_count);
void write_mythical_fish_rate(db_log& db, int fish_id, int rate);

}  // namespace fish_space
