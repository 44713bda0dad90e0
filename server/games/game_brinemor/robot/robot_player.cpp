/*
 * Decides when one robot shoots, and at which fish. Each heartbeat runs the timers down, asks
 * can_fire, picks a new target once the aim timer is out, and lets fire_step shoot. Targets are
 * held as fish ids, with -1 for none, and looked up again at each shot, because a fish may have
 * left the scene since it was picked. Shots go through the scene, while a lock is announced by a
 * client packet posted to robot_mgr.
 */
#include "game_brinemor/robot/robot_player.h"

#include <algorithm>
#include <vector>

#include "common/fish/route_math.h"
#include "fish_logic.pb.h"
#include "game_brinemor/robot/robot_client_messages.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/robot/robot_scene.h"
#include "game_brinemor/robot/robot_world.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "sshare/frame/enable_random.h"

namespace fish_space {
namespace {

const logic_pos kRobotSeats[] = {{340, 44}, {940, 44}, {940, 676}, {340, 676}};
const logic_pos kLockCornerA(40, 40);
const logic_pos kLockCornerB(1240, 680);

// The bullet kind of the turret id at the rate: the first matching row by ascending ID.
int32_t robot_bullet_kind(int32_t turret_id, int32_t rate) {
  const Fish_TurretSetCFGData* first = nullptr;
  for (const auto& [id, row] : Fish_TurretSetCFG::instance()->getMapData()) {
    if (row.mSetID != turret_id || rate < row.mMinRate || rate > row.mMaxRate) continue;
    // Comparing ids makes the lowest one win whatever order the container iterates in.
    if (!first || row.mID < first->mID) first = &row;
  }
  return first ? first->mSelfBulletID : robot_player::kDefaultBulletKind;
}

}  // namespace

void robot_player::init(uint32_t player_id, int32_t turret_rate, int32_t turret_id, int32_t seat_index, int32_t vip) {
  player_id_ = player_id;
  turret_rate_ = turret_rate;
  turret_id_ = turret_id;
  bullet_kind_ = robot_bullet_kind(turret_id, turret_rate);
  vip_ = vip;
  set_seat_pos(seat_index);
  cooldown_ = 0.0f;
  aim_timer_ = 0.0f;
  aimed_fish_ = -1;
  locked_fish_ = -1;
}

void robot_player::set_seat_pos(int32_t seat_index) {
  const bool known = seat_index >= 0 && seat_index < static_cast<int32_t>(std::size(kRobotSeats));
  seat_pos_ = kRobotSeats[known ? seat_index : 0];
}

void robot_player::heartbeat(double dt) {
  // The timers run down even while the robot may not fire, so they can go below zero, and a new
  // target is then picked on the first step that allows a shot.
  aim_timer_ = static_cast<float>(static_cast<double>(aim_timer_) - dt);
  cooldown_ = static_cast<float>(static_cast<double>(cooldown_) - dt);
  if (!can_fire()) return;
  if (aim_timer_ <= 0) {
    if (vip_ >= 1 && enable_random<mt19937>::get_instance()->rand_percent() >= kLockDrawFrom) {
      lock_fish();
      // The failed lock has just set the aim timer to 10 s; this pick brings it back to 2 s.
      if (locked_fish_ == -1) pick_random_target();
    } else {
      pick_random_target();
    }
  }
  fire_step();
}

bool robot_player::can_fire() {
  if (!scene_ || !scene_->is_active()) return false;
  robot_world* world = robot_mgr::get_instance()->world();
  if (!world) return false;
  const robot_world::robot_standing standing = world->robot_standing_of(player_id_);
  if (!standing.in_lobby || standing.leaving) return false;
  // Gold equal to the rate still pays for a shot: 100 gold at rate 100 passes, 99 asks the world
  // to let the robot leave.
  if (standing.gold < turret_rate_) {
    world->set_robot_leave(player_id_);
    return false;
  }
  return cooldown_ <= 0;
}

void robot_player::fire_step() {
  robot_fish_mgr& fishes = scene_->get_fish_mgr();
  // A held lock comes before the aim, so a fish aimed at meanwhile is shot at only after the
  // locked one is gone.
  if (locked_fish_ != -1) {
    if (robot_fish_ptr fish = fishes.get_fish(locked_fish_)) {
      fire_at(fish, true);
    } else {
      // Zero makes the next step pick a target at once instead of waiting out the timer. No shot
      // was fired, so the cooldown is still over and that step can also shoot.
      aim_timer_ = 0.0f;
      locked_fish_ = -1;
    }
    return;
  }
  if (aimed_fish_ == -1) return;
  robot_fish_ptr fish = fishes.get_fish(aimed_fish_);
  if (!fish) {
    aim_timer_ = 0.0f;
    aimed_fish_ = -1;
    return;
  }
  const float y = fish->get_pos().y;
  // Outside the band the target and the spent cooldown both stay, so the robot shoots as soon as
  // the fish is back inside, unless the aim timer brings another pick first.
  if (y >= kAimMinY && y <= kAimMaxY) fire_at(fish, false);
}

void robot_player::lock_fish() {
  locked_fish_ = scene_->get_fish_mgr().pick_fish_in_rect(kLockCornerA, kLockCornerB);
  if (locked_fish_ != -1) {
    auto msg = robot_mgr::get_instance()->client_messages().lock.take();
    msg->set_fish_id(locked_fish_);
    robot_mgr::get_instance()->post_robot_packet(player_id_, msg->packet_id(), msg);
  }
  aim_timer_ = kLockSeconds;
}

void robot_player::pick_random_target() {
  const float x0 = seat_pos_.x - kSearchReach, x1 = seat_pos_.x + kSearchReach;
  // The box opens toward the middle of the screen: seat 0 at (340, 44) searches x 20 to 660 and y
  // 44 to 364, seat 2 at (940, 676) searches x 620 to 1260 and y 356 to 676.
  const bool upper = seat_pos_.y < kUpperSeatsBelowY;
  const float y0 = upper ? seat_pos_.y : seat_pos_.y - kSearchReach;
  const float y1 = upper ? seat_pos_.y + kSearchReach : seat_pos_.y;
  const robot_fish_ptr fish = scene_->get_fish_mgr().pick_fish_in_box(logic_pos(x0, y0), logic_pos(x1, y1));
  aimed_fish_ = fish ? fish->get_id() : -1;
  aim_timer_ = kAimSeconds;
}

void robot_player::fire_at(const robot_fish_ptr& fish, bool locked) {
  const float angle = vector_to_degree(fish->get_pos() - seat_pos_);
  scene_->fire(player_id_, bullet_kind_, seat_pos_, angle, false, false, locked ? locked_fish_ : -1, turret_rate_);
  // With steps of 0.1 s, a draw of 0.35 lets the robot shoot again on the fourth step after this
  // one.
  cooldown_ = static_cast<float>(enable_random<mt19937>::get_instance()->rand_real(kCooldownMin, kCooldownMax));
}

}  // namespace fish_space
