#include "sshare/db/db_game.h"

#include "sshare/db/db_names.h"

const std::vector<db_index_spec>& game_db_indexes() {
  // Rows that repeat an earlier collection and key set change nothing on the server.
  static const std::vector<db_index_spec> indexes = {
      {tbl_brinemor_player, {{fld_player_id, 1}}, "_player_id_"},
      {tbl_brinemor_table, {{"room_id", 1}, {"table_id", 1}}, "_room_id_table_id_"},
      {tbl_brinemor_room, {{"room_id", 1}}, "_room_id_"},
      {tbl_brinemor_cfg, {{"key", 1}}, "_key_"},
      {tbl_brinemorUpLevelTime, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_personTimeGlobalDay, {{"date", 1}, {"roomId", 1}}, "_date_roomId_"},
      {tbl_personTimeGlobalDay, {{"date", 1}, {"roomId", 1}, {"fishId", 1}, {"playerId", 1}}, "_date_r_f_p_"},
      {tbl_brinemorKsScore, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorKsScore, {{"playerId", 1}, {"moneyType", 1}}, "_playerId_moneyType_"},
      {tbl_torpedo_activity, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorSpittorSnatchActivity, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorSpittorSnatchActivity, {{"killCount", 1}}, "_killCount_"},
      {tbl_brinemorKsScore, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorKsScore, {{"playerId", 1}, {"moneyType", 1}}, "_playerId_moneyType_"},
      {tbl_brinemorDragonPalacePlayer, {{"weekCount", 1}, {"playerId", 1}}, "_weekCount_playerId_"},
      {tbl_brinemorDragonPalacePlayer, {{"weekDimensityHistory", 1}}, "_weekDimensityHistory_"},
      {tbl_brinemorDragonRoomRank, {{"weekCount", 1}}, "_weekCount_"},
      {tbl_brinemorChipPalacePlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorChipPalacePlayer, {{"weekChip", -1}, {"weekTime", 1}}, "_weekChip_weekTime_"},
      {tbl_brinemorChipPalacePlayer, {{"weekChip", 1}}, "_weekChipScale_"},
      {tbl_brinemorChipPalaceRank, {{"week", 1}}, "_week_"},
      {tbl_brinemorChipPalaceRank, {{"id", 1}}, "_id_"},
      {tbl_brinemorMiddlePlayer, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_brinemorMiddlePlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorMiddleRoomRank, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorAdvancedDailyPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorAdvancedDailyPlayer, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_brinemorAdvancedWeeklyPlayer, {{"week", 1}}, "_week_"},
      {tbl_brinemorAdvancedWeeklyPlayer, {{"week", 1}, {"playerId", 1}}, "_week_playerId_"},
      {tbl_brinemorAdvancedDailyRoomRank, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorAdvancedWeeklyRoomRank, {{"week", 1}}, "_week_"},
      {tbl_brinemorArmedSharkPlayer, {{"playerId", 1}, {"genTime", 1}}, "_playerId_genTime_"},
      {tbl_brinemorArmedSharkPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorArmedSharkRoomRank, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorLegendaryFishPlayer, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_brinemorLegendaryFishPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorLegendaryFishPlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorLegendaryFishRank, {{"genTime", 1}, {"playerId", 1}}, "_genTime_playerId_"},
      {tbl_brinemorLegendaryFishRoomRank, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorMythicalPlayer, {{"playerId", 1}, {"genTime", 1}}, "_playerId_genTime_"},
      {tbl_brinemorMythicalPlayer, {{"genTime", 1}}, "_genTime_"},
      {tbl_brinemorMythicalRoomRank, {{"genTime", 1}}, "_genTime_"},
      {tbl_grandprix_activity, {{"genTime", 1}, {"dailyPoints", -1}}, "_genTime_dailyPoints_"},
      {tbl_grandprix_activity, {{"seasonPoints", -1}}, "_seasonPoints_"},
      {tbl_treasureHuntPlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorNewGuidePlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorActivityKillCrabPlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_pumpPlayerBrokenInfo, {{"genTime", 1}}, "_genTime_"},
      {tbl_TorpedoRank, {{"genTime", 1}}, "_genTime_"},
      {tbl_TorpedoRank, {{"genTime", 1}, {"rankType", 1}}, "_genTime_"},
      {tbl_rankItem, {{"playerId", 1}}, "_playerId_"},
  };
  return indexes;
}

bson_doc index_keys(const db_index_spec& spec) {
  bson_doc keys;
  for (const auto& [field, order] : spec.keys) keys.add(field, order);
  return keys;
}

void db_game::on_init() {
  for (const db_index_spec& spec : game_db_indexes()) {
    // A failure is logged by ensure_index; the remaining indexes are still created.
    (void)ensure_index(spec.collection, index_keys(spec), spec.label, false);
  }
}
