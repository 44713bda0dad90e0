/*
 * Declares a player's turrets and wings as two saved maps of units and answers questions about
 * them by id. Both kinds share one grant path, which stamps the end time and then stores the unit.
 * The row tables fix the layout that the header's enums index, so init has to run before a map can
 * be reached. The current turret id kept in memory leads back into the turret map for its rates.
 */
#include "game_brinemor/player/turret_mgr.h"

#include "sshare/frame/tool_helper.h"

namespace fish_space {

namespace {

const saved_row kSkillRows[] = {
    {"SkillID", e_field_int8, nullptr},
    {"SkillAddTimes", e_field_int8, nullptr},
};
// Rows stand in the order of the TurretUnit enum, because fields are reached by index: EndTime is
// 2 here and in kWingUnitRows, which lets grant use Unit::EndTime for both. Insert a row only
// together with its enumerator.
const saved_row kTurretUnitRows[] = {
    {"TurretID", e_field_int32, nullptr},
    {"AdditionLv", e_field_int16, nullptr},
    {"EndTime", e_field_time, nullptr},
    {"SkillCheck", e_field_map, make_pooled_map<skill_map>},
};
const saved_row kWingUnitRows[] = {
    {"WingID", e_field_int32, nullptr},
    {"AdditionLv", e_field_int16, nullptr},
    {"EndTime", e_field_time, nullptr},
    {"RandTimes", e_field_int8, nullptr},
    {"RandAddID", e_field_int8, nullptr},
    {"SkillCheck", e_field_map, make_pooled_map<skill_map>},
};
const saved_row kTurretMgrRows[] = {
    {"TurretCheck", e_field_map, make_pooled_map<TurretMap>},
    {"WingCheck", e_field_map, make_pooled_map<WingMap>},
};

}  // namespace

skillunit::skillunit() : row_object(kSkillRows, std::size(kSkillRows)) {}
TurretUnit::TurretUnit() : row_object(kTurretUnitRows, std::size(kTurretUnitRows)) {}
WingUnit::WingUnit() : row_object(kWingUnitRows, std::size(kWingUnitRows)) {}

void TurretMgr::init() {
  turret_rate_ = 0;
  cur_turret_id_ = 0;
  cur_wing_id_ = 0;
  lock_fish_id_ = 0;
  tick_timer_ = kTickBlock;
  declare_on_player(*this, kTurretMgrRows, std::size(kTurretMgrRows));
}

// Null until init has declared the rows. The cast relies on the TurretCheck row building a
// TurretMap, so change both together.
TurretMap* TurretMgr::get_turret_map() {
  return field_count() ? static_cast<TurretMap*>(field_container(field(TurretCheck))) : nullptr;
}

WingMap* TurretMgr::get_wing_map() {
  return field_count() ? static_cast<WingMap*>(field_container(field(WingCheck))) : nullptr;
}

void TurretMgr::setOwnerKey(int32_t player_id) {
  if (TurretMap* turrets = get_turret_map()) turrets->set_key_value(player_id);
  if (WingMap* wings = get_wing_map()) wings->set_key_value(player_id);
}

// A repeated grant returns true without extending the time. With 3600 seconds at time 1000000,
// EndTime becomes 1003600; zero or a negative value leaves EndTime unset.
template <class Unit, class Map>
bool TurretMgr::grant(Map* map, std::size_t field_index, int32_t id, int64_t seconds) {
  if (!map) return false;
  if (map->find(static_cast<uint32_t>(id))) return true;
  auto unit = boost::static_pointer_cast<Unit>(map->create_game_object(id));
  if (!unit) return false;
  if (seconds > 0) unit->set_int(Unit::EndTime, ToolHelper::get_instance()->getTime() + seconds);
  (void)map->add_obj(unit);
  // The unit is already in the map, so a failed push still counts as granted and is left to the
  // next store.
  if (!map->push_object(unit)) field(field_index).set_changed(true);
  return true;
}

bool TurretMgr::addTurret(int32_t turret_id, int64_t seconds, int32_t /*reason*/) {
  return grant<TurretUnit>(get_turret_map(), TurretCheck, turret_id, seconds);
}

bool TurretMgr::addWing(int32_t wing_id, int64_t seconds, int32_t /*reason*/) {
  return grant<WingUnit>(get_wing_map(), WingCheck, wing_id, seconds);
}

boost::shared_ptr<TurretUnit> TurretMgr::findTurret(int32_t turret_id) const {
  TurretMap* map = const_cast<TurretMgr*>(this)->get_turret_map();
  return map ? map->find(static_cast<uint32_t>(turret_id)) : boost::shared_ptr<TurretUnit>();
}

boost::shared_ptr<WingUnit> TurretMgr::findWing(int32_t wing_id) const {
  WingMap* map = const_cast<TurretMgr*>(this)->get_wing_map();
  return map ? map->find(static_cast<uint32_t>(wing_id)) : boost::shared_ptr<WingUnit>();
}

int TurretMgr::getTurretAdditionLv(int32_t turret_id) const {
  auto unit = findTurret(turret_id);
  return unit ? static_cast<int>(unit->get_int(TurretUnit::AdditionLv)) : 0;
}

int TurretMgr::getWingAdditionLv(int32_t wing_id) const {
  auto unit = findWing(wing_id);
  return unit ? static_cast<int>(unit->get_int(WingUnit::AdditionLv)) : 0;
}

// The pointer reaches into the unit, whose local reference ends here: use it only while the map
// still holds that unit.
const std::set<int>* TurretMgr::getCurRateLimits() const {
  auto unit = findTurret(cur_turret_id_);
  return unit ? &unit->rate_limits : nullptr;
}

}  // namespace fish_space
