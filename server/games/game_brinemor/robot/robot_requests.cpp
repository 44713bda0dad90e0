/*
 * Holds requests in a fixed-size queue, created by the first post, until service pops them in
 * order and dispatches each to its packet handler with the given host.
 */
#include "game_brinemor/robot/robot_requests.h"

#include <boost/lockfree/spsc_queue.hpp>
#include <boost/log/attributes/named_scope.hpp>

#include <utility>

#include "common/server_log.h"
#include "sshare/module/packet_manager.h"

namespace fish_space {

namespace {
struct queued_request {
  uint16_t packet_id = 0;
  boost::shared_ptr<void> msg;
};
}  // namespace

struct robot_requests::queue : boost::lockfree::spsc_queue<queued_request> {
  // This queue type allows one pushing thread and one popping thread at a time.
  queue() : boost::lockfree::spsc_queue<queued_request>(kQueueSize) {}
};

robot_requests::robot_requests() = default;
robot_requests::~robot_requests() = default;

void robot_requests::post(int32_t packet_id, const boost::shared_ptr<void>& msg) {
  if (!queue_) queue_ = std::make_unique<queue>();
  (void)queue_->push(queued_request{static_cast<uint16_t>(packet_id), msg});
}

bool robot_requests::waiting() const { return queue_ && queue_->read_available() != 0; }

int robot_requests::service(const boost::shared_ptr<void>& host, int max) {
  if (!queue_) return 0;
  BOOST_LOG_FUNCTION();
  int ran = 0;
  SERVER_LOG_GUARDED_OR(-1, {
    queued_request entry;
    while ((max <= 0 || ran < max) && queue_->pop(entry)) {
      // Counted before the dispatch, so a failed request uses up its turn too. With max 2 and five
      // waiting, two run and three stay; max 0 or less empties the queue.
      ++ran;
      const int packet_id = entry.packet_id;
      const boost::shared_ptr<void> msg = std::move(entry.msg);
      entry.msg.reset();
      boost::shared_ptr<factory_base> factory = packet_manager::get_instance()->find_factory(packet_id);
      // The first failure ends the call with its packet id, and the requests behind it stay
      // queued.
      if (!factory || !factory->dispatch(boost::shared_ptr<void>(), host, msg)) return packet_id;
    }
    return 0;
  })
  return -1;
}

}  // namespace fish_space
