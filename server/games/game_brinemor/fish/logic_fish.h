// logic_fish: one fish swimming in a scene. The scene's fish manager takes it from the
// pool, initialises it from its kind's rows and a route, advances its clock every tick
// and removes it when its route time is over or it is killed, bombed or cleared. The hit
// road, the hit algorithm and the kill rewards read it through the accessors and the
// predicates. The last release reports its hit statistics to its room and to the grade
// and activity counters, then returns it to the pool. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>

#include "common/fish/routemgr.h"
#include "game_brinemor/base/player_id.h"
#include "game_brinemor/fish/fish_scene_port.h"
#include "game_brinemor/play/group_deaths.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_oddscfg.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class logic_bullet;
class logic_player;
struct HitRewardEventData;

// The attribute tests of a fish: the enum and the cases of logic_fish::test come from this
// list; each predicate is one inline line of the class.
#define LOGIC_FISH_PREDICATES(X) \
  X(is_boss)                     \
  X(can_bomb)                    \
  X(is_show_type_2)              \
  X(is_kind_350_353)             \
  X(is_check_fish)               \
  X(is_room_special_boss)        \
  X(is_plain_kind)               \
  X(is_type_4)                   \
  X(is_type_5)                   \
  X(is_type_8)                   \
  X(is_type_9)                   \
  X(is_type_10)                  \
  X(is_type_11)                  \
  X(is_type_14)                  \
  X(is_type_3_not_boss)          \
  X(is_type_5_not_boss)          \
  X(is_special_kind)             \
  X(is_item_bullet_target)       \
  X(uses_play_pool)              \
  X(is_play_pool_one)            \
  X(uses_big_pool)

enum class fish_predicate : uint8_t {
#define LOGIC_FISH_ENUM(name) name,
  LOGIC_FISH_PREDICATES(LOGIC_FISH_ENUM)
#undef LOGIC_FISH_ENUM
      count
};

class logic_fish : public EnableObjPool<logic_fish> {
 public:
  // Seconds a fish outlives its route.
  static constexpr float kLifeMargin = 2.0f;

  logic_fish() = default;
  // The destruction report, for a fish that was initialised.
  ~logic_fish() override;
  logic_fish(const logic_fish&) = delete;
  logic_fish& operator=(const logic_fish&) = delete;

  // Fills the fish from the kind's Fish_FishCFG and Fish_OddsCFG rows and the route.
  // Without a Fish_FishCFG row it logs and stays uninitialised (get_fish_cfg() null, no
  // scene, no report): the caller discards it.
  void init_fish(int32_t id, int32_t kind_id, RoutePtr route, fish_scene_port* scene, uint8_t spawn_kind,
                 uint8_t created_flag, int32_t boss_value);
  // Re-reads the kind's rows after a table reload (the cached type stays).
  void reload_cfg();

  void update_time(double dt) { elapsed_ += dt; }
  bool is_expired() const { return elapsed_ >= life_; }
  float get_elapsed() const { return static_cast<float>(elapsed_); }
  double get_life() const { return life_; }
  logic_pos get_position() const;
  const RouteParamList& get_route_param() const;
  const RoutePtr& get_route() const { return route_; }

  // The predicates, inline: the play road asks several of them every shot.
  bool is_boss() const { return fish_cfg_ && fish_cfg_->mIsBOSS; }
  bool can_bomb() const { return row_can_bomb(fish_cfg_); }
  bool is_show_type_2() const { return fish_cfg_ && fish_cfg_->mShowType == kShowType2; }
  bool is_kind_350_353() const { return fish_id_ >= kColourKindFirst && fish_id_ <= kColourKindLast; }
  bool is_check_fish() const { return counted_ == 1; }
  bool is_room_special_boss() const;  // reads the scene's room row
  bool is_plain_kind() const { return !(play_pool() == 1 || type_ == 4 || type_ == 9 || type_ == 10 || type_ == 11); }
  bool is_type_4() const { return type_ == 4; }
  bool is_type_5() const { return type_ == 5; }
  bool is_type_8() const { return type_ == 8; }
  bool is_type_9() const { return type_ == 9; }
  bool is_type_10() const { return type_ == 10; }
  bool is_type_11() const { return type_ == 11; }
  bool is_type_14() const { return type_ == 14; }
  bool is_type_3_not_boss() const { return type_ == 3 && !is_boss(); }
  bool is_type_5_not_boss() const { return type_ == 5 && !is_boss(); }
  bool is_special_kind() const { return type_ == 8 || is_type_3_not_boss() || is_type_5_not_boss() || is_show_type_2(); }
  bool is_item_bullet_target() const { return is_special_kind(); }
  bool uses_play_pool() const { return play_pool() != 0; }
  bool is_play_pool_one() const { return play_pool() == 1; }
  bool uses_big_pool() const { return odds_cfg_ && odds_cfg_->mBigPool != 0; }
  // The predicate by its enum value.
  bool test(fish_predicate predicate) const;
  // "CanHitByBulletHead" holds '1' at (length - head); false outside the text or without
  // a row.
  bool can_hit_by_bullet_head(int32_t head) const;

