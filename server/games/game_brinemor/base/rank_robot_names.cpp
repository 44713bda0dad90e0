/*
 * Keeps the plugged identities as a bare pointer, without owning them.
 */
#include "game_brinemor/base/rank_robot_names.h"

namespace {
rank_robot_names* g_plugged_names = nullptr;
}  // namespace

rank_robot_names* rank_robot_names::plugged() { return g_plugged_names; }

void rank_robot_names::plug(rank_robot_names* names) { g_plugged_names = names; }

void rank_robot_names::unplug(rank_robot_names* names) {
  // After plug(A) and plug(B), a late unplug(A) leaves B in place.
  if (g_plugged_names == names) g_plugged_names = nullptr;
}
