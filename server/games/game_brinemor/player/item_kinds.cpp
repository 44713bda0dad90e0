/*
 * Looks a category number up in a fixed list and returns a new plain logic_item when it is listed,
 * else an empty pointer.
 */
#include "game_brinemor/player/item_kinds.h"

#include <boost/smart_ptr/make_shared.hpp>

namespace fish_space {

namespace {

constexpr int32_t kKindCategories[] = {4, 5, 6, 22, 11, 13, 17, 25, 55, 28, 53, 54};

}  // namespace

boost::shared_ptr<logic_item> make_item_of_category(int32_t category) {
  for (int32_t c : kKindCategories) {
    if (c == category) return boost::make_shared<logic_item>();
  }
  return boost::shared_ptr<logic_item>();
}

}  // namespace fish_space
