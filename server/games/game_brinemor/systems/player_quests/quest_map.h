// The saved form of a player's quest list: game_quest elements in a quest_map, an array
// field of the owner's document in "player_quest" (key "playerId"). While the owner id is
// set, a new quest is pushed, a changed one set in place (store_game_object) and a removed
// one pulled by "questId"; before that nothing is written. Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "game_brinemor/base/saved_rows.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class game_quest : public row_object, public EnableObjPool<game_quest> {
 public:
  enum : std::size_t { questId, count, day, receiveIndex, received, changeTime, endTime };
  game_quest();
};

class quest_map : public row_container<game_quest>, public EnableObjPool<quest_map> {
 public:
  quest_map();
  // The owner's player id and the name of the array field in its document; builds the
  // owner query {"playerId": id}.
  void set_owner(int32_t player_id, const std::string& array_name);
  int32_t owner_id() { return get_key_value(); }
};

}  // namespace fish_space
