// robot_mgr: the server's robot players' manager as the lobby drives it: the robots'
// outgoing packets are delivered at the start of each lobby tick and the manager ticks
// after the players. This manager has no robots yet; it counts the lobby's calls.
// A process-wide singleton; host's calling thread only.
#pragma once

#include <cstdint>

#include "sshare/frame/enable_singleton.h"

class robot_mgr : public enable_singleton<robot_mgr> {
 public:
  void deliver_robot_packets() { ++deliveries_; }
  void heartbeat(double elapsed) {
    ++ticks_;
    ticked_seconds_ += elapsed;
  }

  int64_t deliveries() const { return deliveries_; }
  int64_t ticks() const { return ticks_; }
  double ticked_seconds() const { return ticked_seconds_; }

 private:
  int64_t deliveries_ = 0;
  int64_t ticks_ = 0;
  double ticked_seconds_ = 0.0;
};
