// What the mini games' draws share to pay a player: the table it sits at, a prize as the
// 32-bit amount the messages and records carry, and the "GoldValue" that prices an item
// in a room's books. Host's calling thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "game_brinemor/items/item_owner.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {
class i_player_table;
}  // namespace fish_space

namespace mini_games {

// The reason of the gold and items the draws pay.
inline constexpr int32_t kDrawReason = 30;

// The player's table; null without a player or outside a table.
inline fish_space::i_player_table* table_of(const fish_space::item_owner* player) {
  return player ? player->get_table() : nullptr;
}

// The amount saturated to 32 bits.
inline int32_t to_int32(int64_t amount) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(amount, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The M_ItemCFG "GoldValue" of the item; 0 without its row.
inline int64_t gold_value_of(int32_t item_id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  return row ? row->mGoldValue : 0;
}

}  // namespace mini_games
