// The giant-shark room's gift-point items (225, 84, 75, in that order): the first of them a
// player holds raises the points of his hands and bombs by the first value of its
// M_ItemCFG Parameter, in percent. The kill scoring and the bomb aircraft ask it. Game
// thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace fish_space {
class item_owner;
}

namespace fish_armedshark_grade {

inline constexpr int32_t kGiftPointItems[] = {225, 84, 75};

struct gift_point_item {
  int32_t item_id = 0;
  int32_t percent = 0;  // 0 for an item without a row or a Parameter
};

// The first gift-point item the player holds; none when he holds none of them.
std::optional<gift_point_item> held_gift_item(const fish_space::item_owner& player);

}  // namespace fish_armedshark_grade
