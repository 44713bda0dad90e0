/*
 * Builds the log writes for shark outlay and medium-room items. Each call makes a day-keyed
 * record, adds its amounts to counters under field names built from the index or item id, and
 * keeps nothing between calls.
 */
#include "game_brinemor/fish/fish_records.h"

const std::string tbl_pumpSharkRoomOutlay = "pumpSharkRoomOutlay";
const std::string tbl_pumpSharkRoomDetail = "pumpSharkRoomDetail";

namespace fish_space {

void write_shark_room_outlay(db_log& db, const SharkOutlayStat& s) {
  const int32_t type = s.kind == 1 ? 2 : 1;
  const shark_outlay_day key{.fishid = s.fishId, .type = type};
  // A fish's destruction report leaves count at 0, so it stops here and adds no detail row, whose
  // player fields would be blank.
  if (s.count == 0) {
    (void)log_count(db, tbl_pumpSharkRoomOutlay, key, shark_income{.income = s.income});
    return;
  }
  inc_doc counts;
  counts.add(log_field_name("index_", s.index), s.count).add("outlay", s.gold).add("income", s.income);
  db.push_update_ns(tbl_pumpSharkRoomOutlay, key.fields(), counts.update());
  log_insert(db, tbl_pumpSharkRoomDetail,
             shark_outlay_detail{.playerId = s.playerId, .nickName = s.nickName, .fishId = s.fishId, .type = type,
                                 .index = s.index, .count = s.count, .gold = s.gold, .bulletrate = s.bulletRate});
}

void write_medium_room_income(db_log& db, int item_id, int count) {
  db.push_update(e_log_middle_room_income, boss_item_day{}.fields(),
                 inc_doc().add(log_field_name("item_", item_id), count).update());
}

}  // namespace fish_space
