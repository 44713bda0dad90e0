#include "game_brinemor/player/task_progress_mgr.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>

#include "game_brinemor/play/player_identity.h"
#include "sshare/db/redis_cache.h"
#include "sshare/db/redis_worker.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

// Task kinds with a rule of their own.
constexpr int32_t kTaskItemUse = 1;
constexpr int32_t kTaskGroupedItemUse = 25;  // kind 1 of items 23 to 27 also counts here
constexpr int32_t kGroupedItemFirst = 23;
constexpr int32_t kGroupedItemLast = 27;
constexpr int32_t kTaskSuitBits = 65;

// How a kind's counter takes a value: replaced, ORed in, or added (every kind not listed).
enum class task_write { replace, bit_or, add };
struct task_rule {
  int32_t kind;
  task_write write;
};
constexpr task_rule kTaskRules[] = {
    {9, task_write::replace},
    {17, task_write::replace},
    {201, task_write::replace},
    {kTaskSuitBits, task_write::bit_or},
};

task_write write_of(int32_t kind) {
  for (const task_rule& rule : kTaskRules) {
    if (rule.kind == kind) return rule.write;
  }
  return task_write::add;
}

// Writes one counter of the player's hash. A failed read of an ORed counter writes
// nothing, so a lost connection never replaces the stored bits.
void write_task_counter(CRedisClient& cache, int32_t player_id, int32_t kind, int64_t value, const std::string& field) {
  const long long v = static_cast<long long>(value);
  switch (write_of(kind)) {
    case task_write::replace:
      (void)cache.HSet("HSet %d %s %lld", player_id, field, v);
      return;
    case task_write::bit_or: {
      std::string stored;
      if (cache.hget_str(stored, "HGET %d %s", player_id, field) < 0) return;
      const long long merged = std::strtoll(stored.c_str(), nullptr, 10) | v;
      (void)cache.HSet("HSet %d %s %lld", player_id, field, merged);
      get_logger()->infoFmt("花色任务:%lld", merged);
      return;
    }
    case task_write::add:
      (void)cache.hincrby("HINCRBY %d %s %lld", player_id, field, v);
      return;
  }
}

std::string task_field(int32_t kind, int64_t param1, int64_t param2) {
  return std::to_string(kind) + "_" + std::to_string(param1) + "_" + std::to_string(param2);
}

void post_task_counter(redis_worker& writer, int32_t player_id, int32_t kind, int64_t amount, int64_t param1,
                       int64_t param2) {
  std::string field = task_field(kind, param1, param2);
  std::string what = "task counter " + std::to_string(player_id) + " " + field + " " + std::to_string(amount);
  writer.post(std::move(what), [player_id, kind, amount, field = std::move(field)](CRedisClient& client) {
    write_task_counter(client, player_id, kind, amount, field);
    return !client.last_command_lost();
  });
}

}  // namespace

void task_progress_mgr::add(const task_progress* raises, std::size_t count) {
  if (count == 0 || !player_.get_host_player() || player_.is_robot()) return;
  task_cache* cache = task_cache::get_instance();
  if (!cache) return;
  // The id is the host's: asked only by a raise that is written or posted now (a shot's
  // raises wait in the batch).
  const auto player_id = [this] { return static_cast<int32_t>(player_.get_player_id()); };
  redis_worker* writer = cache->get_writer();
  const bool batched = writer && writer->is_running();
  for (const task_progress& raise : std::span(raises, count)) {
    const auto& [kind, amount, param1, param2] = raise;
    if (batched) {
      if (write_of(kind) == task_write::add) {
        // Raises commute: a tick's raises of one counter go as one, built and posted once.
        auto same = [&](const waiting_raise& r) { return r.kind == kind && r.param1 == param1 && r.param2 == param2; };
        if (auto waiting = std::find_if(waiting_.begin(), waiting_.end(), same); waiting != waiting_.end())
          waiting->amount += amount;
        else
          waiting_.push_back({kind, param1, param2, amount});
      } else {
        post_task_counter(*writer, player_id(), kind, amount, param1, param2);
      }
    } else if (cache->isConnected()) {
      write_task_counter(*cache, player_id(), kind, amount, task_field(kind, param1, param2));
    } else {
      return;
    }
    if (kind == kTaskItemUse && param1 >= kGroupedItemFirst && param1 <= kGroupedItemLast) {
      const task_progress grouped{kTaskGroupedItemUse, 1, 0, 0};
      add(&grouped, 1);
    }
  }
}

void task_progress_mgr::post_waiting() {
  if (waiting_.empty()) return;
  task_cache* cache = task_cache::get_instance();
  const int32_t player_id = static_cast<int32_t>(player_.get_player_id());
  redis_worker* writer = cache ? cache->get_writer() : nullptr;
  for (const waiting_raise& r : waiting_) {
    if (writer && writer->is_running()) {
      post_task_counter(*writer, player_id, r.kind, r.amount, r.param1, r.param2);
    } else if (cache && cache->isConnected()) {
      write_task_counter(*cache, player_id, r.kind, r.amount, task_field(r.kind, r.param1, r.param2));
    }
  }
  waiting_.clear();
}

}  // namespace fish_space
