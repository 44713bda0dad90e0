// group_deaths: what a table's group-death broadcast (packetl2c_bc_fishs_die) means, for
// the table that sends it and the robots' mirror that reads it: its die types and the row
// rules that say which fish a screen bomb and a torpedo strike take. Any thread.
#pragma once

#include <cstdint>

#include "game_brinemor/tables/fish_fishcfg.h"

namespace fish_space {

// A bomb settlement: die_params holds every killed instance id.
inline constexpr int32_t kDieTypeBomb = 1;
// A whole-screen bomb: die_params holds the bomb fish's id, x and y; every bombable fish
// died with it.
inline constexpr int32_t kDieTypeScreenBomb = 2;
// A torpedo strike at the table: no ids; every fish its bullet head hits died.
inline constexpr int32_t kDieTypeTorpedo = 3;
// The bullet head (attack mode) of a torpedo strike at the table.
inline constexpr int32_t kStrikeBulletHead = 2;

// A whole-screen bomb takes the fish of this row: its CanBomb, or any fish without a row.
inline bool row_can_bomb(const Fish_FishCFGData* row) { return !row || row->mCanBomb; }

// The row's CanHitByBulletHead, read from its right end (head 1 is the last digit); false
// without a row.
inline bool row_hit_by_bullet_head(const Fish_FishCFGData* row, int32_t head) {
  if (!row) return false;
  const int64_t at = static_cast<int64_t>(row->mCanHitByBulletHead.size()) - head;
  return at >= 0 && at < static_cast<int64_t>(row->mCanHitByBulletHead.size()) &&
         row->mCanHitByBulletHead[static_cast<std::size_t>(at)] == '1';
}

}  // namespace fish_space
