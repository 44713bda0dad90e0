// The server-wide system registry and the per-player system set. GlobalSysMgr's first
// use creates its 25 systems in their fixed order, registers and initialises them (hooks
// then run in type-id order). Host's calling thread only.
#pragma once

#include "sshare/frame/enable_singleton.h"
#include "sshare/module/game_sys_base.h"

class GlobalSysMgr : public game_sys_mgr, public enable_singleton<GlobalSysMgr> {
 public:
  GlobalSysMgr() { init(); }
  // Creates and registers the server-wide set, then init_all_sys.
  void init();
};

// Takes one player's 14 systems from their pools in their fixed order, registers them in
// the player's registry, then init_all_sys (logic_player::create_systems).
void create_player_systems(game_sys_mgr& registry);
