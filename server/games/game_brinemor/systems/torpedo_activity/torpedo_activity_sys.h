// TorpedoActivitySys: the server-wide system of the torpedo activity (type id 18), created by
// GlobalSysMgr::init. The kill settlement records every warhead shot here; until the
// activity is built a record earns no points. Host's calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/base/game_system.h"
#include "game_brinemor/items/torpedo_doors.h"

class i_game_player;

class TorpedoActivitySys : public torpedo_ranking {
  GAME_SYS_TYPE(kSysType)

 public:
  // Subscribes the settled warhead kills.
  void init() override;
  // The points of the shot; `second` receives the added points.
  int32_t recordTorpedo96(int32_t /*warhead_id*/, int32_t /*gold*/, i_game_player* /*player*/, int32_t* second) override {
    if (second) *second = 0;
    return 0;
  }
  int32_t recordTorpedo(int32_t /*warhead_id*/, int32_t /*gold*/, i_game_player* /*player*/, int32_t* second) override {
    if (second) *second = 0;
    return 0;
  }

 private:
  void on_warhead_paid(play::warhead_paid& paid);

  play::subscriptions subscriptions_;
};
