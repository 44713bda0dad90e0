// TurretMgr: the per-player system of the player's cannons (type id 53), taken from its
// pool by create_player_systems. It keeps the saved maps "TurretCheck" and "WingCheck" of
// the player document with the skills that additions gave each unit, the current turret
// and wing with their skill bonuses, the cannon rate and the locked fish; it gives units,
// takes timed ones away when they run out (one turret and one wing per 5 s block of the
// heartbeat), rolls, confirms and resets additions, and holds the player's bullets in
// flight and active skill states while the player sits at a table.
//
// Persistence: once the player's id is given (setOwnerKey) a new unit is pushed to the
// stored document at once; every change marks its map field, so that the player's next
// store writes the whole array with each unit's "SkillCheck" inside it. Skill maps never
// write on their own. Bullets and skill states are not saved.
// Game thread only.
#pragma once

#include <boost/container/flat_map.hpp>
#include <boost/pool/pool_alloc.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/null_mutex.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "game_brinemor/base/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

namespace google::protobuf {
class Message;
}

namespace fish_space {

class logic_bullet;
class turret_owner;
class i_player_table;
struct fire_info;

// A saved collection of one unit kind, keyed by the unit's id (its first row).
template <class Unit>
class unit_map : public row_container<Unit> {
 public:
  using unit_type = Unit;
  using row_container<Unit>::row_container;

  // The unit of id; empty when absent. No expiry test.
  boost::shared_ptr<Unit> findUnit(int32_t id) const { return this->find(static_cast<uint32_t>(id)); }
  // A pooled unit of id started with end_time (Unit::start), added, and pushed to the stored
  // document while the map is bound. False, nothing changed, when id is held.
  bool addUnit(int32_t id, int64_t end_time);
  // Removes, in memory only, the unit of id whose "EndTime" is set and lies before now
  // (equal is not expired). True when removed.
  bool removeIfExpired(int32_t id, int64_t now);
};

class skillunit : public row_object, public EnableObjPool<skillunit> {
 public:
  enum : std::size_t { SkillID, SkillAddTimes };
  skillunit();
};
class skill_map : public unit_map<skillunit>, public EnableObjPool<skill_map> {
 public:
  skill_map() : unit_map<skillunit>("SkillCheck", "SkillID") {}
  // "SkillAddTimes" of the row += times, or a new entry with times.
  void addSkill(int32_t skill_row, int32_t times);
  // "SkillAddTimes" of the row; 0 when absent.
  int32_t addTimes(int32_t skill_row) const;
};

// Skill id -> bonus, summed from skill rows, in one sorted array: a shot looks several up.
using skill_bonus_map = boost::container::flat_map<int, int>;

class TurretUnit : public row_object, public EnableObjPool<TurretUnit> {
 public:
  enum : std::size_t { TurretID, AdditionLv, EndTime, SkillCheck };
  TurretUnit();

  skill_map& skills() const;
  // A new unit: "EndTime" := end_time, then refreshSkills.
  void start(int64_t end_time);
  // Rebuilds the bonuses from the turret's row, its battery levels reached and its
  // "SkillCheck"; rate_limits keeps what it held.
  void refreshSkills();
  // One more level with the skill row; a battery level reached adds its skill when the
  // unit already has that skill id.
  void applyAddition(int32_t skill_row);
  // Level 0 without added skills; the bonuses of the row's own skills only.
  void resetAddition();

  skill_bonus_map base_skills;
  skill_bonus_map added_skills;
  // Battery level -> Fish_TurretSkillCFG row.
  std::map<int, int> battery_skills;
  // The running totals of skill 4: the cannon rates the turret opens.
  std::set<int> rate_limits;
};
class TurretMap : public unit_map<TurretUnit>, public EnableObjPool<TurretMap> {
 public:
  TurretMap() : unit_map<TurretUnit>("TurretCheck", "TurretID") {}
};

class WingUnit : public row_object, public EnableObjPool<WingUnit> {
 public:
  enum : std::size_t { WingID, AdditionLv, EndTime, RandTimes, RandAddID, SkillCheck };
  WingUnit();

