// The legendary-fish room's records: the player's record of a day (PointsPlayer, a document
// of brinemorLegendaryFishPlayer keyed by {genTime, playerId}) and the entry of a day's
// ranking (PointsRank, a plain value), with their collections. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>

#include "sshare/db/bson_doc.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/enable_obj_pool.h"

// Its collections in the game database.
extern const std::string tbl_brinemorLegendaryFishPlayer;
extern const std::string tbl_brinemorLegendaryFishRank;
extern const std::string tbl_brinemorLegendaryFishRoomRank;

namespace fish_legendaryfish_grade {

// One entry of a day's ranking, its fields in document order.
struct PointsRank {
  int64_t genTime = 0;  // local midnight of the ranking's day
  int32_t playerId = 0;
  int32_t rank = 0;  // place, from 1
  int8_t viplv = 0;
  int32_t hatchPoints = 0;
  int32_t topHatchPoints = 0;
  bool sendReward = false;
  bool isRobot = false;
  int16_t headid = 0;
  int16_t frameid = 0;
  std::string nickName;
};

#define LegendaryPlayer_FIELDS(F) \
  F(Time, genTime) F(Time, modifyTime) F(Int, playerId) F(Int8, viplv) F(Int, bonus) \
  F(Int, hatchIndex) F(Int, hatchEggCount) F(Time, hatchEndTime) F(Int, hatchPoints) \
  F(Bool, isRobot) F(Int, topHatchPoints) F(Int16, headid) F(Int16, frameid) F(Text, nickName)
// A document per player and day.
#define LegendaryPlayer_KEY(F) F(Time, genTime) F(Int, playerId)

// A player's record of one day in the legendary-fish room. Fields in document order; every
// set marks the field (and the record) for the next store.
class PointsPlayer : public game_object, public EnableObjPool<PointsPlayer> {
 public:
  PointsPlayer() { init_game_object(); }
  void init_game_object() override;
  // Fills the record from a stored document; false (the record unchanged) when a field
  // has a type it cannot take.
  bool fromDocument(const bson_doc& doc) { return from_bson(doc); }
  // The record as a rank entry (no place yet).
  PointsRank as_rank_entry() const;

  // genTime: a date: local midnight of the record's day; modifyTime: a date: when hatch
  // points were last added; topHatchPoints: the best single gain of the day: the ranking
  // value.
  BRINE_SAVED_RECORD(LegendaryPlayer_FIELDS)
  BRINE_SAVED_KEY(LegendaryPlayer_KEY)
};

// The settled document of an entry (brinemorLegendaryFishRoomRank), keys in this order:
// "genTime" (the day as a date), "playerId", "nickName", "rank", "vip" (its viplv),
// "hatchPoints", "topHatchPoints", numbers as int32.
bson_doc room_rank_doc(const PointsRank& entry, int64_t day);

}  // namespace fish_legendaryfish_grade
