/*
 * Turns the features' system lines into two ordered lists of maker functions and creates a
 * player's systems from the second. Each list is gathered on first use and kept for the rest of
 * the run, so the spans handed out stay valid and later calls cost nothing.
 */
#include "game_brinemor/base/system_registry.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "game_brinemor/engine/feature_list.h"

namespace {

// The makers of one set of every feature, in feature-list order; then each line with a
// place goes to that place, lowest place first.
std::vector<system_maker> gather(std::span<const system_line> feature::*set) {
  std::vector<system_maker> makers;
  std::vector<const system_line*> placed;
  for (const feature* f : module_features()) {
    for (const system_line& line : f->*set) {
      if (line.place > 0) {
        placed.push_back(&line);
      } else {
        makers.push_back(line.make);
      }
    }
  }
  // Lowest place first, because an insertion shifts everything behind it and would push an already
  // placed higher line off its place.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const system_line* a, const system_line* b) { return a->place < b->place; });
  for (const system_line* line : placed) {
    // Places count from 1. With makers A, B, C, a line with place 2 goes to index 1 and gives A,
    // X, B, C; place 9 is cut to index 3 and goes last.
    const std::size_t at = std::min(static_cast<std::size_t>(line->place - 1), makers.size());
    makers.insert(makers.begin() + static_cast<std::ptrdiff_t>(at), line->make);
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

void create_player_systems(game_sys_mgr& registry) {
  for (system_maker make : player_systems()) registry.regedit_sys(make());
  registry.init_all_sys();
}