  skill_map& skills() const;
  // A new unit: "EndTime" := end_time, "AdditionLv" := 0, then resetAddition.
  void start(int64_t end_time);
  // Rebuilds the bonuses from the wing's row and its "SkillCheck"; a wing without a row
  // keeps them.
  void refreshSkills();
  void applyAddition(int32_t skill_row);
  // Level 0 without added skills; "RandTimes" and "RandAddID" stay.
  void resetAddition();

  skill_bonus_map base_skills;
  skill_bonus_map added_skills;
};
class WingMap : public unit_map<WingUnit>, public EnableObjPool<WingMap> {
 public:
  WingMap() : unit_map<WingUnit>("WingCheck", "WingID") {}
  // Wing 0 is no wing: never expired.
  bool removeIfExpired(int32_t id, int64_t now) { return id != 0 && unit_map<WingUnit>::removeIfExpired(id, now); }
};

// A change of one skill state (updateSkillState).
struct skill_state_info {
  int32_t skill_id = 0;
  int32_t end_time = 0;
  bool remove = false;
};

class TurretMgr : public EnableObjPool<TurretMgr>, public game_sys_base, public player_document_fields {
  GAME_SYS_TYPE(53)
 public:
  enum : std::size_t { TurretCheck, WingCheck };
  static constexpr double kTickBlock = 5.0;
  // Unit kinds of the addition requests: 1 a turret, any other value a wing.
  static constexpr int32_t kKindTurret = 1;

  template <class K, class V>
  using pooled_map = std::map<K, V, std::less<K>,
                              boost::fast_pool_allocator<std::pair<const K, V>, boost::default_user_allocator_new_delete,
                                                         boost::null_mutex>>;
  // Bullets in flight by id, in id order (a player has few in flight, and a new id is
  // mostly the largest).
  using live_bullet = std::pair<int32_t, boost::shared_ptr<logic_bullet>>;
  using bullet_list = std::vector<live_bullet>;
  // Skill id -> end time (seconds); 0 or less never ends.
  using skill_state_map = pooled_map<int32_t, int32_t>;

  // Declares "TurretCheck" and "WingCheck"; rate, current ids and lock cleared; the first
  // heartbeat runs the expiry block.
  void init() override;
  // Expiry every 5 s; at a table with a scene also the bullets and the skill states.
  void heartbeat(double elapsed) override;

  // The player id as owner key of both maps (never of their skill maps).
  void setOwnerKey(int32_t player_id);
  // Current turret and wing from the player's "TurretID" and "WingID", then every unit's
  // bonuses rebuilt.
  void refreshOnEnter();
  void refreshAfterReload() { refreshOnEnter(); }
  // A turret without a row is logged and leaves the current id; a wing without one is 0.
  void setCurTurret(int32_t turret_id, int32_t room_param);
  void setCurWing(int32_t wing_id);
  uint16_t getCurTurretId() const { return cur_turret_id_; }
  uint16_t getCurWingId() const { return cur_wing_id_; }

  // Gives a turret or wing: seconds 0 is permanent, else timed. A timed one held timed runs
  // seconds longer, a permanent one makes a timed one permanent, and a unit already held
  // permanent pays the "TurretLimit" (timed) or "TurretPermanent" (permanent) gold instead.
  // A held unit that has run out is given anew. False, nothing changed, for an id without
  // a table row.
  [[nodiscard]] bool addTurret(int32_t turret_id, int64_t seconds, int32_t reason);
  [[nodiscard]] bool addWing(int32_t wing_id, int64_t seconds, int32_t reason);
  // The unit of id after dropping it (in memory) when it has run out; empty when absent.
  boost::shared_ptr<TurretUnit> findTurret(int32_t turret_id);
  boost::shared_ptr<WingUnit> findWing(int32_t wing_id);
  // "AdditionLv"; 0 when absent. No expiry test.
  int getTurretAdditionLv(int32_t turret_id) const;
  int getWingAdditionLv(int32_t wing_id) const;
  // The bonus of skill id s of the current turret (only when the player's VIP level
  // reaches its "VipClear") and the current wing.
  int getSkillAddition(int skill_id) const;
  // The current turret unit's rates; null when the current turret has no unit.
  const std::set<int>* getCurRateLimits() const;
  int getTurretRate() const { return turret_rate_; }
  void setTurretRate(int rate) { turret_rate_ = rate; }
  int getLockFishId() const { return lock_fish_id_; }
  void setLockFishId(int fish_id) { lock_fish_id_ = fish_id; }

