// The room's bankruptcy record: what a player who has just run out of gold still holds,
// valued in gold.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/palace_record.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/saturate.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

// The bag items of each valued group.
constexpr int kColourStones[] = {18, 19, 20, 21, 52};
constexpr int kEnergyItems[] = {73};
constexpr int kTorpedoItems[] = {23, 24, 25, 26, 27};
// The items whose "GoldValue" prices the chips and the dragon palace's dimensity.
constexpr int kDimensityItem = 28;

int64_t gold_value_of(int item_id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  return row ? row->mGoldValue : 0;
}

template <std::size_t N>
int64_t held_value(const fish_space::log_player& player, const int (&items)[N]) {
  int64_t sum = 0;
  for (int item : items) {
    const int64_t count = player.get_item_count(item);
    if (count != 0) sum += count * gold_value_of(item);
  }
  return sum;
}

}  // namespace

void logic_room::write_player_asset_log(fish_space::log_player& player) {
  fish_space::db_log* log = log_db();
  if (!log) return;
  const int64_t chips = player.get_chip();
  const int64_t chip_value = static_cast<int32_t>(chips) != 0 ? chips * gold_value_of(fish_space::kChipItem) : 0;
  int64_t dimensity_value = 0;
  if (const int32_t dimensity = play::held_dimensity(player.get_player_id()); dimensity != 0) {
    dimensity_value = int64_t{dimensity} * gold_value_of(kDimensityItem);
  }
  log->write_broken_info(get_room_id(), &player, saturate_int32(held_value(player, kColourStones)),
                         saturate_int32(held_value(player, kEnergyItems)), saturate_int32(dimensity_value),
                         saturate_int32(held_value(player, kTorpedoItems)), saturate_int32(chip_value));
}
