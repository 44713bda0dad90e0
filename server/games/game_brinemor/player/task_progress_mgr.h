// task_progress_mgr: the core's per-player manager of the player's task counters in the
// task cache (key: the player id; field "kind_a_b"). A counter is set to the amount
// (kinds 9, 17, 201), ORed with it (65) or raised by it (any other kind); kind 1 with an
// `a` of 23 to 27 also counts kind 25 by 1. With the cache's writer running, the raises
// of one counter wait for the player's next tick (or its release) and go to the writer as
// one raise by their sum. The player holds it; the player's task-counter calls reach it.
// Host's calling thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace play {
class player_identity;
}

namespace fish_space {

// One task counter's raise.
struct task_progress {
  int32_t kind;
  int64_t amount;
  int64_t param1;
  int64_t param2;
};

class task_progress_mgr {
 public:
  explicit task_progress_mgr(const play::player_identity& player) : player_(player) {}
  task_progress_mgr(const task_progress_mgr&) = delete;
  task_progress_mgr& operator=(const task_progress_mgr&) = delete;

  // Several counters in their order, with the player and the task cache asked once.
  // Nothing for a robot, without a host player, or while the task cache is not connected
  // (a closed cache stays closed for the raises left).
  void add(const task_progress* raises, std::size_t count);
  // Hands the waiting raises to the cache's writer, or, with it stopped, to the cache.
  void post_waiting();

 private:
  // A raised counter waiting for the tick, in first-raise order.
  struct waiting_raise {
    int32_t kind;
    int64_t param1;
    int64_t param2;
    int64_t amount;
  };

  const play::player_identity& player_;
  std::vector<waiting_raise> waiting_;
};

}  // namespace fish_space
