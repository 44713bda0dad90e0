#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"

#include <algorithm>
#include <utility>

const std::string tbl_pumpDimensitySlayer = "pumpDimensitySlayer";
const std::string tbl_pumpExcute = "pumpExcute";
const std::string tbl_pumpExcuteDetail = "pumpExcuteDetail";
const std::string tbl_brinemorDragonPalacePlayer = "brinemorDragonPalacePlayer";
const std::string tbl_brinemorDragonRoomRank = "brinemorDragonRoomRank";

namespace fish_space {

void write_dimensity_slayer(db_log& db, int player_id, const std::vector<int>& indexes) {
  if (indexes.empty()) return;
  // A repeated index is counted in one field: an update naming a field twice is refused.
  std::vector<std::pair<int, int>> counts;
  for (int index : indexes) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == index; });
    if (it == counts.end()) {
      counts.emplace_back(index, 1);
    } else {
      ++it->second;
    }
  }
  inc_doc inc;
  for (const auto& [index, n] : counts) inc.add(log_field_name("index_", index), n);
  db.push_update_ns(tbl_pumpDimensitySlayer, dragon_player_day{.playerId = player_id}.fields(), inc.update());
}

void write_execute(db_log& db, ExecuteStat s) {
  if (s.income != 0) {
    (void)log_count(db, tbl_pumpExcute, execute_fish_day{.roomId = s.roomId, .fishid = s.fishId},
                    execute_counts{.outlay = s.gold, .income = s.income});
  }
  log_insert(db, tbl_pumpExcuteDetail,
             execute_detail{.playerId = s.playerId, .nickName = s.nickName, .fishId = s.fishId, .roomId = s.roomId,
                            .gold = s.gold, .bulletrate = s.bulletRate});
}

}  // namespace fish_space
