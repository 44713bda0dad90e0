/*
 * Moves the room's data between memory and the database. The player record loads and stores itself
 * by player id, as_rank_entry copies it into the plain entry the rank list works with, and
 * settled_rank_doc turns such an entry into the document kept after the day is closed. The log
 * writers either add to a counter document of the day through log_count or append a single record
 * through log_insert, on a db_log the caller supplies.
 */
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"

#include <tuple>
#include <utility>

// These names address stored data: a changed name would start a new collection and leave the
// existing documents behind.
const std::string tbl_pumpSharkRoomBomb = "pumpSharkRoomBomb";
const std::string tbl_pumpSharkRoomBombDetail = "pumpSharkRoomBombDetail";
const std::string tbl_pumpSharkRoomBombPoint = "pumpSharkRoomBombPoint";
const std::string tbl_pumpSharkRoomLottery = "pumpSharkRoomLottery";
const std::string tbl_pumpSharkRoomEnergyDrop = "pumpSharkRoomEnergyDrop";
const std::string tbl_brinemorArmedSharkPlayer = "brinemorArmedSharkPlayer";
const std::string tbl_brinemorArmedSharkRoomRank = "brinemorArmedSharkRoomRank";

namespace fish_armedshark_grade {

namespace {

// A settled place's fields after its day.
constexpr auto kSettledFields = std::make_tuple(
    saved_entry::field{"playerId", &PointsRank::playerId},
    saved_entry::field{"nickName", &PointsRank::nickName},
    saved_entry::field{"rank", &PointsRank::rank},
    saved_entry::field{"vip", &PointsRank::vip},
    saved_entry::field{"headid", &PointsRank::headid},
    saved_entry::field{"frameid", &PointsRank::frameid},
    saved_entry::field{"dailyTotalPoints", &PointsRank::dailyTotalPoints},
    saved_entry::field{"dailyBasePoints", &PointsRank::dailyBasePoints},
    saved_entry::field{"dailyExPoints", &PointsRank::dailyExPoints},
    saved_entry::field{"dailyTopBomb", &PointsRank::dailyTopBomb},
    saved_entry::field{"dailyTopCards", &PointsRank::dailyTopCards});

}  // namespace

bson_doc settled_rank_doc(const PointsRank& entry, int64_t day) {
  bson_doc doc;
  // The day comes in seconds and the date takes milliseconds, so 1700000000 becomes 1700000000000.
  // It is the argument that counts here; entry.genTime is not read.
  doc.add("genTime", bson_date{day * 1000});
  return saved_entry::write(doc, entry, kSettledFields);
}

void ArmedSharkPlayer::init_game_object() { declare_saved_fields(); }

void ArmedSharkPlayer::loadByPlayerId(int32_t player_id, std::function<void(bool loaded)> done) {
  // The first flag is dropped, so a caller cannot tell a failed read from a missing document: both
  // arrive as loaded = false.
  auto answer = [done = std::move(done)](bool, bool loaded) {
    if (done) done(loaded);
  };
  read_saved(*this, alive_.watch(), tbl_brinemorArmedSharkPlayer, saved_query(player_id), std::move(answer));
}

bool ArmedSharkPlayer::store_game_object(bool all) {
  // A player who entered but never scored leaves no document, even when all is true. The changed
  // fields keep their marks and go out with the first store after points came in.
  if (dailyTotalPoints->get() == 0) return true;
  (void)write_saved(*this, tbl_brinemorArmedSharkPlayer, saved_selector(), all,
                    "ArmedSharkPlayer::store_game_object");
  return true;
}

PointsRank ArmedSharkPlayer::as_rank_entry() const {
  // The rank stays 0 because only the list knows the place. The result is a copy, so later changes
  // to the record reach the list only through another update.
  PointsRank e;
  e.genTime = genTime->get();
  e.nickName = nickName->get();
  e.playerId = playerId->get();
  e.vip = static_cast<uint8_t>(vip->get());
  e.dailyTopCards = dailyTopCards->get();
  e.dailyTopCardType = dailyTopCardType->get();
  e.dailyTopCardCount = dailyTopCardCount->get();
  e.dailyTopBomb = dailyTopBomb->get();
  e.dailyBasePoints = dailyBasePoints->get();
  e.dailyExPoints = dailyExPoints->get();
  e.dailyTotalPoints = dailyTotalPoints->get();
  e.isRobot = isRobot->get();
  e.headid = headid->get();
  e.frameid = frameid->get();
  return e;
}

}  // namespace fish_armedshark_grade

namespace fish_space {

void write_shark_room_bomb(db_log& db, int type, int bomb_type, int outlay, int player_id) {
  (void)log_count(db, tbl_pumpSharkRoomBomb, shark_bomb_day{.type = type, .bombtype = bomb_type},
                  shark_bomb_counts{.count = 1, .outlay = outlay});
  log_insert(db, tbl_pumpSharkRoomBombDetail,
             shark_bomb_detail{.playerId = player_id, .type = type, .bombtype = bomb_type});
}

void write_shark_room_bomb_point(db_log& db, int player_id, int point) {
  log_insert(db, tbl_pumpSharkRoomBombPoint, shark_bomb_point_record{.playerId = player_id, .point = point});
}

void write_shark_room_lottery(db_log& db, int outlay1, int outlay2, int outlay3, int key1, int key2, int key3) {
  (void)log_count(db, tbl_pumpSharkRoomLottery, shark_day{},
                  shark_lottery_counts{.outlay1 = outlay1, .outlay2 = outlay2, .outlay3 = outlay3, .key1Count = key1,
                                       .key2Count = key2, .key3Count = key3},
                  log_zeros::left_out);
}

void write_shark_room_energy_drop(db_log& db, log_player* player, int energy_drop, int kill_count) {
  if (!player) return;
  // A reference to the player's own field, so the counter has to be written before the reset
  // below. An outlay of 5000 at one drop and 300 more by the next are logged as 5000 and 300, not
  // as 5000 and 5300.
  Tfield<long long>& outlay = player->shark_outlay();
  (void)log_count(db, tbl_pumpSharkRoomEnergyDrop, shark_energy_day{.playerId = log_player_id(player->get_player_id())},
                  shark_energy_counts{.energyDrop = energy_drop, .killCount = kill_count, .goldOutlay = outlay.get()});
  outlay.set(0, true);
}

}  // namespace fish_space
