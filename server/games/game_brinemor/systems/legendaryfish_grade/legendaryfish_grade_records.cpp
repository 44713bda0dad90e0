#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"

const std::string tbl_brinemorLegendaryFishPlayer = "brinemorLegendaryFishPlayer";
const std::string tbl_brinemorLegendaryFishRank = "brinemorLegendaryFishRank";
const std::string tbl_brinemorLegendaryFishRoomRank = "brinemorLegendaryFishRoomRank";

namespace fish_legendaryfish_grade {

namespace {

template <class F>
boost::shared_ptr<F> declared(const boost::shared_ptr<field_base>& field) {
  return boost::static_pointer_cast<F>(field);
}

}  // namespace

void PointsPlayer::init_game_object() {
  genTime = declared<Tfield<long long>>(regedit_tfield(e_field_time, "genTime"));
  modifyTime = declared<Tfield<long long>>(regedit_tfield(e_field_time, "modifyTime"));
  playerId = declared<Tfield<int>>(regedit_tfield(e_field_int32, "playerId"));
  viplv = declared<Tfield<signed char>>(regedit_tfield(e_field_int8, "viplv"));
  bonus = declared<Tfield<int>>(regedit_tfield(e_field_int32, "bonus"));
  hatchIndex = declared<Tfield<int>>(regedit_tfield(e_field_int32, "hatchIndex"));
  hatchEggCount = declared<Tfield<int>>(regedit_tfield(e_field_int32, "hatchEggCount"));
  hatchEndTime = declared<Tfield<long long>>(regedit_tfield(e_field_time, "hatchEndTime"));
  hatchPoints = declared<Tfield<int>>(regedit_tfield(e_field_int32, "hatchPoints"));
  isRobot = declared<Tfield<bool>>(regedit_tfield(e_field_bool, "isRobot"));
  topHatchPoints = declared<Tfield<int>>(regedit_tfield(e_field_int32, "topHatchPoints"));
  headid = declared<Tfield<short>>(regedit_tfield(e_field_int16, "headid"));
  frameid = declared<Tfield<short>>(regedit_tfield(e_field_int16, "frameid"));
  nickName = regedit_string("nickName");
}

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