  // Bullets in flight. createBullet: a pooled bullet stored under its id, as the stored
  // pointer (valid until the next createBullet or removeBullet); an empty one, nothing
  // created, when the id is live (the shot must not be charged) or the pool is out.
  const boost::shared_ptr<logic_bullet>& createBullet(int32_t bullet_id, int32_t bullet_type, int32_t rate);
  // The stored pointer (valid as createBullet's); an empty one when the id is not live.
  const boost::shared_ptr<logic_bullet>& findBullet(int32_t bullet_id) const;
  void removeBullet(int32_t bullet_id);
  bool isBulletEmpty() const { return live_bullets_.empty(); }
  // The shot's room rate and power (compared as bytes) are the player's and its type is
  // 1, 10, 20 or 30; a refusal is logged.
  bool checkFireParams(const fire_info& fire) const;
  // Settles every bullet in flight at a table with a scene: drills pay out, the others'
  // value goes to the abandoned-bullet pools of the player, the table and the room.
  void settleOnExit();
  // settleOnExit, then clearLockSkills.
  void onLeaveTable();

  // Skill states.
  bool isSkillActive(int32_t skill_id) const { return skill_states_.count(skill_id) != 0; }
  // end - now, at least 0; 0 when not active.
  int getSkillRemainTime(int32_t skill_id, int32_t now) const;
  const skill_state_map& getSkillStates() const { return skill_states_; }
  // At a table with a scene: adds or updates (true, announced) or removes (false,
  // announced as stopped) the state. False and nothing else outside a table or for the
  // removal of a state that is not active.
  bool updateSkillState(const skill_state_info& info);
  // Removes the lock skills 5 and 17.
  void clearLockSkills();

  // Additions. The roll answers a result code and its outputs (which the caller zeroes):
  // the drawn skill row, the rolls left (wings), the item and count paid. Nothing is paid
  // unless the roll succeeds.
  int32_t randTurretAddition(int32_t type, int32_t id, int32_t& addId, int32_t& leftTimes, int32_t& costItem,
                             int32_t& costCount);
  // Confirms a wing's rolled addition; sends packetl2c_turret_addition_confirm_result and
  // raises the turret event. Nothing at all for a turret.
  void confirmTurretAddition(int32_t type, int32_t id);
  // Strips a unit's additions against the refund of its level; sends
  // packetl2c_turret_addition_reset_result and raises the turret event. When the reset
  // takes away the cannon rate of a turret, the player's rate change
  // (logic_player::change_rate) is asked for the largest rate left, or for the open rate
  // when none is left; a rate it refuses is not set.
  void resetTurretAddition(int32_t type, int32_t id);

  TurretMap* get_turret_map();
  WingMap* get_wing_map();
  const TurretMap* get_turret_map() const { return const_cast<TurretMgr*>(this)->get_turret_map(); }
  const WingMap* get_wing_map() const { return const_cast<TurretMgr*>(this)->get_wing_map(); }

