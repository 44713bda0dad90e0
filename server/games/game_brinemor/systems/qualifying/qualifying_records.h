// The qualifying's records: a player's record of the season (QualifyingPlayer, a document
// of "qualifying_activity" keyed by "playerId"), a ranked player (QualifyingRank) and the
// settled place's history document of "qualifyingRank". Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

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
extern const std::string tbl_qualifying_activity;
extern const std::string tbl_qualifyingRank;

namespace fish_qualifying {

#define QualifyingPlayer_FIELDS(F) \
  F(Int, playerId) F(Int8, vip) F(Int16, headid) F(Int16, frameid) F(Long, score) F(Int, season)

// A player's record of the season. Fields in their document order, the claimed divisions'
// lists after the score and the season, the nickname last; every set marks the field.
class QualifyingPlayer : public game_object, public EnableObjPool<QualifyingPlayer> {
 public:
  QualifyingPlayer() { init_game_object(); }
  void init_game_object() override;

  // Reads the player's document through the game database's worker (at once without
  // one); `done(ok, loaded)` on the game thread: ok false when the read failed, loaded
  // when a document was found and taken in (no change marks). Nothing once the record is
  // gone.
  void load(int32_t player_id, std::function<void(bool ok, bool loaded)> done);
  // Writes the changed fields ("$set", upsert, by "playerId"); nothing when none changed or
  // when the score is 0 and no division was claimed. A refused write is logged
  // ("QualifyingPlayer::save :") and its fields are marked again for the next save.
  void save();

  // The division last computed (in memory only).
  int division = 0;

  BRINE_SAVED_RECORD(QualifyingPlayer_FIELDS)
  boost::shared_ptr<field_intlist> seasonNorRecvIds;
  boost::shared_ptr<field_intlist> seasonAdvRecvIds;
  boost::shared_ptr<field_string> nickName;

 private:
  alive_guard alive_;
};

// One ranked player of a season.
struct QualifyingRank {
  int32_t playerId = 0;
  std::string nickName;
  int8_t vip = 0;
  int16_t headid = 0;
  int16_t frameid = 0;
  int64_t score = 0;
  int rank = 0;  // 1-based place; 0 when the ranking does not place the player
  int season = 0;
};

// A ranked document of "qualifying_activity" as an entry of `season` placed at `rank`;
// false (the entry unfilled) without "playerId".
bool rank_entry_of(const bson_doc& doc, int season, int rank, QualifyingRank& entry);
// The settled place's history document: "genTime" (the date of `day`), "season",
// "playerId", "nickName", "rank", "vip", "score" (int64), numbers otherwise int32.
bson_doc history_doc(const QualifyingRank& entry, int64_t day);

}  // namespace fish_qualifying
