/*
 * Registers the server-wide systems before initialising them, then makes the per-player systems'
 * subscriptions.
 */
#include "game_brinemor/base/global_sys_mgr.h"

#include "game_brinemor/base/system_registry.h"

void GlobalSysMgr::init() {
  if (initialised_) return;
  // Set before the work, so a nested call returns at once.
  initialised_ = true;
  for (system_maker make : global_systems()) regedit_sys(make());
  init_all_sys();
  subscribe_player_systems();
}
