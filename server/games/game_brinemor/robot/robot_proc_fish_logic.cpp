/*
 * Turns server messages into changes of the robots' mirrors and scenes. robot_handler looks up the
 * addressed robot and asks wants, and only then calls work. The default wants refuses a robot
 * without a scene, which is why the macro's handlers can dereference get_scene() untested. The
 * enter handler reverses that test, since it builds the mirror the others depend on. The packet
 * list at the end ties each message to its handler class by name.
 */
#include "game_brinemor/robot/robot_proc_fish_logic.h"

#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/robot/robot_scene.h"

namespace fish_space {

using namespace fish_protocols;

// A robot handler of message M whose work is `body` over (robot_id, robot, scene, msg).
#define BRINE_ROBOT_HANDLER(M, body)                                                            \
  class M##_rfactory final : public robot_handler<M> {                                         \
    void work(uint32_t robot_id, const robot_mgr::robot_ptr& robot, const M& msg) override {   \
      (void)robot_id;                                                                           \
      robot_scene& scene = *robot->get_scene();                                                 \
      body                                                                                      \
    }                                                                                           \
  };

// When this robot is its scene's last, remove_robot may destroy the scene, so `scene` must not be
// used after the call. The robot itself lives on until the frame releases its own pointer.
BRINE_ROBOT_HANDLER(packetl2c_robot_leave, (void)scene; (void)msg; robot_mgr::get_instance()->remove_robot(robot_id);)
BRINE_ROBOT_HANDLER(packetl2c_bc_change_scene, scene.change_scene(msg.large_fish_id());)
BRINE_ROBOT_HANDLER(packetl2c_bc_create_fish, {
  const msg_fish_info& fish = msg.fish_info();
  scene.get_fish_mgr().create_fish(fish.id(), fish.fish_id(), fish.route_id());
})
BRINE_ROBOT_HANDLER(packetl2c_bc_create_generator, {
  if (msg.is_red()) {
    // Here the generator starts at the message's position, and the message's route id is not read.
    scene.get_generator_mgr().add_generator_at(
        msg.generator_id(), msg.start_id(), logic_pos(static_cast<float>(msg.pos_x()), static_cast<float>(msg.pos_y())));
  } else {
    scene.get_generator_mgr().add_generator(msg.generator_id(), msg.start_id(), msg.route_id());
  }
})
BRINE_ROBOT_HANDLER(packetl2c_bc_fish_die, scene.on_fish_die(msg.fish_id());)
BRINE_ROBOT_HANDLER(packetl2c_bc_fishs_die, {
  const std::vector<int32_t> params(msg.die_params().begin(), msg.die_params().end());
  scene.on_fishs_die(msg.die_type(), params);
})
BRINE_ROBOT_HANDLER(packetl2c_bc_specialfish_die, scene.on_specialfish_die(msg.fish_id());)
BRINE_ROBOT_HANDLER(packetl2c_bc_freeze, {
  const double seconds = static_cast<double>(msg.freeze_time());
  scene.get_fish_mgr().set_freeze(seconds);
  scene.get_generator_mgr().set_freeze(seconds);
})
#undef BRINE_ROBOT_HANDLER

// robot_enter makes the mirror: it runs only for a robot the manager does not hold.
class packetl2c_robot_enter_rfactory final : public robot_handler<packetl2c_robot_enter> {
  // A repeated enter for a robot already held is skipped, so its running timers and target are not
  // reset.
  bool wants(const robot_player* robot) const override { return robot == nullptr; }
  void work(uint32_t, const robot_mgr::robot_ptr&, const packetl2c_robot_enter& msg) override {
    const msg_seat_info& seat = msg.seat_info();
    robot_mgr::robot_ptr robot = robot_player::create();
    if (!robot) return;
    // init must come before add_robot, which takes the robot's key from get_player_id. That key is
    // the seat's player id, whereas the lookup before work used the addressed id, so add_robot
    // makes its own test for an id already held.
    robot->init(static_cast<uint32_t>(seat.player_id()), seat.turret_rate(), seat.turret_id(), seat.seat_index(),
                seat.vip());
    robot_mgr::get_instance()->add_robot(robot, static_cast<uint32_t>(msg.scene_id()));
  }
};

// The robots' packet list, in registration order.
#define BRINE_ROBOT_PACKETS(X)     \
  X(packetl2c_robot_enter)         \
  X(packetl2c_robot_leave)         \
  X(packetl2c_bc_change_scene)     \
  X(packetl2c_bc_create_fish)      \
  X(packetl2c_bc_create_generator) \
  X(packetl2c_bc_fish_die)         \
  X(packetl2c_bc_fishs_die)        \
  X(packetl2c_bc_specialfish_die)  \
  X(packetl2c_bc_freeze)

void regedit_robot_packets() {
#define BRINE_ROBOT_PACKET_LINE(M) regedit_packet<M, M##_rfactory, robot_packet_manager>();
  // Each list entry M needs a class named M_rfactory: packetl2c_bc_freeze, for example, registers
  // packetl2c_bc_freeze_rfactory. A new message needs both the class and a list entry, because
  // post_table_messages passes on only messages whose handler is registered.
  BRINE_ROBOT_PACKETS(BRINE_ROBOT_PACKET_LINE)
#undef BRINE_ROBOT_PACKET_LINE
}

}  // namespace fish_space
