/*
 * Turns a kill into extra drops. The subscribed handler looks up the fish kind's rule, tries the
 * golden item first, then works out the rule's count, adds it to the kill's drop map and books its
 * value at the killer's table. A count of 0 ends the work before either the map or the table is
 * touched. The helpers keep nothing between kills; what they share travels in the kill event.
 */
#include "game_brinemor/systems/fish_drop/fish_drop_sys.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

using fish_drop::count_rule;
using fish_drop::drop_rule;
using fish_drop::outlay_rule;

constexpr int32_t kRateDivisor = 10;
constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();

// Adds to what the map already holds for the item. The sum is formed in 64 bits, so a large stack
// stops at the int32 maximum instead of overflowing.
void add_drop(play::fish_killed& kill, int32_t item, int64_t count) {
  int32_t& held = kill.drops[item];
  held = static_cast<int32_t>(std::min(int64_t{held} + count, kMaxCount));
}

void add_golden_item(play::fish_killed& kill) {
  if (kill.bullet.get_rate() < fish_drop::kGoldenMinRate || !kill.fish.is_show_type_2() ||
      kill.bullet.get_ref_item_id() != 0)
    return;
  if (enable_random<mt19937>::get_instance()->rand_percent() <= fish_drop::kGoldenChance)
    add_drop(kill, fish_drop::kGoldenItem, 1);
}

// The count a kill drops of the rule's item; 0 for none.
int64_t count_of(const drop_rule& rule, const play::fish_killed& kill, int32_t item, const M_ItemCFGData* row) {
  const int64_t rate = kill.bullet.get_rate();
  switch (rule.count) {
    case count_rule::none:
      return 0;
    case count_rule::tenth_of_rate:
      return rate / kRateDivisor;
    case count_rule::points_over_value: {
      if (!row) return 0;
      if (row->mGoldValue <= 0) {
        get_logger()->errorFmt("table M_ItemCFG: item %d has GoldValue %d, fish %d drops nothing", item,
                               row->mGoldValue, static_cast<int>(kill.fish.get_fish_id()));
        return 0;
      }
      const Fish_FishCFGData* kind = kill.fish.get_fish_cfg();
      const int64_t points = kind ? kind->mFishPoints : 0;
      // Integer division truncates before the clamp: rate 10 with 30 points over a GoldValue of
      // 200 gives 300 / 200 = 1, and rate 1 gives 0, raised to 1. A fish without a configuration
      // row has 0 points and so still drops 1.
      return std::clamp<int64_t>(rate * points / row->mGoldValue, 1, kMaxCount);
    }
  }
  return 0;
}

void book_outlay(const drop_rule& rule, play::fish_killed& kill, const M_ItemCFGData* row, int64_t count) {
  if (rule.outlay == outlay_rule::none || !row) return;
  fish_space::i_player_table* table = play::seat_of(kill.player).get_table();
  if (!table) return;
  const int64_t value = int64_t{row->mGoldValue} * count;
  if (value == 0) return;
  if (rule.outlay == outlay_rule::room) {
    table->add_room_outlay(value);
    return;
  }
  table->add_drill_outlay(kill.fish.get_fish_id(), value);
  // This outlay is passed as 32 bits, so the 64-bit value is capped before the cast.
  table->add_room_big_pool_outlay(static_cast<int32_t>(std::min(value, kMaxCount)));
}

}  // namespace

void FishDropSys::init() {
  (void)subscriptions_.add(play::subscribe<&FishDropSys::onFishDie>(this, play::fish_killed::add_drops));
}

void FishDropSys::onFishDie(play::fish_killed& kill) {
  const int32_t fish_id = kill.fish.get_fish_id();
  const drop_rule* rule = fish_drop::rule_of(fish_id);
  // A fish without a rule can still drop the golden item, so this test comes before the return for
  // a missing rule.
  if (!rule || rule->golden_item) add_golden_item(kill);
  if (!rule || rule->count == count_rule::none) return;
  const int32_t item = rule->item_of(fish_id);
  // Only the counts of points_over_value need the row; the others drop without one.
  const M_ItemCFGData* row = rule->count == count_rule::points_over_value ? M_ItemCFG::instance()->requireData(item)
                                                                          : M_ItemCFG::instance()->getData(item);
  const int64_t count = count_of(*rule, kill, item, row);
  if (count <= 0) return;
  add_drop(kill, item, count);
  book_outlay(*rule, kill, row, count);
}
