/*
 * Lets operators steer the running server through two Redis sets, one of player ids to watch and
 * one of tables to read again. After each run period heartbeat reads both, on the Redis worker if
 * it runs and directly otherwise. The watch list is replaced, and each table asked for has its
 * action run, its name removed from the set and the result logged. init hands the watch list to
 * the hit trace through two plain functions, which look the system up on each call.
 */
#include "game_brinemor/systems/server_tool/server_tool_sys.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/odds/pool_control.h"
#include "game_brinemor/play/lobby_reloads.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/tables/fish_fieldparameter.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_robotscfg.h"

namespace {

// The watch list of the server-wide system, as the trace lines ask it; the list keeps the
// stored 32-bit ids.
bool watched(player_id_t player_id) {
  const auto tools = GlobalSysMgr::get_instance()->get_sys<ServerToolSys>();
  return tools && tools->isCtrPlayer(static_cast<int32_t>(player_id));
}

bool anyone_watched() {
  const auto tools = GlobalSysMgr::get_instance()->get_sys<ServerToolSys>();
  return tools && !tools->watch_list_empty();
}

// The number a member begins with; 0 for none or one outside the 32-bit range.
int32_t leading_number(const std::string& text) {
  // std::from_chars skips no spaces and takes no plus sign, so both are passed by hand. " +42abc"
  // gives 42, while "abc" and "99999999999" give 0.
  const char* at = text.c_str();
  const char* const end = at + text.size();
  while (at < end && std::isspace(static_cast<unsigned char>(*at))) ++at;
  if (at < end && *at == '+') ++at;
  int32_t value = 0;
  const auto [stop, error] = std::from_chars(at, end, value);
  (void)stop;
  return error == std::errc() ? value : 0;
}

// The reload actions. Their readers rebuild what they derived from a table read again.
// The lobby's reloads fail while no lobby runs: nothing was read.
bool reload_robot_table() {
  lobby_reloads* lobby = lobby_reloads::started();
  if (!lobby || !lobby->reload_config()) return false;
  const std::string name = M_RobotsCFG::kName;
  // Fired only after the rows were read, because the rank robots rebuild their schedule from them
  // on this event.
  play::fire(play::table_reloaded{name});
  return true;
}

bool reload_field_parameters() {
  Fish_FieldParameter* table = Fish_FieldParameter::instance();
  // After a failed read the hit parameters and the pool parameters keep what they were last loaded
  // with.
  if (!table->reload()) return false;
  (void)fish_space::HitAlgMgr::instance().loadFieldParams();
  odds::pool_params::instance().load(*table);
  return true;
}

bool reload_fish_tables() {
  lobby_reloads* lobby = lobby_reloads::started();
  return lobby && lobby->reload_fish_tables();
}

bool refresh_turret_skills() {
  if (lobby_reloads* lobby = lobby_reloads::started()) lobby->reload_player_turret_skills();
  return true;
}

void remove_name(const char* name) {
  task_cache* cache = task_cache::get_instance();
  redis_worker* writer = cache->get_writer();
  if (!writer || !writer->is_running()) {
    (void)cache->srem("SREM %s %s", ServerToolSys::kReloadListKey, name);
    return;
  }
  // The lambda keeps only the pointer, so name must outlive the queued job; the names in
  // reload_table are string literals and do.
  writer->post(std::string("SREM ") + ServerToolSys::kReloadListKey + " " + name, [name](CRedisClient& client) {
    // False only if the command failed and was also lost; any other failure is not reported.
    return client.srem("SREM %s %s", ServerToolSys::kReloadListKey, name) >= 0 || !client.last_command_lost();
  });
}

}  // namespace

// The position of a line is also its index in run_reads::asked, so both loops over the lines must
// use this same table.
const std::array<ServerToolSys::reload_line, ServerToolSys::kReloadCount>& ServerToolSys::reload_table() {
  static const std::array<reload_line, kReloadCount> table = {{
      {"M_RobotsCFG", &reload_robot_table},
      {"Fish_FieldParameter", &reload_field_parameters},
      {"Fish_OddsCFG", &reload_fish_tables},
      {"Fish_FishCFG", &reload_fish_tables},
      {"Fish_TurretSkillCFG", &refresh_turret_skills},
  }};
  return table;
}

void ServerToolSys::init() {
  tick_timer_ = 0.0;
  fish_space::hit_trace::set_watch_list(&watched, &anyone_watched);
}

void ServerToolSys::heartbeat(double elapsed) {
  tick_timer_ += elapsed;
  if (tick_timer_ <= kRunPeriod) return;
  tick_timer_ = 0.0;
  task_cache* cache = task_cache::get_instance();
  if (redis_worker* writer = cache->get_writer(); writer && writer->is_running()) {
    run_on_writer(*writer);
    return;
  }
  // Nothing is served in the run that reconnects; the sets are read after the next period.
  if (!cache->isConnected()) {
    // A cache never configured has nothing to connect to.
    if (!cache->get_host().empty()) (void)cache->reconnect();
    return;
  }
  std::vector<std::string> members;
  // A failed read keeps the old watch list, while an empty set that was read clears it.
  if (cache->smembers(members, "SMEMBERS %s", kWatchListKey) >= 0) set_watch_list(members);
  for (const reload_line& line : reload_table()) {
    if (!asked(*cache, line.name)) continue;
    const bool done = line.action();
    // Removed even when the action failed, so a table that cannot be read is not tried again each
    // period until someone asks for it anew.
    remove_name(line.name);
    serve_logged(line, done);
  }
}

bool ServerToolSys::asked(CRedisClient& client, const char* name) {
  return client.sismember("SISMEMBER %s %s", kReloadListKey, name) == 1;
}

void ServerToolSys::run_on_writer(redis_worker& writer) {
  // One read at a time: if the worker is slower than the run period, later runs are skipped until
  // apply_reads clears the flag.
  if (reading_) return;
  reading_ = true;
  writer.read("the server tools' run",
              [this, alive = alive_.watch()](CRedisClient& client) -> redis_worker::answer_fn {
                // This part only collects what Redis holds; the watch list and the reload actions
                // wait for the returned answer.
                run_reads reads;
                reads.members_read = client.smembers(reads.members, "SMEMBERS %s", kWatchListKey) >= 0;
                for (std::size_t i = 0; i < kReloadCount; ++i) reads.asked[i] = asked(client, reload_table()[i].name);
                return [this, alive, reads = std::move(reads)] {
                  // The system may be gone by the time the answer runs, so this is checked before
                  // any member is touched.
                  if (!alive.expired()) apply_reads(reads);
                };
              });
}

void ServerToolSys::apply_reads(const run_reads& reads) {
  reading_ = false;
  // Same rule as in the direct path: without a successful read the old list stays.
  if (reads.members_read) set_watch_list(reads.members);
  for (std::size_t i = 0; i < kReloadCount; ++i) {
    if (!reads.asked[i]) continue;
    const reload_line& line = reload_table()[i];
    const bool done = line.action();
    remove_name(line.name);
    serve_logged(line, done);
  }
}

void ServerToolSys::serve_logged(const reload_line& line, bool done) {
  if (done) {
    get_logger()->infoFmt("重新加载配表<%s>完成............", line.name);
  } else {
    get_logger()->errorFmt("reloadList: <%s> could not be read again; its live rows stay and nothing was applied",
                           line.name);
  }
}

void ServerToolSys::set_watch_list(const std::vector<std::string>& members) {
  watched_.clear();
  // A member that does not begin with a number is stored as id 0.
  for (const std::string& member : members) watched_.insert(leading_number(member));
}
