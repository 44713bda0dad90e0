#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"

const std::string tbl_brinemorLegendaryFishPlayer = "brinemorLegendaryFishPlayer";
const std::string tbl_brinemorLegendaryFishRank = "brinemorLegendaryFishRank";
const std::string tbl_brinemorLegendaryFishRoomRank = "brinemorLegendaryFishRoomRank";

namespace fish_legendaryfish_grade {

namespace {

}  // namespace

void PointsPlayer::init_game_object() { declare_saved_fields(); }

bson_doc PointsPlayer::key() const {
  return bson_doc().add("genTime", bson_date{genTime->get() * 1000}).add("playerId", playerId->get());
}

PointsRank PointsPlayer::as_rank_entry() const {
  PointsRank entry;
  entry.genTime = genTime->get();
  entry.playerId = playerId->get();
  entry.viplv = viplv->get();
  entry.hatchPoints = hatchPoints->get();
  entry.topHatchPoints = topHatchPoints->get();
  entry.isRobot = isRobot->get();
  entry.headid = headid->get();
  entry.frameid = frameid->get();
  entry.nickName = nickName->get();
  return entry;
}

bson_doc room_rank_doc(const PointsRank& entry, int64_t day) {
  return bson_doc()
      .add("genTime", bson_date{day * 1000})
      .add("playerId", entry.playerId)
      .add("nickName", entry.nickName)
      .add("rank", static_cast<int>(entry.rank))
      .add("vip", static_cast<int>(entry.viplv))
      .add("hatchPoints", entry.hatchPoints)
      .add("topHatchPoints", entry.topHatchPoints);
}

}  // namespace fish_legendaryfish_grade
