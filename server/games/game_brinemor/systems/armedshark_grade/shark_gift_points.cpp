/*
 * Finds the gift-point item that counts for a player, and its percent.
 */
#include "game_brinemor/systems/armedshark_grade/shark_gift_points.h"

#include "game_brinemor/items/item_owner.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_armedshark_grade {

std::optional<gift_point_item> held_gift_item(const fish_space::item_owner& player) {
  for (int32_t item : kGiftPointItems) {
    // The order of kGiftPointItems decides: with 84 and 75 both held, 84 is returned and 75 is not
    // looked at.
    if (player.get_item_count(item) <= 0) continue;
    const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item);
    return gift_point_item{item, row && !row->mParameter.empty() ? row->mParameter.front() : 0};
  }
  return std::nullopt;
}

}  // namespace fish_armedshark_grade
