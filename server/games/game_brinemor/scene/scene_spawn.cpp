// The scene's spawner requests, forwarded to its normal spawner.
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/spawn/normal_out_fish.h"
#include "game_brinemor/spawn/out_fish_mgr.h"

// Looks up the normal spawner afresh for each request and gives null when the scene has no spawner
// manager or the manager has no normal spawner. Callers must handle null; those that return a
// value answer with a fixed code instead.
fish_space::normal_out_fish* logic_scene::normal_spawner() const {
  return out_fish_ ? out_fish_->get_normal_out_fish() : nullptr;
}

namespace {
// The item strikes' answer without a normal spawner.
constexpr int kStrikeNoSpawner = 2;
}  // namespace

int logic_scene::can_use_power_card() const {
  const fish_space::normal_out_fish* spawner = normal_spawner();
  return spawner ? spawner->can_use_power_card() : kStrikeNoSpawner;
}

int logic_scene::can_call_up() const {
  const fish_space::normal_out_fish* spawner = normal_spawner();
  return spawner ? spawner->can_call_up() : kStrikeNoSpawner;
}

int logic_scene::call_up(player_id_t player_id) {
  fish_space::normal_out_fish* spawner = normal_spawner();
  return spawner ? spawner->call_up(player_id) : kStrikeNoSpawner;
}

// Goes to the spawner manager itself, so it does not depend on a normal spawner being there.
void logic_scene::tell_spawners_fish_died(int fish_kind) {
  if (out_fish_) out_fish_->on_fish_die(fish_kind);
}

int32_t logic_scene::trigger_boss(int32_t group_id, int32_t boss_value) {
  fish_space::normal_out_fish* spawner = normal_spawner();
  return spawner ? spawner->trigger_boss(group_id, boss_value) : kNoSpawner;
}

int32_t logic_scene::call_boss_group(int32_t group_id, bool manual) {
  fish_space::normal_out_fish* spawner = normal_spawner();
  return spawner ? spawner->call_boss_group(group_id, manual) : kNoSpawner;
}

// Has its own answer for a missing spawner, because the ordinary result is a number of seconds.
int32_t logic_scene::get_boss_group_remaining(int32_t group_id) const {
  const fish_space::normal_out_fish* spawner = normal_spawner();
  return spawner ? spawner->get_boss_group_remaining(group_id) : kNoSpawnerRemaining;
}

// Needs both the spawner, for the remaining time, and the table, for the broadcast; without either
// one nothing is sent.
void logic_scene::notice_boss_countdown(int32_t group_id) {
  const fish_space::normal_out_fish* spawner = normal_spawner();
  if (!spawner || !table_) return;
  table_->bc_boss_countdown(spawner->get_boss_group_remaining(group_id));
}

// Ends the large-fish phase first and then resets the group timers. Without a normal spawner
// nothing is done.
void logic_scene::reset_spawner() {
  if (fish_space::normal_out_fish* spawner = normal_spawner()) {
    spawner->end_large_fish();
    spawner->reset_group_timers();
  }
}

void logic_scene::reload_spawner_cfg() {
  if (fish_space::normal_out_fish* spawner = normal_spawner()) spawner->reload_cfg();
}
