/*
 * Lists the index specs of the core's collections and turns each spec into one ensure_index
 * request. The requests go out from on_init, which init runs at its end and only once per
 * initialisation, so set_feature_indexes has to be called before init for its specs to count.
 */
#include "sshare/db/db_game.h"

#include <utility>

#include "sshare/db/db_names.h"

const std::vector<db_index_spec>& core_game_db_indexes() {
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
      {tbl_brinemorSpittorSnatchActivity, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorSpittorSnatchActivity, {{"killCount", 1}}, "_killCount_"},
      {tbl_brinemorKsScore, {{"playerId", 1}}, "_playerId_"},
      {tbl_brinemorKsScore, {{"playerId", 1}, {"moneyType", 1}}, "_playerId_moneyType_"},
      {tbl_brinemorNewGuidePlayer, {{"playerId", 1}}, "_playerId_"},
      {tbl_pumpPlayerBrokenInfo, {{"genTime", 1}}, "_genTime_"},
  };
  return indexes;
}

// Keeps the order of spec.keys, which matters to MongoDB: {room_id, table_id} also serves a query
// on room_id alone, but not one on table_id alone.
bson_doc index_keys(const db_index_spec& spec) {
  bson_doc keys;
  for (const auto& [field, order] : spec.keys) keys.add(field, order);
  return keys;
}

void db_game::on_init() {
  // std::as_const gives both pointers the same type; feature_indexes_ is not const here, and a
  // braced list of two different pointer types does not compile.
  for (const std::vector<db_index_spec>* set : {&core_game_db_indexes(), &std::as_const(feature_indexes_)}) {
    for (const db_index_spec& spec : *set) {
      // A failure is logged by ensure_index; the remaining indexes are still created.
      (void)ensure_index(spec.collection, index_keys(spec), spec.label, false);
    }
  }
}
