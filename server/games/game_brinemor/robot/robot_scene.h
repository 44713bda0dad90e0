// robot_scene: the robot side's light copy of one table's scene, shared by the robots of
// that table and built only from the table's broadcasts: the fish on their routes, the
// generators that release them, the bullets its robots fired, and the robots themselves
// (shared with the robot manager, in order of arrival). It acts for its robots
// with the client packets a client would send (fire 10103, hit 10104, net hit 10108),
// handed to the robot manager's outgoing list. While a scene change's wait runs the scene
// is inactive and its robots hold fire. Pooled; game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/fish/logic_pos.h"
#include "game_brinemor/robot/robot_bullet.h"
#include "game_brinemor/robot/robot_fish_mgr.h"
#include "game_brinemor/robot/robot_generator_mgr.h"
#include "game_brinemor/robot/robot_id_map.h"
#include "game_brinemor/robot/robot_player.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class robot_scene : public EnableObjPool<robot_scene> {
 public:
  // The robot screen in route coordinates: (0, 0) to (kScreenWidth, kScreenHeight).
  static constexpr float kScreenWidth = 1280.0f;
  static constexpr float kScreenHeight = 720.0f;
  // A shot never starts at this bullet id or above: the counter starts again at 1.
  static constexpr int32_t kBulletIdWrap = 2000000000;
  // The shot type a robot's 10103 carries: an ordinary shot of the fire handler (the
  // bullet row's BulletType, 0 plain or 1 net, is the robots' own flight and net).
  static constexpr int32_t kOrdinaryShotType = 1;
  // The side bullets of a multi shot, degrees either way.
  static constexpr float kMultiSpread = 15.0f;

  using bullet_map = robot_id_map<int32_t, robot_bullet_ptr>;

  robot_scene() : fishes_(this), generators_(this) {}
  ~robot_scene() override = default;
  robot_scene(const robot_scene&) = delete;
  robot_scene& operator=(const robot_scene&) = delete;

  void set_scene_key(int32_t key) { key_ = key; }
  // Appends the robot and becomes its scene.
  void add_player(const robot_player_ptr& robot);
  // Takes out the first entry of that robot (which then has no scene); nothing when absent.
  void remove_player(const robot_player_ptr& robot);
  const std::vector<robot_player_ptr>& get_players() const { return robots_; }
  int32_t get_scene_key() const { return key_; }
  robot_fish_mgr& get_fish_mgr() { return fishes_; }
  robot_generator_mgr& get_generator_mgr() { return generators_; }
  const bullet_map& get_bullets() const { return bullets_; }
  int32_t get_next_bullet_id() const { return next_bullet_id_; }
  void set_next_bullet_id(int32_t id) { next_bullet_id_ = id; }
  double get_change_wait() const { return change_wait_; }

  // The scene-change wait is over.
  bool is_active() const { return change_wait_ <= 0; }
  // p lies in the robot screen widened by `margin` on every side, bounds included.
  static bool in_screen(const logic_pos& p, float margin);

  // One step: the wait counts down, the fish move, the generators release, the bullets
  // fly (a dead one erased at once).
  void heartbeat(double dt);
  // One bullet, or three of a multi shot (angle, +15, -15 degrees, consecutive ids), and
  // 10103 for the shot (an ordinary shot at `rate`); nothing for a bullet kind without a
  // Fish_BulletCFG row.
  void fire(uint32_t robot_id, int32_t bullet_kind, const logic_pos& start, float angle, bool violent, bool multi,
            int32_t target_fish_id, int32_t rate);
  void send_hit_fish(uint32_t robot_id, int32_t bullet_id, int32_t fish_id);
  void send_hit_fishs(int32_t hit_type, uint32_t robot_id, int32_t bullet_id, const std::vector<int32_t>& fish_ids);
  // The wait becomes the WarnTime + FlashTime of the large fish in the key's room (kept
  // without that room or row); generators, fish and bullets are dropped in every case.
  void change_scene(int32_t large_fish_id);
  void on_fish_die(int32_t fish_id) { fishes_.remove_fish(fish_id); }
  // The fish the table's group death took (play/group_deaths.h): a bomb settlement (1)
  // every listed id; a whole-screen bomb (2) the bomb fish (the first parameter) and every
  // bombable fish; a torpedo strike (3) every fish the strike's bullet head hits. Other
  // types: nothing.
  void on_fishs_die(int32_t die_type, const std::vector<int32_t>& die_params);
  void on_specialfish_die(int32_t fish_id) { fishes_.remove_fish(fish_id); }
  void reload_fish_cfg() { fishes_.reload_fish_cfg(); }
  // A net's scratch lists (the fish it touches, the ids it takes), kept for reuse.
  std::vector<robot_fish_ptr>& net_caught() { return net_caught_; }
  std::vector<int32_t>& net_taken() { return net_taken_; }

 private:
  void add_bullet(uint32_t robot_id, int32_t bullet_kind, const logic_pos& start, float angle, bool violent,
                  int32_t target_fish_id);

  int32_t key_ = -1;
  int32_t next_bullet_id_ = 1;
  bullet_map bullets_;
  std::vector<robot_player_ptr> robots_;
  robot_fish_mgr fishes_;
  robot_generator_mgr generators_;
  double change_wait_ = 0.0;
  std::vector<robot_fish_ptr> net_caught_;
  std::vector<int32_t> net_taken_;
};

using robot_scene_ptr = boost::shared_ptr<robot_scene>;

}  // namespace fish_space
