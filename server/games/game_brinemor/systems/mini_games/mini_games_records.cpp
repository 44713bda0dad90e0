/*
 * Writes the mini games' log rows through the caller's db_log: the dice game as an increment on
 * one document per day and room, the bowl as a new record for each draw.
 */
#include "game_brinemor/systems/mini_games/mini_games_records.h"

const std::string tbl_pumpDiceGame = "pumpDiceGame";
const std::string tbl_pumpShellGame = "pumpShellGame";
const std::string tbl_pumpTreasureBowl = "pumpTreasureBowl";

namespace fish_space {

void write_dice_game(db_log& db, int room_id, int count) {
  // A count of 3 adds 1 to "win3".
  db.push_update_ns(tbl_pumpDiceGame, dice_room_day{.roomId = room_id}.fields(),
                    inc_doc().add(log_field_name("win", count), 1).update());
}

void write_treasure_bowl(db_log& db, int player_id, int bullet_rate, int index, int gold) {
  log_insert(db, tbl_pumpTreasureBowl,
             treasure_bowl_record{.playerId = player_id, .bulletRate = bullet_rate, .index = index, .gold = gold});
}

}  // namespace fish_space
