// logic_bullet: one fired bullet, a plain holder of the shot's state. Created from its
// pool, or a spent one renewed, by the turret manager (createBullet), kept in the turret's
// live bullets, read and changed by the scene's hit road, the kill handling and the hit
// algorithm; every decision about it is theirs. Game thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/player_id.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class logic_bullet : public EnableObjPool<logic_bullet> {
 public:
  // Bullet types: the client picks one, the turret manager accepts only these.
  static constexpr int32_t kOrdinary = 1;
  static constexpr int32_t kWarhead = 10;
  static constexpr int32_t kExecute = 20;
  static constexpr int32_t kDrill = 30;
  // Lives in seconds: a fresh bullet (and a drill without its "Bft" row), after a hit,
  // after a drill's explosion.
  static constexpr double kDefaultLife = 10.0;
  static constexpr double kHitLife = 3.0;
  static constexpr double kExplodedLife = 8.0;
  // Fish_BaseInfo key of a drill bullet's life in seconds.
  static constexpr const char* kDrillLifeKey = "Bft";

  logic_bullet() = default;
  ~logic_bullet() override = default;
  logic_bullet(const logic_bullet&) = default;
  logic_bullet& operator=(const logic_bullet&) = default;

  // Every field as a new bullet from the pool has it: a spent bullet taken over for a shot.
  void renew() { *this = logic_bullet(); }

  // Stores the four values; life := kDefaultLife, or "Bft" for a drill (a missing row is
  // logged as a table error and the drill lives kDefaultLife); clears won gold, its cap
  // and the drill score. The other fields keep the values of a fresh bullet.
  void init(int32_t bullet_id, player_id_t owner_id, int32_t rate, int32_t bullet_type);

  // rate × power, doubled when violent.
  int32_t get_value() const { return rate_ * power_ * (violent_ ? 2 : 1); }

  void set_hit() { hit_ = true; life_ = kHitLife; }
  void set_exploded() { exploded_ = true; life_ = kExplodedLife; }
  void update_life(double dt) { life_ -= dt; }
  bool is_life_over() const { return life_ <= 0.0; }
  double get_life() const { return life_; }

  bool is_type_1() const { return bullet_type_ == kOrdinary; }
  bool is_type_10() const { return bullet_type_ == kWarhead; }
  bool is_type_20() const { return bullet_type_ == kExecute; }
  bool is_type_30() const { return bullet_type_ == kDrill; }
  int32_t get_bullet_type() const { return bullet_type_; }

  void add_won_gold(int32_t gold) { won_gold_ += gold; }
  int64_t get_won_gold() const { return won_gold_; }
  void set_won_gold(int32_t gold) { won_gold_ = gold; }
  int64_t get_won_cap() const { return won_cap_; }
  void set_won_cap(int64_t cap) { won_cap_ = cap; }

  // The new total.
  int64_t add_bomb_total(int32_t gold) { return bomb_total_ += gold; }
  // Low 32 bits of the 64-bit fields.
  int32_t get_bomb_total() const { return static_cast<int32_t>(bomb_total_); }
  void set_score_cap(int64_t cap) { score_cap_ = cap; }
  int32_t get_score_cap() const { return static_cast<int32_t>(score_cap_); }

  int64_t get_drill_score() const { return drill_score_; }
  void set_drill_score(int32_t score) { drill_score_ = score; }
  void set_buff_state(uint8_t state) { buff_state_ = state; }
  uint8_t get_buff_state() const { return buff_state_; }

  int32_t get_bullet_id() const { return bullet_id_; }
  player_id_t get_owner_id() const { return owner_id_; }
  int32_t get_rate() const { return rate_; }
  void set_rate(int32_t rate) { rate_ = rate; }
  int32_t get_ref_item_id() const { return ref_item_id_; }
  void set_ref_item_id(int32_t item_id) { ref_item_id_ = item_id; }
  bool is_violent() const { return violent_; }
  void set_violent(bool violent) { violent_ = violent; }
  uint8_t get_power() const { return power_; }
  void set_power(uint8_t power) { power_ = power; }
  bool is_hit() const { return hit_; }
  bool is_exploded() const { return exploded_; }

 private:
  int32_t bullet_id_ = 0;
  int32_t rate_ = 0;
  player_id_t owner_id_ = 0;
  double life_ = 0.0;
  int32_t bullet_type_ = 0;
  bool hit_ = false;
  int32_t ref_item_id_ = 0;
  bool violent_ = false;
  int64_t won_gold_ = 0;
  int64_t won_cap_ = 0;
  int32_t drill_score_ = 0;
  int64_t bomb_total_ = 0;
  int64_t score_cap_ = 0;
  bool exploded_ = false;
  uint8_t power_ = 1;
  uint8_t buff_state_ = 0;
};

}  // namespace fish_space
