// ServerToolSys: the server-wide system of the server tools (type id 54), created by
// GlobalSysMgr::init. Every 30 s it reads two Redis sets of the task cache: "ctrIDList",
// the watch list of players whose diagnostic lines are written twice (its init hands the
// trace lines, base/hit_trace.h, the lookup of the server-wide one), and "reloadList",
// the configuration tables operators ask to be read again: each served name of the
// reload table is acted on and removed from the set. Host's calling thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "sshare/frame/alive_guard.h"

class CRedisClient;
class redis_worker;

class ServerToolSys : public game_sys_base {
  GAME_SYS_TYPE(54)
 public:
  static constexpr double kRunPeriod = 30.0;
  static constexpr const char* kWatchListKey = "ctrIDList";
  static constexpr const char* kReloadListKey = "reloadList";

  // One served name of "reloadList" and what its reload does; false when the table could
  // not be read again (its live rows stay and nothing follows).
  struct reload_line {
    const char* name;
    bool (*action)();
  };
  static constexpr std::size_t kReloadCount = 5;
  // The served names in the order of a run.
  static const std::array<reload_line, kReloadCount>& reload_table();

  // The run timer at 0; hands the trace lines the watch list's lookup.
  void init() override;
  // A run once more than kRunPeriod seconds have gathered. A run on a task cache that is
  // not connected only reconnects it (one never configured is left alone). Otherwise the
  // watch list becomes the members of "ctrIDList" (it stays as it was when they cannot
  // be read), then every name of the reload table that "reloadList" holds is acted on,
  // removed from the set and logged "重新加载配表<name>完成............" (a reload that
  // could not read its table, or found no started lobby to apply it to, logs an error
  // instead). "M_RobotsCFG" is read by the lobby's configuration reload
  // (lobby_reloads::reload_config), then the schedule is rebuilt. While the task cache's writer runs, the run's reads go through it and
  // are acted on at a later tick (the engine's pump), one run's reads at a time; the
  // writer keeps its own connection.
  void heartbeat(double elapsed) override;

  bool isCtrPlayer(int32_t player_id) const { return watched_.count(player_id) != 0; }
  bool watch_list_empty() const { return watched_.empty(); }
  // Replaces the list by the set's members, each read by its leading decimal digits
  // (white space and a sign before them allowed): a text that does not begin with a
  // number, or whose number leaves the 32-bit range, counts as 0.
  void set_watch_list(const std::vector<std::string>& members);

 private:
  // What one run reads: the watch list's members (when they could be read) and which
  // names of the reload table the reload list holds.
  struct run_reads {
    bool members_read = false;
    std::vector<std::string> members;
    std::array<bool, kReloadCount> asked{};
  };
  static bool asked(CRedisClient& client, const char* name);
  void run_on_writer(redis_worker& writer);
  void apply_reads(const run_reads& reads);
  // The line of a served name: done, or its table could not be read again.
  static void serve_logged(const reload_line& line, bool done);

  double tick_timer_ = 0.0;
  std::set<int32_t> watched_;
  bool reading_ = false;  // a run's reads wait on the writer
  // Lives as long as the system: the writer's answers check it before they apply.
  alive_guard alive_;
};
