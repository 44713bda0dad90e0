// robot_client_messages: the client messages the robots send (fire, hit, net hit, lock),
// each kind a set handed out again once the handlers that read a message have let it go,
// so that a robot's shots and hits allocate nothing in the steady state. The robot
// manager owns them; game thread only.
#pragma once

#include <cstddef>

#include "fish_logic.pb.h"
#include "sshare/frame/reused_messages.h"

namespace fish_space {

struct robot_client_messages {
  // Room for the messages of a few steps of every robot before one is allocated anew.
  static constexpr std::size_t kCap = 4096;

  reused_messages<fish_protocols::packetc2l_manual_fire, kCap> fire;
  reused_messages<fish_protocols::packetc2l_hit_fish, kCap> hit;
  reused_messages<fish_protocols::packetc2l_hit_fishs, kCap> net_hit;
  reused_messages<fish_protocols::packetc2l_lock_fish, kCap> lock;
};

}  // namespace fish_space
