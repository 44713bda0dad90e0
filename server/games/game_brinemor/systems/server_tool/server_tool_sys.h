// ServerToolSys: the server-wide system of the server tools (type id 54), created by
// GlobalSysMgr::init. It keeps the watch list: the player ids of the Redis set
// "ctrIDList" of the global cache, read at init and again every 30 s, whose hit-decision
// traces are written a second time. Host's calling thread only.
#pragma once

#include <cstdint>
#include <set>

#include "game_brinemor/systems/game_system.h"

class ServerToolSys : public game_sys_base {
  GAME_SYS_TYPE(54)
 public:
  static constexpr double kWatchReloadSeconds = 30.0;
  static constexpr const char* kWatchListKey = "ctrIDList";

  void init() override { reloadWatchList(); }
  // Re-reads the watch list once more than 30 s have passed since the last read.
  void heartbeat(double elapsed) override;

  // Whether the player is on the watch list.
  bool isCtrPlayer(int32_t player_id) const { return watched_.count(player_id) != 0; }
  bool hasCtrPlayers() const { return !watched_.empty(); }
  // Replaces the list with the set's members (entries that are not ids are skipped).
  // Without a connected cache, or when the read fails, the list stays as it was.
  void reloadWatchList();
  void setWatchList(std::set<int32_t> ids) { watched_ = std::move(ids); }

 private:
  std::set<int32_t> watched_;
  double reload_timer_ = 0.0;
};
