/*
 * Steps a shared local copy of a table for its robots and turns their shots and hits into client
 * packets. A shot puts bullets into the map, heartbeat flies them until they are dead, and the
 * fire and send methods post a filled message through the robot manager under the robot's id.
 * Table events come in the other way, through change_scene and the death handlers, which empty or
 * thin the copy. Sending a hit removes no fish by itself.
 */
#include "game_brinemor/robot/robot_scene.h"

#include <algorithm>
#include <cmath>

#include "fish_logic.pb.h"
#include "game_brinemor/play/group_deaths.h"
#include "game_brinemor/robot/robot_client_messages.h"
#include "game_brinemor/robot/robot_mgr.h"
#include "game_brinemor/robot/robot_world.h"
#include "game_brinemor/tables/fish_largefishcfg.h"

namespace fish_space {
namespace {

void post_robot_message(uint32_t robot_id, const boost::shared_ptr<google::protobuf::Message>& msg, int32_t id) {
  robot_mgr::get_instance()->post_robot_packet(robot_id, id, msg);
}

}  // namespace

// With a margin of 50, x may run from -50 to 1330 and y from -50 to 770.
bool robot_scene::in_screen(const logic_pos& p, float margin) {
  return p.x >= -margin && p.x <= kScreenWidth + margin && p.y >= -margin && p.y <= kScreenHeight + margin;
}

void robot_scene::heartbeat(double dt) {
  // The last step may leave the wait a little below zero, which is_active accepts as over.
  if (change_wait_ > 0) change_wait_ -= dt;
  // The table's order: the fish move, then the generators release, so that a fish
  // released in a step starts moving in the next one, as the table's does.
  fishes_.heartbeat(dt);
  generators_.heartbeat(dt);
  for (auto it = bullets_.begin(); it != bullets_.end();) {
    it->second->update(dt);
    // erase hands back the next entry, so the loop must not advance again after it.
    it = it->second->is_dead() ? bullets_.erase(it) : std::next(it);
  }
  for (std::size_t i = 0; i < robots_.size(); ++i) robots_[i]->heartbeat(dt);
}

void robot_scene::add_player(const robot_player_ptr& robot) {
  robots_.push_back(robot);
  robot->set_scene(this);
}

// The back pointer is cleared only while it still names this scene, so a robot that has already
// joined another one keeps its new scene.
void robot_scene::remove_player(const robot_player_ptr& robot) {
  const auto found = std::find(robots_.begin(), robots_.end(), robot);
  if (found == robots_.end()) return;
  robots_.erase(found);
  if (robot->get_scene() == this) robot->set_scene(nullptr);
}

void robot_scene::add_bullet(uint32_t robot_id, int32_t bullet_kind, const logic_pos& start, float angle, bool violent,
                             int32_t target_fish_id) {
  robot_bullet_ptr bullet = robot_bullet::create();
  if (!bullet) return;
  // The id is taken after the null check, so a bullet that could not be created leaves no gap in
  // the numbering.
  const int32_t id = next_bullet_id_++;
  bullet->init(this, id, bullet_kind, robot_id, start, angle, violent, target_fish_id);
  bullets_[id] = std::move(bullet);
}

void robot_scene::fire(uint32_t robot_id, int32_t bullet_kind, const logic_pos& start, float angle, bool violent,
                       bool multi, int32_t target_fish_id, int32_t rate) {
  const Fish_BulletCFGData* cfg = Fish_BulletCFG::instance()->getData(bullet_kind);
  if (!cfg) return;
  // Tested once per shot, so the three ids of a multi shot stay consecutive across the limit: a
  // shot at 1999999999 also uses 2000000000 and 2000000001, and the next one starts at 1.
  if (next_bullet_id_ >= kBulletIdWrap) next_bullet_id_ = 1;
  // Read before add_bullet moves the counter: the packet names only the middle bullet, and the
  // side ones follow from is_multi.
  const int32_t shot_id = next_bullet_id_;
  add_bullet(robot_id, bullet_kind, start, angle, violent, target_fish_id);
  if (multi) {
    add_bullet(robot_id, bullet_kind, start, angle + kMultiSpread, violent, target_fish_id);
    add_bullet(robot_id, bullet_kind, start, angle - kMultiSpread, violent, target_fish_id);
  }
  auto msg = robot_mgr::get_instance()->client_messages().fire.take();
  msg->set_bullet_id(shot_id);
  // The packet carries whole degrees, cut toward zero (44.9 gives 44, -44.9 gives -44), while the
  // local bullets keep the full angle.
  msg->set_bullet_angle(static_cast<int32_t>(std::trunc(angle)));
  msg->set_is_multi(multi);
  msg->set_bullet_type(kOrdinaryShotType);
  msg->set_bullet_rate(rate);
  post_robot_message(robot_id, msg, msg->packet_id());
}

void robot_scene::send_hit_fish(uint32_t robot_id, int32_t bullet_id, int32_t fish_id) {
  auto msg = robot_mgr::get_instance()->client_messages().hit.take();
  msg->set_bullet_id(bullet_id);
  msg->set_fish_id(fish_id);
  post_robot_message(robot_id, msg, msg->packet_id());
}

void robot_scene::send_hit_fishs(int32_t hit_type, uint32_t robot_id, int32_t bullet_id,
                                 const std::vector<int32_t>& fish_ids) {
  auto msg = robot_mgr::get_instance()->client_messages().net_hit.take();
  msg->set_hit_type(hit_type);
  msg->set_bullet_id(bullet_id);
  for (int32_t id : fish_ids) msg->add_fish_ids(id);
  post_robot_message(robot_id, msg, msg->packet_id());
}

void robot_scene::change_scene(int32_t large_fish_id) {
  const robot_world* world = robot_mgr::get_instance()->world();
  // Without a world no row is looked up, and the earlier wait goes on.
  if (const Fish_LargeFishCFGData* row = world ? world->room_large_fish(key_, large_fish_id) : nullptr) {
    change_wait_ = static_cast<double>(row->mWarnTime + row->mFlashTime);
  }
  generators_.clear();
  fishes_.clear();
  bullets_.clear();
}

void robot_scene::on_fishs_die(int32_t die_type, const std::vector<int32_t>& die_params) {
  if (die_type == kDieTypeBomb) {
    for (int32_t id : die_params) fishes_.remove_fish(id);
  } else if (die_type == kDieTypeScreenBomb) {
    // Removed by id, so the bomb fish goes even if row_can_bomb does not hold for its own row.
    if (!die_params.empty()) fishes_.remove_fish(die_params[0]);
    fishes_.remove_fishes_if([](const robot_fish& fish) { return row_can_bomb(fish.get_cfg()); });
  } else if (die_type == kDieTypeTorpedo) {
    fishes_.remove_fishes_if(
        [](const robot_fish& fish) { return row_hit_by_bullet_head(fish.get_cfg(), kStrikeBulletHead); });
  }
}

}  // namespace fish_space
