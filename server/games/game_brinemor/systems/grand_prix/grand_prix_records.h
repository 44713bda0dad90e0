// The grand prix's records: the player's points of the day and of the season
// (GrandPrixPlayer, a document of grandprix_activity), the rank entry its lists show
// (GrandPrixRank) and the settled documents of the daily and season rankings. Game thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

// Its collections in the game database.
extern const std::string tbl_grandprix_activity;
extern const std::string tbl_grandprixDailyRank;
extern const std::string tbl_grandprixSeasonRank;

namespace fish_grand_prix {

// The two rankings: the day's points and the season's.
enum rank_kind : int { kDaily = 0, kSeason = 1 };
inline constexpr int kRankKinds = 2;

// One entry of a rank list, or a player's own entry.
struct GrandPrixRank {
  int32_t playerId = 0;
  int64_t genTime = 0;  // local midnight of the list's day
  std::string nickName;
  int8_t vip = 0;
  int16_t headid = 0;
  int16_t frameid = 0;
  int64_t dailyPoints = 0;
  int64_t seasonPoints = 0;
  int rank = 0;  // from 1; 0 when not ranked

  // The total of the kind; 0 for another kind.
  int64_t getPoints(int kind) const;
  // Sets the total of the kind; another kind is ignored.
  void setPoints(int kind, int64_t points);
};

// The settled documents: "grandprixDailyRank" {genTime (the day), playerId, nickName, rank,
// vip, headid, frameid, dailyPoints, seasonPoints} and "grandprixSeasonRank" {genTime,
// season 3, playerId, nickName, rank, vip, headid, frameid, seasonPoints}; small numbers as
// int32.
bson_doc daily_rank_doc(const GrandPrixRank& entry, int64_t day);
bson_doc season_rank_doc(const GrandPrixRank& entry, int64_t day);
inline constexpr int32_t kSettledSeason = 3;

#define GrandPrixPlayer_FIELDS(F)                                                           \
  F(Int8, vip) F(Int16, headid) F(Int16, frameid) F(Time, genTime) F(Int, playerId)         \
  F(Long, dailyPoints) F(Long, seasonPoints) F(Text, nickName)

// A player's grand prix record, one document of grandprix_activity keyed by "playerId".
// Fields in their declaration order; every set marks the field for the next store.
class GrandPrixPlayer : public game_object, public EnableObjPool<GrandPrixPlayer> {
 public:
  GrandPrixPlayer() { init_game_object(); }
  void init_game_object() override;

  // Reads the player's document through the game database's worker (at once without one);
  // `done` runs on the game thread with true when a document was found and loaded (the
  // record then holds it as stored, with no change marks), false when none was found, the
  // read failed or the document did not load (the record is unchanged). Nothing runs once
  // the record is gone.
  void loadByPlayerId(int32_t player_id, std::function<void(bool loaded)> done);
  // Writes the changed fields ("$set", upsert, by "playerId"); nothing while no field is
  // changed or both totals are 0. A refused write is logged and keeps its marks, so the
  // next store writes those fields again. Always true.
  bool store_game_object(bool all = false) override;

  BRINE_SAVED_RECORD(GrandPrixPlayer_FIELDS)

  // The total of the kind; 0 for another kind.
  int64_t getPoints(int kind) const;
  // The record as a rank entry (its rank 0).
  GrandPrixRank as_rank_entry() const;

  // The daily total the new day's settlement read had stored (not saved): the points
  // beyond it were earned on the new day.
  int64_t settledDaily = -1;

 private:
  alive_guard alive_;
};

}  // namespace fish_grand_prix
