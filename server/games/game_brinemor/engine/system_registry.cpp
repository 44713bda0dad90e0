/*
 * Collects the features' system makers into flat lists and builds a player's systems from them.
 * Each list is gathered on its first call and then shared, so the spans stay valid and a feature
 * added later would not appear.
 */
#include "game_brinemor/base/system_registry.h"

#include <vector>

#include "game_brinemor/engine/feature_list.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "game_brinemor/systems/mini_games/dice_game_mgr.h"
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"
#include "game_brinemor/systems/mini_games/mysterious_shell_mgr.h"

namespace {

// The makers of one set of every feature, in feature-list order.
std::vector<system_maker> gather(std::span<const system_line> feature::*set) {
  std::vector<system_maker> makers;
  for (const feature* f : module_features()) {
    for (const system_line& line : f->*set) makers.push_back(line.make);
  }
  return makers;
}

}  // namespace

std::span<const system_maker> global_systems() {
  static const std::vector<system_maker> makers = gather(&feature::global_systems);
  return makers;
}

std::span<const system_maker> player_systems() {
  static const std::vector<system_maker> makers = gather(&feature::player_systems);
  return makers;
}

void subscribe_player_systems() {
  for (const feature* f : module_features()) {
    if (f->subscribe_players) f->subscribe_players();
  }
}

// init_all_sys is called once the whole list is registered, so a system's init does not meet a
// half-filled registry.
void create_player_systems(game_sys_mgr& registry) {
  for (system_maker make : player_systems()) registry.regedit_sys(make());
  registry.init_all_sys();
}
