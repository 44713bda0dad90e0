/*
 * Serves two connections to one Redis server: task_cache, shared by the process, and a reader that
 * seeds and checks the hashes. connect() has to follow a start of the server, because it takes the
 * port anew and joins both clients. Reads pass through fields(), counters() keeps the well-formed
 * keys, and added() compares two such snapshots.
 */
#include "task_counters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "sshare/db/redis_cache.h"

namespace module_test {

TaskCounters::TaskCounters() { connect(); }

TaskCounters::~TaskCounters() {
  server_.stop();
  // A connect to the stopped server fails and leaves the cache disconnected.
  (void)task_cache::get_instance()->reconnect();
}

void TaskCounters::connect() {
  const auto port = static_cast<uint16_t>(server_.port());
  EXPECT_EQ(task_cache::get_instance()->connect(server_.host(), port, server_.password()), 0);
  EXPECT_EQ(reader_.connect(server_.host(), port, server_.password()), 0);
}

void TaskCounters::restart() {
  server_.restart();
  connect();
}

std::map<std::string, int64_t> TaskCounters::fields(uint32_t player_id) {
  std::vector<std::string> flat;
  EXPECT_GE(reader_.HGETALL(flat, "HGETALL %d", static_cast<int32_t>(player_id)), 0);
  std::map<std::string, int64_t> out;
  // HGETALL replies with field and value in turn, so an odd last element is skipped. A value that
  // is not a number makes stoll throw.
  for (std::size_t i = 0; i + 1 < flat.size(); i += 2) out[flat[i]] = std::stoll(flat[i + 1]);
  return out;
}

task_map TaskCounters::counters(uint32_t player_id) {
  task_map out;
  for (const auto& [field, value] : fields(player_id)) {
    int kind = 0;
    long long a = 0;
    long long b = 0;
    int used = 0;
    // %n stores the characters consumed and is not part of the result: "1_2_3x" also yields 3, but
    // used is 5 of 6, so the field is left out.
    if (std::sscanf(field.c_str(), "%d_%lld_%lld%n", &kind, &a, &b, &used) == 3 &&
        used == static_cast<int>(field.size())) {
      out[task_key{kind, a, b}] = value;
    }
  }
  return out;
}

void TaskCounters::put(uint32_t player_id, const std::string& field, const std::string& value) {
  EXPECT_EQ(reader_.HSet("HSET %d %s %s", static_cast<int32_t>(player_id), field, value), 0);
}

void TaskCounters::clear() { EXPECT_EQ(reader_.expect_ok("FLUSHALL"), 0); }

task_map TaskCounters::added(const task_map& before, const task_map& after) {
  task_map out;
  // Walks `after` alone, so a counter that has vanished since `before` is not reported.
  for (const auto& [key, count] : after) {
    auto it = before.find(key);
    const int64_t added = count - (it == before.end() ? 0 : it->second);
    if (added != 0) out[key] = added;
  }
  return out;
}

}  // namespace module_test
