// robot_requests: a robot's queue of requests to the game, posted by the robot side (the
// lobby's post_robot_packet) and run on its player's tick through packet_manager, as the
// host runs a client's. The player holds one, made at its first post; the queue's
// storage is made then too. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fish_space {

class robot_requests {
 public:
  static constexpr std::size_t kQueueSize = 32767;

  robot_requests();
  ~robot_requests();
  robot_requests(const robot_requests&) = delete;
  robot_requests& operator=(const robot_requests&) = delete;

  // Queues one request; dropped when the queue is full.
  void post(int32_t packet_id, const boost::shared_ptr<void>& msg);
  // Whether a request waits.
  bool waiting() const;
  // Runs up to `max` queued requests (all when max is 0 or less) for the host player
  // `host`, with an empty connection: 0 when the queue emptied or max ran; the packet id of
  // an unknown or failed request, which is consumed and stops the run; -1 when a handler
  // threw (logged at severity error). Requests not taken wait for the next call.
  [[nodiscard]] int service(const boost::shared_ptr<void>& host, int max);

 private:
  struct queue;
  std::unique_ptr<queue> queue_;
};

}  // namespace fish_space