 private:
  template <class Map>
  bool grant(Map* map, std::size_t field_index, int32_t id, int64_t seconds, int32_t reason);
  // The first unit in id order that has run out; its removal, after the current id falls
  // back to base_id.
  template <class Map>
  void expire_one(Map* map, std::size_t field_index, int64_t now, bool is_turret);
  // How many spent bullets are kept for the next shots.
  static constexpr std::size_t kSpentBulletsKept = 8;
  // Room made for bullets in flight at the first shot.
  static constexpr std::size_t kBulletsReserved = 16;
  // Where a bullet of the id is or would go in live_bullets_.
  bullet_list::iterator bullet_place(int32_t bullet_id);
  bullet_list::const_iterator bullet_place(int32_t bullet_id) const;
  // Takes a bullet out of flight, keeping it for a later shot; the next bullet in id order.
  bullet_list::iterator retire_bullet(bullet_list::iterator spent);
  void tick_bullets(double elapsed, i_player_table& table);
  void tick_skill_states(i_player_table& table);
  void settle_drill(logic_bullet& bullet, i_player_table& table);
  int32_t roll_turret(int32_t id, int32_t& addId, int32_t& costItem, int32_t& costCount);
  int32_t roll_wing(int32_t id, int32_t& addId, int32_t& leftTimes, int32_t& costItem, int32_t& costCount);
  int32_t reset_turret(int32_t id, int32_t& returnCount);
  int32_t reset_wing(int32_t id, int32_t& returnCount);

  // What the manager asks of its player.
  turret_owner* owner() const;
  // The player's table when it has a scene; null otherwise.
  i_player_table* scene_table() const;
  void pay_gold(int64_t amount, int32_t reason);
  [[nodiscard]] bool take_item(int32_t item_id, int32_t count);
  void give_item(int32_t item_id, int32_t count);
  // packetl2c_change_turret_result to the table when seated, else to the player.
  void send_change_turret_result();
  // Event 17 with the player.
  void raise_turret_event();
  void send_to_player(const boost::shared_ptr<google::protobuf::Message>& message, uint16_t packet_id);
  // The scene's rate change, at a table with a scene.
  void change_rate(int32_t rate);
  // The turret level's open rate limited by the room's rates.
  int32_t room_open_rate() const;
  // The current turret's and wing's units, null when the player holds none of it.
  const TurretUnit* current_turret() const;
  const WingUnit* current_wing() const;

  // A unit looked up once and kept while its map, the map's stamp and the id stay the same.
  template <class Unit>
  struct kept_unit {
    const void* map = nullptr;
    uint64_t stamp = 0;
    uint16_t id = 0;
    const Unit* unit = nullptr;
  };
  template <class Unit, class Map>
  static const Unit* kept_lookup(kept_unit<Unit>& kept, const Map* map, uint16_t id);

  double tick_timer_ = 0.0;
  int turret_rate_ = 0;
  uint16_t cur_turret_id_ = 0;
  uint16_t cur_wing_id_ = 0;
  // Whether the current turret had its row when it was set; without one its skills count
  // nowhere.
  bool cur_turret_known_ = false;
  int lock_fish_id_ = 0;
  bullet_list live_bullets_;
  // Spent bullets no one else holds: createBullet takes one over, renewed, instead of
  // making a bullet and its count block.
  std::vector<boost::shared_ptr<logic_bullet>> spent_bullets_;
  skill_state_map skill_states_;
  mutable kept_unit<TurretUnit> kept_turret_;
  mutable kept_unit<WingUnit> kept_wing_;
};

template <class Unit>
bool unit_map<Unit>::addUnit(int32_t id, int64_t end_time) {
  if (this->has_obj(static_cast<uint32_t>(id))) return false;
  boost::shared_ptr<Unit> unit = boost::static_pointer_cast<Unit>(this->create_game_object(id));
  if (!unit) return false;
  unit->start(end_time);
  if (!this->add_obj(unit)) return false;
  (void)this->push_object(unit);
  return true;
}

template <class Unit>
bool unit_map<Unit>::removeIfExpired(int32_t id, int64_t now) {
  const boost::shared_ptr<Unit> unit = findUnit(id);
  if (!unit) return false;
  const long long end = unit->get_int(Unit::EndTime);
  if (end == 0 || now <= end) return false;
  return this->del_obj(static_cast<uint32_t>(id));
}

}  // namespace fish_space
