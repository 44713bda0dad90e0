/*
 * Turns a player's record of the day into a plain ranking entry, and a settled entry into the
 * document that is stored for it. The entry is a copy in between, so the ranking can change places
 * and marks without touching the record. The collection names used by the reads and writes are
 * defined here too.
 */
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_records.h"

#include <tuple>

#include "sshare/db/saved_record.h"

const std::string tbl_brinemorLegendaryFishPlayer = "brinemorLegendaryFishPlayer";
const std::string tbl_brinemorLegendaryFishRank = "brinemorLegendaryFishRank";
const std::string tbl_brinemorLegendaryFishRoomRank = "brinemorLegendaryFishRoomRank";

namespace fish_legendaryfish_grade {

namespace {

// A settled place's fields after its day.
constexpr auto kSettledFields = std::make_tuple(
    saved_entry::field{"playerId", &PointsRank::playerId},
    saved_entry::field{"nickName", &PointsRank::nickName},
    saved_entry::field{"rank", &PointsRank::rank},
    saved_entry::field{"vip", &PointsRank::viplv},
    saved_entry::field{"hatchPoints", &PointsRank::hatchPoints},
    saved_entry::field{"topHatchPoints", &PointsRank::topHatchPoints});

}  // namespace

void PointsPlayer::init_game_object() { declare_saved_fields(); }

// rank and sendReward keep their defaults of 0 and false, since the record has no such fields.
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
  bson_doc doc;
  // The day is in seconds and a BSON date in milliseconds: 1700006400 becomes 1700006400000. It
  // comes from the argument, not from the entry's genTime.
  doc.add("genTime", bson_date{day * 1000});
  return saved_entry::write(doc, entry, kSettledFields);
}

}  // namespace fish_legendaryfish_grade
