// A Redis writer: one thread with its own connection that sends a cache's counter changes
// for the game thread, so that a stalled or absent Redis never holds up play. Changes are
// sent in the order they were posted; one that finds the connection lost stays first and
// is sent again once the connection is back (a change whose reply was lost to a time-out
// may then count twice), so changes made while Redis is unreachable are kept and applied
// when it returns. The engine owns it, starts it with the module and stops it at the
// module's stop, which sends what it can and logs what it could not.
//
// A read runs in the same order on the writer's connection and hands back an answer that
// runs on the game thread at a later pump. It waits like a change while the connection is
// down; one whose command fails gives no answer and is not tried again.
//
// Threads: post, read, pump, start and stop on the game thread; the changes and reads run
// on the writer's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "sshare/db/redis_base.h"

class redis_worker {
 public:
  // One change: false when the connection was lost before it was applied.
  using change_fn = std::function<bool(CRedisClient&)>;
  // One read: the answer to run at a later pump, empty for none (the read failed).
  using answer_fn = std::function<void()>;
  using read_fn = std::function<answer_fn(CRedisClient&)>;

  // Pause between tries while Redis cannot be reached.
  static constexpr std::chrono::milliseconds kRetryPause{500};
  // Changes kept while Redis is unreachable; later ones are dropped and logged.
  static constexpr size_t kMaxWaiting = 1u << 20;

  redis_worker(std::string host, uint16_t port, std::string password);
  ~redis_worker();  // stop()
  redis_worker(const redis_worker&) = delete;
  redis_worker& operator=(const redis_worker&) = delete;

  void start();
  // Sends what waits; after the first change that finds the connection lost, what is left
  // is logged as not sent. Later posts are dropped and logged.
  void stop();
  bool is_running() const { return running_; }

  // Queues a change described by `what` (for the log) and returns at once.
  void post(std::string what, change_fn change);
  // Queues a read after the changes posted before it; its answer runs at a later pump.
  // Not running: dropped and logged, like a change.
  void read(std::string what, read_fn read);
  // Runs the answers that came back since the last pump, in order.
  void pump();
  // Waits until nothing waits, at most timeout; true when nothing is left (tests).
  [[nodiscard]] bool settle(std::chrono::milliseconds timeout);
  size_t waiting() const;

 private:
  struct change {
    std::string what;
    change_fn apply;
  };
  void run();

  const std::string host_;
  const uint16_t port_;
  const std::string password_;
  CRedisClient client_;
  mutable std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable settled_cv_;
  std::deque<change> changes_;
  std::deque<answer_fn> answers_;
  bool busy_ = false;
  bool stopping_ = false;
  bool running_ = false;
  std::thread thread_;
};
