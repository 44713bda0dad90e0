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

void PointsRank::init_game_object() {
  genTime = declared<Tfield<long long>>(regedit_tfield(e_field_time, "genTime"));
  playerId = declared<Tfield<int>>(regedit_tfield(e_field_int32, "playerId"));
  rank = declared<Tfield<signed char>>(regedit_tfield(e_field_int8, "rank"));
  viplv = declared<Tfield<signed char>>(regedit_tfield(e_field_int8, "viplv"));
  hatchPoints = declared<Tfield<int>>(regedit_tfield(e_field_int32, "hatchPoints"));
  topHatchPoints = declared<Tfield<int>>(regedit_tfield(e_field_int32, "topHatchPoints"));
  sendReward = declared<Tfield<bool>>(regedit_tfield(e_field_bool, "sendReward"));
  isRobot = declared<Tfield<bool>>(regedit_tfield(e_field_bool, "isRobot"));
  headid = declared<Tfield<short>>(regedit_tfield(e_field_int16, "headid"));
  frameid = declared<Tfield<short>>(regedit_tfield(e_field_int16, "frameid"));
  nickName = regedit_string("nickName");
}

bson_doc room_rank_doc(const PointsRank& entry, int64_t day) {
  return bson_doc()
      .add("genTime", bson_date{day * 1000})
      .add("playerId", entry.playerId->get())
      .add("nickName", entry.nickName->get())
      .add("rank", static_cast<int>(entry.rank->get()))
      .add("vip", static_cast<int>(entry.viplv->get()))
      .add("hatchPoints", entry.hatchPoints->get())
      .add("topHatchPoints", entry.topHatchPoints->get());
}

}  // namespace fish_legendaryfish_grade