  // One hit attempt of one unit of bullet power: the hit counted, the fish_hit event, then
  // its scene's kill decision (the senior jackpot of kinds 703, 27 and 28, then the
  // registered hit algorithm). True when the fish is killed; `state` receives the deciding
  // state. False outside a scene.
  bool hit(logic_player* player, const boost::shared_ptr<logic_bullet>& bullet, int32_t* state);
  // What the kill pays the shooter, written into `reward` and paid by its scene (gold,
  // tickets, diamonds, dimensity, event 6, personal pool, mini-games; the item drops and
  // their payout, the room's outlay, the boss kill count). With `warhead` the record's
  // gold, kills, ticket and dimensity stay as the torpedo system set them. Nothing without
  // a bullet, a record, a player, a kind or a scene.
  void get_drop(const boost::shared_ptr<logic_bullet>& bullet, HitRewardEventData* reward, logic_player* player,
                bool warhead);
  void get_warhead_drop(const boost::shared_ptr<logic_bullet>& bullet, HitRewardEventData* reward,
                        logic_player* player) {
    get_drop(bullet, reward, player, true);
  }

  // A weighted draw over the kind's "Dimensity" [value, weight] pairs; 0 with fewer than 2
  // elements. Draws anew on every call.
  int32_t get_dimensity() const;

  uint32_t get_id() const { return id_; }
  uint16_t get_fish_id() const { return fish_id_; }
  uint16_t get_tag() const { return tag_; }
  void set_tag(uint16_t tag) { tag_ = tag; }
  uint8_t get_type() const { return type_; }
  int32_t get_score() const { return score_; }
  // A room system's own score of the kill; the kill message's fishscore shows it.
  void set_score(int32_t score) { score_ = score; }
  const Fish_FishCFGData* get_fish_cfg() const { return fish_cfg_; }
  const Fish_OddsCFGData* get_odds_cfg() const { return odds_cfg_; }
  fish_scene_port* get_scene() const { return scene_; }
  uint8_t get_created_flag() const { return created_flag_; }
  uint8_t get_spawn_kind() const { return spawn_kind_; }
  uint8_t get_counted() const { return counted_; }
  void set_counted(uint8_t counted) { counted_ = counted; }
  uint8_t get_item_hit() const { return item_hit_; }
  void set_item_hit(uint8_t hit) { item_hit_ = hit; }
  uint8_t get_warhead_hit() const { return warhead_hit_; }
  void set_warhead_hit(uint8_t hit) { warhead_hit_ = hit; }
  int32_t get_income() const { return income_; }
  void add_income(int32_t value) { income_ += value; }
  int32_t get_outlay() const { return outlay_; }
  void add_outlay(int32_t value) { outlay_ += value; }
  int32_t get_chip_income() const { return chip_income_; }
  void add_chip_income(int32_t value) { chip_income_ += value; }
  int32_t get_chip_outlay() const { return chip_outlay_; }
  void add_chip_outlay(int32_t value) { chip_outlay_ += value; }
  int32_t get_last_rate() const { return last_rate_; }
  void set_last_rate(int32_t rate) { last_rate_ = rate; }
  uint16_t get_hits() const { return hits_; }
  void add_hit() { ++hits_; }
  int32_t get_boss_value() const { return boss_value_; }
  void add_boss_value(int32_t value) { boss_value_ += value; }
  std::map<player_id_t, int32_t>& contributions() { return contributions_; }

 private:
  void _initFishScore();
  void report_destruction() const;
  // The colour-fish kinds and the "ShowType" the predicates name.
  static constexpr int kColourKindFirst = 350;
  static constexpr int kColourKindLast = 353;
  static constexpr int kShowType2 = 2;
  int play_pool() const { return odds_cfg_ ? odds_cfg_->mPlayPool : 0; }

  uint32_t id_ = 0;
  uint16_t fish_id_ = 0;
  uint16_t tag_ = 0;
  uint8_t type_ = 0;
  double life_ = 0.0;
  double elapsed_ = 0.0;
  RoutePtr route_;
  const Fish_FishCFGData* fish_cfg_ = nullptr;
  const Fish_OddsCFGData* odds_cfg_ = nullptr;
  fish_scene_port* scene_ = nullptr;
  int32_t score_ = 0;
  uint8_t created_flag_ = 0;
  uint8_t item_hit_ = 0;
  uint8_t warhead_hit_ = 0;
  uint8_t counted_ = 0;
  int32_t income_ = 0;
  int32_t outlay_ = 0;
  int32_t chip_income_ = 0;
  int32_t chip_outlay_ = 0;
  int32_t last_rate_ = 0;
  uint16_t hits_ = 0;
  uint8_t spawn_kind_ = 0;
  int32_t boss_value_ = 0;
  std::map<player_id_t, int32_t> contributions_;
};


using fish_ptr = boost::shared_ptr<logic_fish>;

}  // namespace fish_space
