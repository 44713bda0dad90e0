#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"

const std::string tbl_pumpMythicalBoss = "pumpMythicalBoss";
const std::string tbl_pumpMythicalRoomFishRate = "pumpMythicalRoomFishRate";
const std::string tbl_pumpMythicalRoomEventTrigger = "pumpMythicalRoomEventTrigger";
const std::string tbl_brinemorMythicalPlayer = "brinemorMythicalPlayer";
const std::string tbl_brinemorMythicalRoomRank = "brinemorMythicalRoomRank";

namespace fish_space {

void write_mythical_boss(db_log& db, int player_id, int boss_id, int turret_rate, int boss_rate, int points) {
  log_insert(db, tbl_pumpMythicalBoss,
             mythical_boss_record{.playerId = player_id, .bossId = boss_id, .bossRate = boss_rate,
                                  .turretRate = turret_rate, .points = points});
}

void write_mythical_events(db_log& db, const std::map<int, int>& events, const int& event4_gold,
                           const int& escape_gold, const int& normal_torpedo_outlay, const int& silver_torpedo_outlay,
                           const int& gift_lottery_count) {
  inc_doc inc(log_zeros::left_out);
  for (const auto& [event_id, count] : events) inc.add(log_field_name("event_", event_id), count);
  inc.add("event_4_gold", event4_gold)
      .add("escape_gold", escape_gold)
      .add("normal_torpedo_outlay", normal_torpedo_outlay)
      .add("silver_torpedo_outlay", silver_torpedo_outlay)
      .add("gift_lottery_count", gift_lottery_count);
  if (inc.empty()) return;
  db.push_update_ns(tbl_pumpMythicalRoomEventTrigger, log_day_query(), inc.update());
}

void write_mythical_fish_rate(db_log& db, int fish_id, int rate) {
  log_insert(db, tbl_pumpMythicalRoomFishRate, mythical_fish_rate_record{.fishId = fish_id, .rate = rate});
}

}  // namespace fish_space
