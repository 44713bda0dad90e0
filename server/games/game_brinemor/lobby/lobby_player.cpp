/*
 * Answers the play space's questions from the bound host player anew on every call, keeping no
 * copy; with no host player bound, the numbers read 0 and the robot test false.
 */
#include "game_brinemor/lobby/lobby_player.h"

#include "game_brinemor/systems/system_registry.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"

namespace {

constexpr int32_t kAttrGold = 1;
constexpr int32_t kAttrTurretLevel = 29;

}  // namespace

lobby_player::lobby_player() { create_player_systems(*this); }

int64_t lobby_player::attribute(int32_t kind) const {
  const auto& host = get_player();
  return host ? host->get_attribute(kind) : 0;
}

uint32_t lobby_player::get_player_id() const {
  const auto& host = get_player();
  return host ? static_cast<uint32_t>(host->get_player_id()) : 0;
}

bool lobby_player::is_robot() const {
  const auto& host = get_player();
  return host && host->is_robot();
}

int32_t lobby_player::get_turret_level() const { return static_cast<int32_t>(attribute(kAttrTurretLevel)); }

int64_t lobby_player::get_mode_gold() const { return attribute(kAttrGold); }

// An empty level table gives false, so nobody counts as topped out; with 50 rows, level 50 and
// above do.
bool lobby_player::is_max_turret_level() const {
  const unsigned top = Fish_TurretLevelCFG::instance()->getSize();
  return top > 0 && get_turret_level() >= static_cast<int32_t>(top);
}

// A level the table has no row for falls back to rate 1.
int32_t lobby_player::get_max_rate() const {
  const Fish_TurretLevelCFGData* row = Fish_TurretLevelCFG::instance()->getData(get_turret_level());
  return row ? row->mOpenRate : 1;
}
