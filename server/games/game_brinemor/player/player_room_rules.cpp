// The room rules as a player reaches them: the rules of its table's room, and the kill
// item that the default rules take from the player (play/room_rules.h).
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_roomcfg.h"

namespace play {

namespace {

// The change reason of the item an execute kill takes.
constexpr int32_t kReasonExecute = 104;

}  // namespace

bool room_rules::take_kill_item(fish_space::item_owner& player, int32_t item_id,
                                fish_space::HitRewardEventData& reward) const {
  return player.take_kill_item(item_id, kReasonExecute, reward);
}

room_rules_set rules_of_player(const play::player_seat& player) {
  const fish_space::i_player_table* table = player.get_table();
  const Fish_RoomCFGData* row = table ? table->get_room_cfg() : nullptr;
  return row ? rules_of_room(*row) : rules_outside_rooms();
}

}  // namespace play
