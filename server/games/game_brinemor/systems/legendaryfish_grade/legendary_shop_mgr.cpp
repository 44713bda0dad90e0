#include "game_brinemor/player/legendary_shop_mgr.h"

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

legendary_shop_check_map* LegendaryShopMgr::get_shop_map() {
  if (field_count() == 0) return nullptr;
  return static_cast<legendary_shop_check_map*>(fish_space::field_container(field(LegendaryShopCheck)));
}
