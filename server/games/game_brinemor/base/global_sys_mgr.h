// The server-wide system registry. game_engine::init calls init() once the host's event
// manager is set, so the systems' init-time subscriptions reach it; before that the
// registry holds only what a caller registered itself. Host's calling thread only.
#pragma once

#include "sshare/frame/enable_singleton.h"
#include "sshare/module/game_sys_base.h"

class GlobalSysMgr : public game_sys_mgr, public enable_singleton<GlobalSysMgr> {
 public:
  // Creates and registers the server-wide set (base/system_registry.h), then
  // init_all_sys. Only the first call does anything.
  void init();
  bool is_initialised() const { return initialised_; }

 private:
  bool initialised_ = false;
};
