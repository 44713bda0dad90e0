// FishDropSys: the server-wide system of fish drops (type id 50), created by
// GlobalSysMgr::init. On every kill it adds the items that some fish kinds drop besides
// their own drop tables, scaled by the killing bullet's rate, to the kill's drop map, which
// the kill road pays, lists and announces; it books at the killer's table the room's outlay
// that the kill road does not book for them. It pays nothing itself. Host's calling thread
// only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"

namespace fish_drop {

// How many of its item a kill of a rule's fish drops.
enum class count_rule {
  none,               // nothing: the kind's kills are another feature's
  tenth_of_rate,      // rate / 10, nothing below rate 10
  points_over_value,  // rate x FishPoints / the item's GoldValue, at least 1; nothing
                      // without the item's row or with a GoldValue of 0 or less (logged)
};

// What the killer's room books of the drop's value (GoldValue x count); nothing outside a
// table or without the item's row.
enum class outlay_rule {
  none,
  room,               // the room's total outlay
  fish_and_big_pool,  // the fish's statistics, the total outlay and the big pool's outlay
};

struct drop_rule {
  int32_t first_fish;
  int32_t last_fish;
  int32_t first_item;  // the item of first_fish; each next fish id drops the next item id
  count_rule count;
  outlay_rule outlay;
  bool golden_item;    // whether a kill may also drop the golden fish's item

  constexpr int32_t item_of(int32_t fish_id) const { return first_item + (fish_id - first_fish); }
};

inline constexpr drop_rule kRules[] = {
    {311, 312, 0, count_rule::none, outlay_rule::none, false},  // the treasure bowl's fish
    {401, 404, 43, count_rule::points_over_value, outlay_rule::fish_and_big_pool, true},
    {1000, 1000, 77, count_rule::tenth_of_rate, outlay_rule::room, true},
    {1002, 1002, 257, count_rule::tenth_of_rate, outlay_rule::none, true},
    {1003, 1003, 294, count_rule::tenth_of_rate, outlay_rule::none, true},
};

// Any fish of ShowType 2 killed by an ordinary shot (no item) of at least kGoldenMinRate
// drops one kGoldenItem when rand_percent (0 to 100) is at most kGoldenChance: 11 chances
// in 101, besides what its own rule drops.
inline constexpr int32_t kGoldenItem = 297;
inline constexpr int32_t kGoldenMinRate = 5000;
inline constexpr int kGoldenChance = 10;

// The rule of the fish kind; null for a kind without one.
constexpr const drop_rule* rule_of(int32_t fish_id) {
  for (const drop_rule& rule : kRules) {
    if (fish_id >= rule.first_fish && fish_id <= rule.last_fish) return &rule;
  }
  return nullptr;
}

}  // namespace fish_drop

class FishDropSys : public game_sys_base {
  GAME_SYS_TYPE(50)

 public:
  // Subscribes the kills, among the subscribers that add drops.
  void init() override;

 private:
  void onFishDie(play::fish_killed& kill);

  play::subscriptions subscriptions_;
};
