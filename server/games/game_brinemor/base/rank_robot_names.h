// rank_robot_names: the rank robots as others ask them: their identities, which the
// rankings ask when they add robots, and the read of their table again, which the lobby's
// configuration reload asks. The rank robots' system implements it and plugs itself in at
// its init. Host's calling thread only.
#pragma once

#include <string>

class rank_robot_names {
 public:
  virtual ~rank_robot_names() = default;
  // A robot identity into the outputs (each left as given where the draw has none); true
  // when one was handed out.
  virtual bool getRobotInfo(std::string& name, int& player_id, int& vip, int& head, int& head_frame) = 0;
  // Reads the robots' table again (what was built from it waits for its rebuild); false
  // when it could not be read. Identities without a table have nothing to read.
  virtual bool reloadRobotCfg() { return true; }

  // The identities plugged in; null while none are.
  static rank_robot_names* plugged();
  // Plugs the identities in, in place of any others.
  static void plug(rank_robot_names* names);
  // Takes them out when they are the ones plugged in; otherwise nothing.
  static void unplug(rank_robot_names* names);
};

// A rank robot's identity as drawn; a draw leaves the defaults where it has none.
struct rank_robot_identity {
  std::string nickname;
  int robot_id = 0;
  int vip = 5;
  int head = 1300;
  int frame = 1499;
};

// Draws up to `count` identities from the plugged names and hands each to `add`; nothing
// while none are plugged.
template <class Add>
void draw_rank_robots(int count, Add&& add) {
  rank_robot_names* names = rank_robot_names::plugged();
  if (!names) return;
  for (int i = 0; i < count; ++i) {
    rank_robot_identity robot;
    if (names->getRobotInfo(robot.nickname, robot.robot_id, robot.vip, robot.head, robot.frame)) add(robot);
  }
}
