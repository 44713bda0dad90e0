// The item kinds of the bag by M_ItemCFG "ItemCategory": power cards, call-up cards,
// torpedoes, gifts, exchange stones, counted and timed items, activity items and colour
// eggs. The bag's create_item makes an item through make_item_of_category and binds it
// with logic_item::init. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/player/item_bag.h"

namespace fish_space {

// A new, unbound item of the category's kind; empty for a category the bag keeps no kind
// of.
boost::shared_ptr<logic_item> make_item_of_category(int32_t category);

}  // namespace fish_space
