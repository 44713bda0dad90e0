#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/sys_player.h"

namespace {
using fish_space::saved_row;
const saved_row kSlotRows[] = {
    {"item_id", e_field_int32, nullptr},
    {"shop_id", e_field_int32, nullptr},
    {"received", e_field_bool, nullptr},
};
const saved_row kShopRows[] = {
    {"LegendaryShopCheck", e_field_map, fish_space::make_pooled_map<legendary_shop_check_map>},
    {"shopFlushTime", e_field_time, nullptr},
};
}  // namespace

shop_check::shop_check() : row_object(kSlotRows, std::size(kSlotRows)) {}

void LegendaryShopMgr::init() { declare_on_player(*this, kShopRows, std::size(kShopRows)); }

bool LegendaryShopMgr::load() {
  fish_space::logic_player* player = sys_player(*this);
  legendary_shop_check_map* map = get_shop_map();
  if (player && map) map->setOwnerId(static_cast<int32_t>(player->get_player_id()));
  return true;
}

legendary_shop_check_map* LegendaryShopMgr::get_shop_map() {
  if (field_count() == 0) return nullptr;
  return static_cast<legendary_shop_check_map*>(fish_space::field_container(field(LegendaryShopCheck)));
}
