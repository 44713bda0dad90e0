// The module's task cache on a real Redis for a suite: starts a redis-server, connects
// the process-wide task_cache to it, and reads a player's counters back over a connection
// of its own. On destruction the server stops and task_cache is left disconnected, so
// later suites of the process count nothing. Test thread only (the module's thread).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "services.h"
#include "sshare/db/redis_base.h"

namespace module_test {

// A counter by {kind, a, b}, as its field "kind_a_b" names it.
using task_key = std::tuple<int32_t, int64_t, int64_t>;
using task_map = std::map<task_key, int64_t>;

class TaskCounters {
 public:
  TaskCounters();
  ~TaskCounters();
  TaskCounters(const TaskCounters&) = delete;
  TaskCounters& operator=(const TaskCounters&) = delete;

  // The player's hash as its fields and as counters by key (fields of another form are
  // left out of the second).
  std::map<std::string, int64_t> fields(uint32_t player_id);
  task_map counters(uint32_t player_id);
  // Sets one field directly.
  void put(uint32_t player_id, const std::string& field, const std::string& value);
  // Empties Redis.
  void clear();
  // Kills the server: task_cache's next command fails and leaves it disconnected.
  void stop() { server_.stop(); }
  // Starts the server again (empty) and connects task_cache and the reader anew.
  void restart();
  const testsupport::RedisServer& server() const { return server_; }
  // What the counters added from `before` to `after` (counters that did not change are
  // left out).
  static task_map added(const task_map& before, const task_map& after);

 private:
  void connect();
  testsupport::RedisServer server_;
  CRedisClient reader_;
};

}  // namespace module_test
