/*
 * Describes a saved quest as a table of rows and ties the quest list to its collection and owner
 * key.
 */
#include "game_brinemor/systems/player_quests/quest_map.h"

#include "sshare/db/db_names.h"

namespace fish_space {

namespace {
// The enum in game_quest numbers these rows, so a field added or moved here needs the same change
// there.
const saved_row kQuestRows[] = {
    {"questId", e_field_int32, nullptr},      {"count", e_field_int32, nullptr},
    {"day", e_field_int32, nullptr},          {"receiveIndex", e_field_int8, nullptr},
    {"received", e_field_bool, nullptr},      {"changeTime", e_field_time, nullptr},
    {"endTime", e_field_time, nullptr},
};
}  // namespace

game_quest::game_quest() : row_object(kQuestRows, std::size(kQuestRows)) {}

// The array name stays empty until set_owner supplies it with the owner's id.
quest_map::quest_map() : row_container<game_quest>("", "questId") {
  set_collection(tbl_player_quest);
  set_key_name(fld_playerId);
}

void quest_map::set_owner(int32_t player_id, const std::string& array_name) {
  set_array_name(array_name);
  set_key_value(player_id);
}

}  // namespace fish_space
