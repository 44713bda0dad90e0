// ServerToolSys: the server-wide system of the server tools (type id 54), created by
// GlobalSysMgr::init. It keeps the watch list: the player ids of the Redis set
// "ctrIDList" in the task cache, read at the first tick and every 30 s after, whose
// players get their diagnostic lines written twice: making the system hands the trace
// lines (hit/hit_trace.h) the lookup of the server-wide one. Host's calling thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/game_system.h"

class ServerToolSys : public game_sys_base {
  GAME_SYS_TYPE(54)
 public:
  static constexpr double kWatchListPeriod = 30.0;
  static constexpr const char* kWatchListKey = "ctrIDList";

  ServerToolSys();

  // The watch list is read again every kWatchListPeriod seconds (the first tick reads it)
  // while the task cache is connected; an unanswered read keeps the list. With the task
  // cache's writer running, the read is the writer's and the list changes at a later tick
  // (the engine's pump).
  void heartbeat(double elapsed) override;

  bool isCtrPlayer(int32_t player_id) const { return watched_.count(player_id) != 0; }
  bool watch_list_empty() const { return watched_.empty(); }
  // Replaces the list by the set's members; a member that is not a whole decimal number
  // is skipped.
  void set_watch_list(const std::vector<std::string>& members);

 private:
  double watch_timer_ = kWatchListPeriod;
  std::set<int32_t> watched_;
  // Lives as long as the system: the writer's answers check it before they apply.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};
