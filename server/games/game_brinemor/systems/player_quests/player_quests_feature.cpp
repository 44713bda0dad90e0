// What the player quests feature brings to the module (base/feature.h): the collection of
// the players' saved quest lists.
#include "game_brinemor/base/feature.h"

#include "sshare/db/db_names.h"

const feature& player_quests_feature() {
  static const std::string* const collections[] = {&tbl_player_quest};
  static const feature declaration{.name = "player_quests", .collections = collections};
  return declaration;
}
