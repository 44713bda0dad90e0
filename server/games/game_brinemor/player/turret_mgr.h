// TurretMgr: the per-player system of the player's turrets and wings (type id 53), taken
// from its pool by create_player_systems. It keeps the saved maps "TurretCheck" and
// "WingCheck" of the player document, the current turret and wing, the cannon rate and
// the locked fish. Once the player's id is given (setOwnerKey), a granted unit is written
// at once; until then, and when that write fails, the map's field is marked so that the
// player's next store writes it. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <set>

#include "game_brinemor/player/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {

class skillunit : public row_object, public EnableObjPool<skillunit> {
 public:
  enum : std::size_t { SkillID, SkillAddTimes };
  skillunit();
};
class skill_map : public row_container<skillunit>, public EnableObjPool<skill_map> {
 public:
  skill_map() : row_container<skillunit>("SkillCheck", "SkillID") {}
};

class TurretUnit : public row_object, public EnableObjPool<TurretUnit> {
 public:
  enum : std::size_t { TurretID, AdditionLv, EndTime, SkillCheck };
  TurretUnit();
  // The cannon rates the turret opens.
  std::set<int> rate_limits;
};
class TurretMap : public row_container<TurretUnit>, public EnableObjPool<TurretMap> {
 public:
  TurretMap() : row_container<TurretUnit>("TurretCheck", "TurretID") {}
};

class WingUnit : public row_object, public EnableObjPool<WingUnit> {
 public:
  enum : std::size_t { WingID, AdditionLv, EndTime, RandTimes, RandAddID, SkillCheck };
  WingUnit();
};
class WingMap : public row_container<WingUnit>, public EnableObjPool<WingMap> {
 public:
  WingMap() : row_container<WingUnit>("WingCheck", "WingID") {}
};

class TurretMgr : public EnableObjPool<TurretMgr>, public game_sys_base, public player_document_fields {
  GAME_SYS_TYPE(53)
 public:
  enum : std::size_t { TurretCheck, WingCheck };
  static constexpr double kTickBlock = 5.0;

  // Declares "TurretCheck" and "WingCheck"; rate, current ids and lock cleared.
  void init() override;

  // The player id as owner key of both maps.
  void setOwnerKey(int32_t player_id);
  void refreshOnEnter() {}
  void setCurTurret(int32_t turret_id, int32_t /*room_param*/) { cur_turret_id_ = static_cast<uint16_t>(turret_id); }
  void setCurWing(int32_t wing_id) { cur_wing_id_ = static_cast<uint16_t>(wing_id); }
  uint16_t getCurTurretId() const { return cur_turret_id_; }
  uint16_t getCurWingId() const { return cur_wing_id_; }
  // Grants a turret or wing: seconds 0 is permanent, else it ends that many seconds from
  // now. A unit already held is kept as it is. False when the unit could not be made
  // (the player's document has no map for it).
  bool addTurret(int32_t turret_id, int64_t seconds, int32_t reason);
  bool addWing(int32_t wing_id, int64_t seconds, int32_t reason);
  boost::shared_ptr<TurretUnit> findTurret(int32_t turret_id) const;
  boost::shared_ptr<WingUnit> findWing(int32_t wing_id) const;
  int getTurretAdditionLv(int32_t turret_id) const;
  int getWingAdditionLv(int32_t wing_id) const;
  // The current turret unit's rates; null when the current turret has no unit.
  const std::set<int>* getCurRateLimits() const;
  int getTurretRate() const { return turret_rate_; }
  void setTurretRate(int rate) { turret_rate_ = rate; }
  int getLockFishId() const { return lock_fish_id_; }
  void setLockFishId(int fish_id) { lock_fish_id_ = fish_id; }
  // True when no bullet of the player is in flight; this manager keeps none.
  bool isBulletEmpty() const { return true; }

  TurretMap* get_turret_map();
  WingMap* get_wing_map();

 private:
  template <class Unit, class Map>
  bool grant(Map* map, std::size_t field_index, int32_t id, int64_t seconds);

  double tick_timer_ = 0.0;
  int turret_rate_ = 0;
  uint16_t cur_turret_id_ = 0;
  uint16_t cur_wing_id_ = 0;
  int lock_fish_id_ = 0;
};

}  // namespace fish_space
