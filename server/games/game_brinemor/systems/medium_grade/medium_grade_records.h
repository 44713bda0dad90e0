// The medium-grade room's records: the player's record of a day (PointsRankPlayer, a
// document of brinemorMiddlePlayer keyed by "genTime" and "playerId"), the daily lists'
// entry (PointsRank) and its settled document; and the log records of its exchange: the
// day's exchange counters (code 29) and the player's (code 30), and the gold outlay
// counter. Game thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_log.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

// Its collections in the log database.
extern const std::string tbl_pumpMiddleRoomExchange;

// Its collections in the game database.
extern const std::string tbl_brinemorMiddlePlayer;
extern const std::string tbl_brinemorMiddleRoomRank;

namespace fish_medium_grade {

// One entry of a daily list (points list or lucky list).
struct PointsRank {
  int64_t genTime = 0;  // the list's day: local midnight
  std::string nickName;
  int32_t playerId = 0;
  int rank = 0;  // place, from 1
  int32_t points = 0;
  int32_t singleMax = 0;
  int vip = 0;
  int16_t headid = 0;
  int16_t frameid = 0;
};

// The settled rank document of an entry of list `rank_type` (brinemorMiddleRoomRank):
// "genTime" (the day as a date), "rankType", "playerId", "nickName", "rank", "score"
// (singleMax for rank type 2, points otherwise), "vipLevel"; numbers as int32.
bson_doc settled_rank_doc(int rank_type, const PointsRank& entry, int64_t day);

#define MediumPlayer_FIELDS(F) \
  F(Time, genTime) F(Time, pointModifyTime) F(Time, singleModifyTime) F(Int, playerId) \
  F(Int, points) F(Int, singleMax) F(Int8, viplv) F(Bool, isRobot) F(Int16, headid) \
  F(Int16, frameid) F(Text, nickName)
// A document per player and day.
#define MediumPlayer_KEY(F) F(Time, genTime) F(Int, playerId)

// A player's record of one day in the medium-grade room: the day's points total and its
// largest single award. Fields in their document order; every set marks the field.
class PointsRankPlayer : public game_object, public EnableObjPool<PointsRankPlayer> {
 public:
  PointsRankPlayer() { init_game_object(); }
  void init_game_object() override;

  // Reads the player's document of `day` through the game database's worker (at once
  // without one); `done` runs on the game thread with true when a document was found and
  // loaded (the record then holds it, with no change marks), false when none was found,
  // the read failed or the document did not load (the record unchanged). Nothing runs
  // once the record is gone.
  void loadDay(int64_t day, int32_t player_id, std::function<void(bool loaded)> done);
  // Writes every field ("$set", upsert, by "genTime" and "playerId") when some field
  // changed since the last write and the record has points or a single award; true
  // without a write to make. A failed write is logged ("MediumGradeSys::store_game_object
  // : <error>") and keeps its marks for the next store (false).
  bool store_game_object(bool all = false) override;

  // The record as an entry of the list of `day` (its rank 0).
  PointsRank as_rank_entry(int64_t day) const;

  // genTime: a date: local midnight of the record's day; pointModifyTime: a date, never
  // set: stays 0; singleModifyTime: a date: when singleMax last rose.
  BRINE_SAVED_RECORD(MediumPlayer_FIELDS)
  BRINE_SAVED_KEY(MediumPlayer_KEY)

 private:
  alive_guard alive_;
};

}  // namespace fish_medium_grade

namespace fish_space {

// After a successful exchange: per exchange id (the lists are parallel), the day's
// "exchange_", "giftgoldlv1_" and "exgoldvalue_" counters and, with a player, its
// "exchange_" and "exCount_" counters; non-zero ones only.
void write_medium_exchange(db_log& db, log_player* player, const std::vector<int>& ids, const std::vector<int>& second,
                           const std::vector<int>& third);
// The day's "goldOutlay" counter.
void write_medium_exchange_outlay(db_log& db, int gold_outlay);

}  // namespace fish_space
