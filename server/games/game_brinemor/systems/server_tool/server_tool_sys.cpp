#include "game_brinemor/systems/server_tool/server_tool_sys.h"

#include <charconv>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/base/hit_trace.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"

namespace {

// The watch list of the server-wide system, as the trace lines ask it.
bool watched(int32_t player_id) {
  const auto tools = GlobalSysMgr::get_instance()->get_sys<ServerToolSys>();
  return tools && tools->isCtrPlayer(player_id);
}

bool anyone_watched() {
  const auto tools = GlobalSysMgr::get_instance()->get_sys<ServerToolSys>();
  return tools && !tools->watch_list_empty();
}

}  // namespace

ServerToolSys::ServerToolSys() { fish_space::hit_trace::set_watch_list(&watched, &anyone_watched); }

void ServerToolSys::heartbeat(double elapsed) {
  watch_timer_ += elapsed;
  if (watch_timer_ < kWatchListPeriod) return;
  watch_timer_ = 0.0;
  task_cache* cache = task_cache::get_instance();
  if (redis_worker* writer = cache->get_writer(); writer && writer->is_running()) {
    // Read on the writer's connection; the list changes at a later tick.
    writer->read(std::string("SMEMBERS ") + kWatchListKey,
                 [this, alive = std::weak_ptr<char>(alive_)](CRedisClient& client) -> redis_worker::answer_fn {
                   std::vector<std::string> members;
                   if (client.smembers(members, "SMEMBERS %s", kWatchListKey) < 0) return {};
                   return [this, alive, members = std::move(members)] {
                     if (!alive.expired()) set_watch_list(members);
                   };
                 });
    return;
  }
  if (!cache->isConnected()) return;
  std::vector<std::string> members;
  if (cache->smembers(members, "SMEMBERS %s", kWatchListKey) < 0) return;
  set_watch_list(members);
}

void ServerToolSys::set_watch_list(const std::vector<std::string>& members) {
  watched_.clear();
  for (const std::string& member : members) {
    int32_t id = 0;
    const char* end = member.data() + member.size();
    const auto [stop, error] = std::from_chars(member.data(), end, id);
    if (error == std::errc() && stop == end && !member.empty()) watched_.insert(id);
  }
}
