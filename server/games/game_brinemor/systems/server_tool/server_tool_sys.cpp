#include "game_brinemor/systems/server_tool/server_tool_sys.h"

#include <charconv>
#include <string>
#include <vector>

#include "sshare/db/redis_cache.h"
#include "sshare/frame/logger.h"

void ServerToolSys::heartbeat(double elapsed) {
  reload_timer_ += elapsed;
  if (reload_timer_ <= kWatchReloadSeconds) return;
  reload_timer_ = 0.0;
  reloadWatchList();
}

void ServerToolSys::reloadWatchList() {
  global_cache* cache = global_cache::get_instance();
  if (!cache || !cache->isConnected()) return;
  std::vector<std::string> members;
  if (cache->smembers(members, "smembers %s", kWatchListKey) < 0) {
    get_logger()->errorFmt("监控名单读取失败 key:%s", kWatchListKey);
    return;
  }
  std::set<int32_t> ids;
  for (const std::string& m : members) {
    int32_t id = 0;
    const auto [end, error] = std::from_chars(m.data(), m.data() + m.size(), id);
    if (error == std::errc() && end == m.data() + m.size()) ids.insert(id);
  }
  watched_ = std::move(ids);
}
