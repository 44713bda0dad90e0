// The scene's spawner requests, forwarded to its normal spawner.
#include "game_brinemor/lobby/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/spawn/normal_out_fish.h"

// While out_fish_ is null the request ends here with kNoSpawner; otherwise the spawner's own
// result is returned unchanged.
int32_t logic_scene::trigger_boss(int32_t group_id, int32_t boss_value) {
  return out_fish_ ? out_fish_->get_normal_out_fish()->trigger_boss(group_id, boss_value) : kNoSpawner;
}

int32_t logic_scene::call_boss_group(int32_t group_id, bool manual) {
  return out_fish_ ? out_fish_->get_normal_out_fish()->call_boss_group(group_id, manual) : kNoSpawner;
}

int32_t logic_scene::get_boss_group_remaining(int32_t group_id) const {
  return out_fish_ ? out_fish_->get_normal_out_fish()->get_boss_group_remaining(group_id) : kNoSpawnerRemaining;
}

void logic_scene::notice_boss_countdown(int32_t group_id) {
  // All three are needed, since the normal spawner supplies the remaining value and the table
  // sends it out; if one is absent the call does nothing.
  if (!out_fish_ || !out_fish_->get_normal_out_fish() || !table_) return;
  table_->bc_boss_countdown(out_fish_->get_normal_out_fish()->get_boss_group_remaining(group_id));
}
