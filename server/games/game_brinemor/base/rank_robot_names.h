// rank_robot_names: the rank robots' identities as the rankings ask them when they add
// robots. The rank robots' system implements it and plugs itself in at its init; a ranking
// asks the plugged one when it adds its robots. Host's calling thread only.
#pragma once

#include <string>

class rank_robot_names {
 public:
  virtual ~rank_robot_names() = default;
  // A robot identity into the outputs (each left as given where the draw has none); true
  // when one was handed out.
  virtual bool getRobotInfo(std::string& name, int& player_id, int& vip, int& head, int& head_frame) = 0;

  // The identities plugged in; null while none are.
  static rank_robot_names* plugged();
  // Plugs the identities in, in place of any others.
  static void plug(rank_robot_names* names);
  // Takes them out when they are the ones plugged in; otherwise nothing.
  static void unplug(rank_robot_names* names);
};
