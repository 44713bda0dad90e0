/*
 * Keeps one player's turrets, wings, live bullets and timed skill states, and answers what bonuses
 * and fire rates they give. Saved unit fields hold ids, end times and addition counts, while the
 * bonus maps beside them are derived from the configuration tables and must be rebuilt or adjusted
 * whenever those fields change. init comes first, since it declares the two saved maps;
 * refreshOnEnter then selects the current turret and wing and rebuilds the bonuses. The heartbeat
 * expires units, bullets and skill states, and onLeaveTable settles remaining bullets while the
 * table is still reachable through the owner.
 */
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/turret/turret_mgr.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/turret/turret_owner.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretskillcfg.h"
#include "game_brinemor/tables/fish_turretskillwing.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_baseinfocfg.h"

namespace fish_space {

namespace {

// Fields are read and written by index through constants such as skillunit::SkillAddTimes, so the
// order of these rows has to agree with those constants.
const saved_row kSkillRows[] = {
    {"SkillID", e_field_int8, nullptr},
    {"SkillAddTimes", e_field_int8, nullptr},
};
// The factory in the SkillCheck row decides the map's real type; TurretUnit::skills() casts to
// skill_map without a check and relies on it.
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
// TurretCheck and WingCheck index these rows, and the getters cast each container to the type its
// factory names here, so a row's factory and its getter must change together.
const saved_row kTurretMgrRows[] = {
    {"TurretCheck", e_field_map, make_pooled_map<TurretMap>},
    {"WingCheck", e_field_map, make_pooled_map<WingMap>},
};

// The skill whose running totals are the rates a turret opens.
constexpr int kRateSkill = 4;
// Skills of a locked fish.
constexpr int32_t kLockSkills[] = {5, 17};
// The turret expire_one puts in place when the one in use runs out; a wing falls back to kNoWing
// instead.
constexpr int32_t kBaseTurret = 1;
constexpr int32_t kNoWing = 0;
constexpr int32_t kReasonDrill = 107;
constexpr int32_t kReasonAddition = 171;
// The drill's settlement draws its factor from these bounds, in percent of the score.
constexpr int kDrillFactorMin = 45;
constexpr int kDrillFactorMax = 50;
// checkFireParams accepts these bullet types and refuses every other.
constexpr int32_t kFireTypes[] = {logic_bullet::kOrdinary, logic_bullet::kWarhead, logic_bullet::kExecute,
                                  logic_bullet::kDrill};

// Result codes of the addition replies.
constexpr int32_t kResultUnknown = 0;
constexpr int32_t kResultSuccess = 1;
constexpr int32_t kResultFail = 2;
// Given by roll_wing when a pending roll has already used up the row's mResetValue rolls.
constexpr int32_t kResultRunOut = 19;
constexpr int32_t kResultLevelMax = 35;
// Besides a short item count, this is the reply for a unit the player does not hold, and for a
// roll on a timed unit.
constexpr int32_t kResultItemShort = 86;

int64_t now() { return ToolHelper::get_instance()->getTime(); }

// A key without a row counts as 0, and pay_gold adds nothing for an amount of 0.
int base_gold(const char* key) {
  const M_BaseInfoCFGData* row = M_BaseInfoCFG::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// Adds value to the bonus of skill_id; the new total of the rate skill goes into rates.
void add_bonus(skill_bonus_map& bonuses, std::set<int>* rates, int skill_id, int value) {
  // A skill not yet in the map starts from 0. Because each intermediate total is inserted, the
  // order of calls decides the rates: adding 100 and then 400 to the rate skill leaves both 100
  // and 500 in the set.
  const int total = bonuses[skill_id] += value;
  if (rates && skill_id == kRateSkill) rates->insert(total);
}

// Uses find and not operator[], so asking for a skill the unit lacks adds no empty entry.
int bonus_of(const skill_bonus_map& bonuses, int skill_id) {
  const auto it = bonuses.find(skill_id);
  return it == bonuses.end() ? 0 : it->second;
}

// Each "SkillCheck" entry in id order with its count: visit(row id, times).
template <class Visit>
void for_each_added(const skill_map& skills, Visit visit) {
  // Counts of zero are passed over, so visitors see just the skills that were really added.
  for (const auto& [id, element] : skills.get_elements()) {
    const auto& entry = static_cast<const skillunit&>(*element);
    const int times = static_cast<int>(entry.get_int(skillunit::SkillAddTimes));
    if (times != 0) visit(static_cast<int32_t>(entry.get_int(skillunit::SkillID)), times);
  }
}

// A turret row's own skills (its EffectType list) into base and rates.
void add_turret_effects(const Fish_TurretSetCFGData& row, skill_bonus_map& base, std::set<int>& rates) {
  // Ids without a skill row are skipped. The first number of mValue is the one used, scaled by
  // mValueShu: mValue {3, 9} with mValueShu 100 adds 300. An empty mValue adds 0 but still creates
  // the skill's entry in base, which applyAddition tests for.
  for (int id : row.mEffectType) {
    const Fish_TurretSkillCFGData* skill = Fish_TurretSkillCFG::instance()->getData(id);
    if (!skill) continue;
    const int value = skill->mValue.empty() ? 0 : skill->mValue.front();
    add_bonus(base, &rates, skill->mSkillId, value * skill->mValueShu);
  }
}

// The wing counterpart of add_turret_effects. It passes null for the rates, so a wing's skills
// never open a fire rate, and here mValue is a single number.
void add_wing_effects(const Fish_TurretWingCFGData& row, skill_bonus_map& base) {
  for (int id : row.mEffectType) {
    const Fish_TurretSkillWingData* skill = Fish_TurretSkillWing::instance()->getData(id);
    if (skill) add_bonus(base, nullptr, skill->mSkillId, skill->mValue * skill->mValueShu);
  }
}

// Converts to the base message pointer while sharing ownership, so the packet lives as long as
// either pointer holds it.
template <class Message>
boost::shared_ptr<google::protobuf::Message> as_message(const boost::shared_ptr<Message>& msg) {
  return msg;
}

}  // namespace

skillunit::skillunit() : row_object(kSkillRows, std::size(kSkillRows)) {}

// Raises the count of an entry that exists, or makes one for a row added for the first time. The
// bonus maps are not touched; callers adjust added_skills themselves.
void skill_map::addSkill(int32_t skill_row, int32_t times) {
  if (const boost::shared_ptr<skillunit> entry = findUnit(skill_row)) {
    entry->set_int(skillunit::SkillAddTimes, entry->get_int(skillunit::SkillAddTimes) + times);
    return;
  }
  boost::shared_ptr<skillunit> entry = boost::static_pointer_cast<skillunit>(create_game_object(skill_row));
  if (!entry) return;
  // Set before add_obj, so the map never holds the new entry without its count.
  entry->set_int(skillunit::SkillAddTimes, times);
  if (add_obj(entry)) (void)push_object(entry);
}

int32_t skill_map::addTimes(int32_t skill_row) const {
  const boost::shared_ptr<skillunit> entry = findUnit(skill_row);
  return entry ? static_cast<int32_t>(entry->get_int(skillunit::SkillAddTimes)) : 0;
}

namespace {

// The wing as the client sees it: its fields and one entry per "SkillCheck" row.
void fill_wing_data(const WingUnit& unit, fish_protocols::wing_unit& data) {
  data.set_wingid(static_cast<int32_t>(unit.get_int(WingUnit::WingID)));
  data.set_endtime(static_cast<int32_t>(unit.get_int(WingUnit::EndTime)));
  data.set_randtimes(static_cast<int32_t>(unit.get_int(WingUnit::RandTimes)));
  data.set_randid(static_cast<int32_t>(unit.get_int(WingUnit::RandAddID)));
  data.set_additionlv(static_cast<int32_t>(unit.get_int(WingUnit::AdditionLv)));
  for (const auto& [id, element] : unit.skills().get_elements()) {
    const auto& entry = static_cast<const skillunit&>(*element);
    fish_protocols::skill_unit* skill = data.add_addtionlist();
    skill->set_skillid(static_cast<int32_t>(entry.get_int(skillunit::SkillID)));
    skill->set_addtimes(static_cast<int32_t>(entry.get_int(skillunit::SkillAddTimes)));
  }
}

}  // namespace

// Turret units.

TurretUnit::TurretUnit() : row_object(kTurretUnitRows, std::size(kTurretUnitRows)) {}

skill_map& TurretUnit::skills() const { return *static_cast<skill_map*>(get_map(SkillCheck)); }

// Changes the end time and rebuilds the bonuses from the saved fields; unlike WingUnit::start it
// keeps the additions already made.
void TurretUnit::start(int64_t end_time) {
  set_int(EndTime, end_time);
  refreshSkills();
}

// Rebuilds the derived maps from TurretID, AdditionLv and the saved skill counts. A turret with no
// configuration row ends with all three maps empty.
void TurretUnit::refreshSkills() {
  base_skills.clear();
  added_skills.clear();
  battery_skills.clear();
  const Fish_TurretSetCFGData* row = Fish_TurretSetCFG::instance()->getData(static_cast<int>(get_int(TurretID)));
  if (!row) return;
  // Multiplies each saved count by the skill's step, which gives the same sum applyAddition
  // reaches one step at a time: a count of 3 with mAddValue 2 and mValueShu 100 gives 600, as
  // three additions of 200 do.
  for_each_added(skills(), [this](int32_t id, int times) {
    if (const Fish_TurretSkillCFGData* skill = Fish_TurretSkillCFG::instance()->getData(id)) {
      added_skills[skill->mSkillId] += times * skill->mAddValue * skill->mValueShu;
    }
  });
  add_turret_effects(*row, base_skills, rate_limits);
  const long long level = get_int(AdditionLv);
  // The two lists are read in pairs, so the shorter one bounds the loop and a row with uneven
  // lists is not read past its end.
  const std::size_t batteries = std::min(row->mBatteryLv.size(), row->mMultipleUpper.size());
  for (std::size_t i = 0; i < batteries; ++i) {
    const Fish_TurretSkillCFGData* skill = Fish_TurretSkillCFG::instance()->getData(row->mMultipleUpper[i]);
    if (!skill) continue;
    // Levels already reached take effect now, while every level is recorded in battery_skills for
    // applyAddition to find later. With mBatteryLv {5, 10} and level 7, the first skill is added
    // here and both levels are recorded.
    if (level >= row->mBatteryLv[i]) add_bonus(base_skills, &rate_limits, skill->mSkillId, skill->mAddValue * skill->mValueShu);
    battery_skills[row->mBatteryLv[i]] = row->mMultipleUpper[i];
  }
}

// Adds one step of the given skill without a full rebuild: the saved count, the level and the
// derived bonus move together, so a later refreshSkills arrives at the same added_skills.
void TurretUnit::applyAddition(int32_t skill_row) {
  skills().addSkill(skill_row, 1);
  set_int(AdditionLv, get_int(AdditionLv) + 1);
  if (const Fish_TurretSkillCFGData* skill = Fish_TurretSkillCFG::instance()->getData(skill_row)) {
    added_skills[skill->mSkillId] += skill->mAddValue * skill->mValueShu;
  }
  // Looked up after the level was raised, by exact level, so a battery skill is considered once,
  // on the addition that reaches it. With a key of 5, going from 4 to 5 finds it and going from 5
  // to 6 does not.
  const auto battery = battery_skills.find(static_cast<int>(get_int(AdditionLv)));
  if (battery != battery_skills.end()) {
    const Fish_TurretSkillCFGData* skill = Fish_TurretSkillCFG::instance()->getData(battery->second);
    if (skill && base_skills.count(skill->mSkillId)) {
      add_bonus(base_skills, &rate_limits, skill->mSkillId, skill->mAddValue * skill->mValueShu);
    }
  }
  // The count lives inside the nested map, so the field that holds the map is marked changed by
  // hand.
  field(SkillCheck).set_changed(true);
}

// Drops the additions and goes back to the row's own effects. Since rate_limits is emptied and
// refilled too, a caller that needs to know which rates were open must look before calling.
// battery_skills stays as it is, so later additions still find their levels.
void TurretUnit::resetAddition() {
  set_int(AdditionLv, 0);
  skills().clear();
  added_skills.clear();
  base_skills.clear();
  rate_limits.clear();
  if (const Fish_TurretSetCFGData* row = Fish_TurretSetCFG::instance()->getData(static_cast<int>(get_int(TurretID)))) {
    add_turret_effects(*row, base_skills, rate_limits);
  }
  field(SkillCheck).set_changed(true);
}

// Wing units.

WingUnit::WingUnit() : row_object(kWingUnitRows, std::size(kWingUnitRows)) {}

skill_map& WingUnit::skills() const { return *static_cast<skill_map*>(get_map(SkillCheck)); }

// A started wing begins with no additions: resetAddition empties the counts and rebuilds
// base_skills from the row.
void WingUnit::start(int64_t end_time) {
  set_int(EndTime, end_time);
  set_int(AdditionLv, 0);
  resetAddition();
}

// Unlike the turret version, it returns before clearing anything when the wing has no row, so the
// bonuses held so far stay. Wings have no battery levels, so the row's effects and the saved
// counts are all that goes in.
void WingUnit::refreshSkills() {
  const Fish_TurretWingCFGData* row = Fish_TurretWingCFG::instance()->getData(static_cast<int>(get_int(WingID)));
  if (!row) return;
  base_skills.clear();
  added_skills.clear();
  add_wing_effects(*row, base_skills);
  for_each_added(skills(), [this](int32_t id, int times) {
    if (const Fish_TurretSkillWingData* skill = Fish_TurretSkillWing::instance()->getData(id)) {
      added_skills[skill->mSkillId] += times * skill->mAddValue * skill->mValueShu;
    }
  });
}

// Called from confirmTurretAddition with the rolled skill. Rolling alone leaves the level and the
// bonuses untouched.
void WingUnit::applyAddition(int32_t skill_row) {
  skills().addSkill(skill_row, 1);
  field(SkillCheck).set_changed(true);
  set_int(AdditionLv, get_int(AdditionLv) + 1);
  if (const Fish_TurretSkillWingData* skill = Fish_TurretSkillWing::instance()->getData(skill_row)) {
    added_skills[skill->mSkillId] += skill->mAddValue * skill->mValueShu;
  }
}

void WingUnit::resetAddition() {
  set_int(AdditionLv, 0);
  skills().clear();
  field(SkillCheck).set_changed(true);
  added_skills.clear();
  base_skills.clear();
  if (const Fish_TurretWingCFGData* row = Fish_TurretWingCFG::instance()->getData(static_cast<int>(get_int(WingID)))) {
    add_wing_effects(*row, base_skills);
  }
}

// The manager.

void TurretMgr::init() {
  turret_rate_ = 0;
  cur_turret_id_ = 0;
  cur_wing_id_ = 0;
  cur_turret_known_ = false;
  lock_fish_id_ = 0;
  // Starts the timer at the full interval, so the first heartbeat with any elapsed time already
  // runs the expiry check and does not wait out a whole block.
  tick_timer_ = kTickBlock;
  declare_on_player(*this, kTurretMgrRows, std::size(kTurretMgrRows));
}

// Null until init has declared the saved fields, which is why users of the map test it first.
TurretMap* TurretMgr::get_turret_map() {
  return field_count() ? static_cast<TurretMap*>(field_container(field(TurretCheck))) : nullptr;
}

WingMap* TurretMgr::get_wing_map() {
  return field_count() ? static_cast<WingMap*>(field_container(field(WingCheck))) : nullptr;
}

turret_owner* TurretMgr::owner() const { return turret_owner_of(get_player<game_sys_mgr>()); }

// The table is returned only when it has a scene. A non-null result also proves that owner() is
// non-null, and updateSkillState relies on that.
i_player_table* TurretMgr::scene_table() const {
  turret_owner* player = owner();
  i_player_table* table = player ? player->get_table() : nullptr;
  return table && table->has_scene() ? table : nullptr;
}

void TurretMgr::setOwnerKey(int32_t player_id) {
  if (WingMap* wings = get_wing_map()) wings->set_key_value(player_id);
  if (TurretMap* turrets = get_turret_map()) turrets->set_key_value(player_id);
}

// Selects the turret and wing the player has on, then rebuilds the bonuses of every held unit,
// since those maps are derived and have to be filled from the saved counts.
void TurretMgr::refreshOnEnter() {
  if (turret_owner* player = owner()) {
    setCurTurret(player->TurretID().get(), 1);
    setCurWing(player->WingID().get());
  }
  if (TurretMap* turrets = get_turret_map()) {
    for (const auto& [id, unit] : turrets->get_elements()) static_cast<TurretUnit&>(*unit).refreshSkills();
  }
  if (WingMap* wings = get_wing_map()) {
    for (const auto& [id, unit] : wings->get_elements()) static_cast<WingUnit&>(*unit).refreshSkills();
  }
}

void TurretMgr::setCurTurret(int32_t turret_id, int32_t /*room_param*/) {
  // An unknown id leaves cur_turret_id_ at its former value, so the flag and not the id tells
  // getSkillAddition whether the turret counts.
  cur_turret_known_ = Fish_TurretSetCFG::instance()->getData(turret_id) != nullptr;
  if (cur_turret_known_) {
    cur_turret_id_ = static_cast<uint16_t>(turret_id);
  } else {
    get_logger()->errorFmt("炮台数据获取NULL! ID:%d", turret_id);
  }
}

void TurretMgr::setCurWing(int32_t wing_id) {
  if (Fish_TurretWingCFG::instance()->getData(wing_id)) {
    cur_wing_id_ = static_cast<uint16_t>(wing_id);
    return;
  }
  // An unknown wing falls back to no wing. Id 0 is the ordinary way to take a wing off, so it is
  // not logged.
  cur_wing_id_ = kNoWing;
  if (wing_id != kNoWing) get_logger()->errorFmt("翅膀数据获取NULL! ID:%d", wing_id);
}

// Giving.

template <class Map>
bool TurretMgr::grant(Map* map, std::size_t field_index, int32_t id, int64_t seconds, int32_t reason) {
  // Shared by turrets and wings; seconds of 0 means a permanent grant, and an EndTime of 0 marks a
  // permanent unit. Expired units are removed first, so one that has run out is granted afresh and
  // not extended from its old end.
  if (!map) return false;
  using Unit = typename Map::unit_type;
  const int64_t at = now();
  (void)map->removeIfExpired(id, at);
  if (const boost::shared_ptr<Unit> unit = map->findUnit(id)) {
    const long long end = unit->get_int(Unit::EndTime);
    // A permanent unit cannot gain time, so the player gets gold instead, the amount depending on
    // whether the duplicate was timed or permanent. The keys and the rule are the same for wings.
    if (end == 0) {
      pay_gold(base_gold(seconds != 0 ? "TurretLimit" : "TurretPermanent"), reason);
    } else {
      // Time is added to the current end and not to the present: an end of 10000 with 3600 more
      // seconds becomes 13600. A permanent grant turns the timed unit permanent by writing 0.
      unit->set_int(Unit::EndTime, seconds != 0 ? end + seconds : 0);
    }
  } else {
    (void)map->addUnit(id, seconds != 0 ? at + seconds : 0);
  }
  field(field_index).set_changed(true);
  return true;
}

// Refuses an id without a configuration row before anything is granted or paid.
bool TurretMgr::addTurret(int32_t turret_id, int64_t seconds, int32_t reason) {
  if (!Fish_TurretSetCFG::instance()->getData(turret_id)) return false;
  return grant(get_turret_map(), TurretCheck, turret_id, seconds, reason);
}

bool TurretMgr::addWing(int32_t wing_id, int64_t seconds, int32_t reason) {
  if (!Fish_TurretWingCFG::instance()->getData(wing_id)) return false;
  return grant(get_wing_map(), WingCheck, wing_id, seconds, reason);
}

// Removes the unit first if its time is up, so callers never receive an expired one; this makes
// the lookup a change to the map and not a plain read.
boost::shared_ptr<TurretUnit> TurretMgr::findTurret(int32_t turret_id) {
  TurretMap* map = get_turret_map();
  if (!map) return boost::shared_ptr<TurretUnit>();
  (void)map->removeIfExpired(turret_id, now());
  return map->findUnit(turret_id);
}

boost::shared_ptr<WingUnit> TurretMgr::findWing(int32_t wing_id) {
  WingMap* map = get_wing_map();
  if (!map) return boost::shared_ptr<WingUnit>();
  (void)map->removeIfExpired(wing_id, now());
  return map->findUnit(wing_id);
}

// Does not expire anything, being const: a unit whose time is up still reports its level until
// findTurret or the heartbeat removes it. A unit not held gives 0.
int TurretMgr::getTurretAdditionLv(int32_t turret_id) const {
  const TurretMap* map = get_turret_map();
  const auto unit = map ? map->findUnit(turret_id) : boost::shared_ptr<TurretUnit>();
  return unit ? static_cast<int>(unit->get_int(TurretUnit::AdditionLv)) : 0;
}

int TurretMgr::getWingAdditionLv(int32_t wing_id) const {
  const WingMap* map = get_wing_map();
  const auto unit = map ? map->findUnit(wing_id) : boost::shared_ptr<WingUnit>();
  return unit ? static_cast<int>(unit->get_int(WingUnit::AdditionLv)) : 0;
}

// Sums the base and added bonus of the current turret and wing for one skill. The turret's share
// counts only at or above the row's mVipClear level, while the wing's has no such condition: 300
// from the turret and 50 from the wing give 350, or 50 when the VIP level is too low.
int TurretMgr::getSkillAddition(int skill_id) const {
  // Each part's bonus is read first: the row and the VIP level are asked only of a part
  // that gives one (most skills are on neither).
  int sum = 0;
  if (cur_turret_known_) {
    const TurretUnit* unit = current_turret();
    const int bonus = unit ? bonus_of(unit->base_skills, skill_id) + bonus_of(unit->added_skills, skill_id) : 0;
    if (bonus != 0) {
      const turret_owner* player = owner();
      const Fish_TurretSetCFGData* turret_row = Fish_TurretSetCFG::instance()->getData(cur_turret_id_);
      if (turret_row && player && player->get_vip_level() >= turret_row->mVipClear) sum += bonus;
    }
  }
  if (cur_wing_id_ != kNoWing) {
    const WingUnit* unit = current_wing();
    const int bonus = unit ? bonus_of(unit->base_skills, skill_id) + bonus_of(unit->added_skills, skill_id) : 0;
    if (bonus != 0 && Fish_TurretWingCFG::instance()->getData(cur_wing_id_)) sum += bonus;
  }
  return sum;
}

// Points into the current unit, so the set must not be kept past a change to the turret map. Null
// when the player does not hold that turret.
const std::set<int>* TurretMgr::getCurRateLimits() const {
  const TurretUnit* unit = current_turret();
  return unit ? &unit->rate_limits : nullptr;
}

template <class Unit, class Map>
const Unit* TurretMgr::kept_lookup(kept_unit<Unit>& kept, const Map* map, uint16_t id) {
  if (!map) return nullptr;
  // The raw pointer is reused while the map, its stamp and the id are all the same. This depends
  // on the stamp changing whenever an entry is added or removed; otherwise a deleted unit could be
  // returned. A failed lookup is kept as null in the same way.
  if (kept.map != map || kept.stamp != map->stamp() || kept.id != id) {
    kept = {map, map->stamp(), id, map->peek(id)};
  }
  return kept.unit;
}

const TurretUnit* TurretMgr::current_turret() const {
  return kept_lookup(kept_turret_, get_turret_map(), cur_turret_id_);
}

const WingUnit* TurretMgr::current_wing() const { return kept_lookup(kept_wing_, get_wing_map(), cur_wing_id_); }

// The heartbeat.

template <class Map>
void TurretMgr::expire_one(Map* map, std::size_t field_index, int64_t at, bool is_turret) {
  // Removes at most one unit per call; others that have run out wait for the next interval. A unit
  // is still valid at the very second of its end time, because the test is at > end.
  if (!map) return;
  using Unit = typename Map::unit_type;
  int32_t expired = 0;
  bool found = false;
  for (const auto& [id, element] : map->get_elements()) {
    const long long end = static_cast<const Unit&>(*element).get_int(Unit::EndTime);
    if (end != 0 && at > end) {
      expired = static_cast<int32_t>(id);
      found = true;
      // The search stops here and the deletion waits until after the loop, since deleting inside
      // it would disturb the map being walked.
      break;
    }
  }
  if (!found) return;
  turret_owner* player = owner();
  if (player) {
    auto& current = is_turret ? player->TurretID() : player->WingID();
    // The player is moved off the expired unit before it is deleted, so the selection does not
    // point at a unit that is gone. The rate is lowered only when the player's open rate is now
    // below the one in use, and only at a table with a scene.
    if (current.get() == expired) {
      current.set(static_cast<short>(is_turret ? kBaseTurret : kNoWing));
      player->sync_turret_to_mgr();
      send_change_turret_result();
      const int32_t open = player->get_open_rate();
      if (scene_table() && open < turret_rate_) change_rate(open);
    }
  }
  (void)map->del_obj(static_cast<uint32_t>(expired));
  field(field_index).set_changed(true);
}

void TurretMgr::heartbeat(double elapsed) {
  // Expiry runs once per kTickBlock and needs no table, whereas bullets and skill states are
  // handled on every call but only at a table with a scene.
  tick_timer_ += elapsed;
  if (tick_timer_ > kTickBlock) {
    tick_timer_ = 0.0;
    const int64_t at = now();
    expire_one(get_turret_map(), TurretCheck, at, true);
    expire_one(get_wing_map(), WingCheck, at, false);
  }
  i_player_table* table = scene_table();
  if (!table) return;
  tick_bullets(elapsed, *table);
  tick_skill_states(*table);
}

void TurretMgr::tick_bullets(double elapsed, i_player_table& table) {
  turret_owner* player = owner();
  for (auto it = live_bullets_.begin(); it != live_bullets_.end();) {
    logic_bullet& bullet = *it->second;
    bullet.update_life(elapsed);
    if (!bullet.is_life_over()) {
      ++it;
      continue;
    }
    // A type 30 bullet ends in two steps. The first time its life is over it is marked exploded,
    // announced to the table and kept; when a later tick again finds its life over, it is settled
    // and retired. Other types are retired at once.
    if (bullet.is_type_30() && !bullet.is_exploded()) {
      bullet.set_exploded();
      auto notice = boost::make_shared<fish_protocols::packetl2c_notify_bullet_explode>();
      notice->set_playerid(player ? static_cast<int32_t>(player->get_player_id()) : 0);
      notice->set_bulletid(bullet.get_bullet_id());
      table.broadcast(static_cast<uint16_t>(notice->packet_id()), as_message(notice));
      ++it;
      continue;
    }
    // Settled before retiring, because retire_bullet may destroy the bullet or hand it to the
    // spent list.
    if (bullet.is_type_30()) settle_drill(bullet, table);
    it = retire_bullet(it);
    if (player) player->on_bullet_used();
  }
}

void TurretMgr::settle_drill(logic_bullet& bullet, i_player_table& table) {
  turret_owner* player = owner();
  // The payout is score * 0.01 * rate * factor with the fraction cut off: a score of 10 at rate
  // 100 with factor 50 wins 500, and with factor 45 wins 450. The same amount is booked on the
  // table, paid to the player and broadcast.
  const int factor = enable_random<mt19937>::get_instance()->rand(kDrillFactorMin, kDrillFactorMax);
  const int32_t won =
      static_cast<int32_t>(static_cast<double>(bullet.get_drill_score()) * 0.01 * bullet.get_rate() * factor);
  bullet.set_won_gold(won);
  get_logger()->infoFmt("玩家离线结算钻头 基本公式值 %d", won);
  table.add_drill_outlay(player ? player->get_drop_scratch().fish_id : 0, won);
  if (player) (void)player->change_gold_now(won, kReasonDrill, true);
  auto explode = boost::make_shared<fish_protocols::packetl2c_bc_bullet_explode>();
  explode->set_playerid(player ? static_cast<int32_t>(player->get_player_id()) : 0);
  explode->set_score(won);
  explode->set_bulletid(bullet.get_bullet_id());
  table.broadcast(static_cast<uint16_t>(explode->packet_id()), as_message(explode));
}

void TurretMgr::tick_skill_states(i_player_table& table) {
  if (skill_states_.empty()) return;
  const int64_t at = now();
  turret_owner* player = owner();
  for (auto it = skill_states_.begin(); it != skill_states_.end();) {
    // End times below 1 never run out here; such a state stays until updateSkillState removes it.
    if (it->second >= 1 && at >= it->second) {
      table.item_use_notice(player ? player->get_player_id() : 0, it->first, 0, true);
      it = skill_states_.erase(it);
    } else {
      ++it;
    }
  }
}

// Bullets.

namespace {
const boost::shared_ptr<logic_bullet> kNoBullet;
}  // namespace

// Binary search for the bullet's place, which is the insertion point when the id is absent, so
// callers must still compare the id. It needs live_bullets_ sorted by id, and createBullet keeps
// that order by inserting here.
TurretMgr::bullet_list::iterator TurretMgr::bullet_place(int32_t bullet_id) {
  return std::lower_bound(live_bullets_.begin(), live_bullets_.end(), bullet_id,
                          [](const live_bullet& live, int32_t id) { return live.first < id; });
}

TurretMgr::bullet_list::const_iterator TurretMgr::bullet_place(int32_t bullet_id) const {
  return std::lower_bound(live_bullets_.begin(), live_bullets_.end(), bullet_id,
                          [](const live_bullet& live, int32_t id) { return live.first < id; });
}

const boost::shared_ptr<logic_bullet>& TurretMgr::createBullet(int32_t bullet_id, int32_t bullet_type, int32_t rate) {
  // Reserved before the place is looked up, since growing the storage afterwards would invalidate
  // the iterator.
  if (live_bullets_.capacity() == 0) live_bullets_.reserve(kBulletsReserved);
  const auto place = bullet_place(bullet_id);
  // An id that is already live is refused with the empty pointer; the existing bullet is left as
  // it was.
  if (place != live_bullets_.end() && place->first == bullet_id) return kNoBullet;
  boost::shared_ptr<logic_bullet> bullet;
  if (!spent_bullets_.empty()) {
    // A spent bullet and its count block serve the shot: nothing is made.
    bullet = std::move(spent_bullets_.back());
    spent_bullets_.pop_back();
    bullet->renew();
  } else {
    bullet = logic_bullet::create();
    if (!bullet) return kNoBullet;
  }
  const turret_owner* player = owner();
  bullet->init(bullet_id, player ? player->get_player_id() : 0, rate, bullet_type);
  // The returned reference is to the pointer inside the list, so it holds only until the next
  // bullet is added or removed. A caller that needs the bullet longer must copy the shared
  // pointer.
  return live_bullets_.emplace(place, bullet_id, std::move(bullet))->second;
}

void TurretMgr::removeBullet(int32_t bullet_id) {
  const auto it = bullet_place(bullet_id);
  if (it != live_bullets_.end() && it->first == bullet_id) (void)retire_bullet(it);
}

TurretMgr::bullet_list::iterator TurretMgr::retire_bullet(bullet_list::iterator spent) {
  // Only a bullet no one else holds is kept (a hit in progress holds a share of its own).
  if (spent_bullets_.size() < kSpentBulletsKept && spent->second.use_count() == 1) {
    if (spent_bullets_.capacity() == 0) spent_bullets_.reserve(kSpentBulletsKept);
    spent_bullets_.push_back(std::move(spent->second));
  }
  // Returns the iterator after the erased one, which the loops in tick_bullets and settleOnExit
  // continue from.
  return live_bullets_.erase(spent);
}

const boost::shared_ptr<logic_bullet>& TurretMgr::findBullet(int32_t bullet_id) const {
  const auto it = bullet_place(bullet_id);
  return it != live_bullets_.end() && it->first == bullet_id ? it->second : kNoBullet;
}

// Compares the shot the client reports with the player's own room rate and power, then checks its
// type. Without an owner both expected values are 1.
bool TurretMgr::checkFireParams(const fire_info& fire) const {
  const turret_owner* player = owner();
  const int room_rate = player ? player->get_room_rate() : 1;
  const int power = player ? player->get_bullet_power() : 1;
  if (fire.room_rate != room_rate) {
    get_logger()->infoFmt("子弹发射错误 房间倍率:%d 玩家房间倍率:%d", fire.room_rate, room_rate);
    return false;
  }
  // The player's power is cut to 8 bits to match the width of the comparison: a power of 300 is
  // compared as 44.
  if (fire.bullet_power != static_cast<uint8_t>(power)) {
    get_logger()->infoFmt("子弹发射错误 子弹威力:%d 玩家威力:%d", static_cast<int>(fire.bullet_power),
                          static_cast<int>(static_cast<uint8_t>(power)));
    return false;
  }
  for (int32_t type : kFireTypes) {
    if (fire.bullet_type == type) return true;
  }
  get_logger()->infoFmt("子弹发射错误 子弹类型:%d", fire.bullet_type);
  return false;
}

// Empties the live list: drills are paid out as in the heartbeat, and the value of every other
// bullet goes to the abandoned pool for the room's kind and to the table. Without a scene or a
// player nothing is settled and the bullets stay listed.
void TurretMgr::settleOnExit() {
  i_player_table* table = scene_table();
  turret_owner* player = owner();
  if (!table || !player) return;
  const bool chip_room = player->get_room_type() == kChipRoomType;
  // The loop advances through retire_bullet, so the continue after a settled drill still removes
  // that drill.
  for (auto it = live_bullets_.begin(); it != live_bullets_.end(); it = retire_bullet(it)) {
    logic_bullet& bullet = *it->second;
    if (bullet.is_type_30()) {
      settle_drill(bullet, *table);
      continue;
    }
    const int32_t value = bullet.get_value();
    (chip_room ? player->AbandonedChipBullets() : player->Abandonedbullets()).add(value);
    table->add_abandoned_bullets(value);
    const long long pool = player->Abandonedbullets().get();
    if (!bullet.is_violent()) {
      get_logger()->infoFmt("玩家废弹池增加 %d\t当前%lld", value, pool);
    } else if (!chip_room) {
      get_logger()->infoFmt("玩家退出游戏 废弹池增加%d 当前%lld", value, pool);
    }
  }
}

// Both steps need scene_table(), so this has to run while the player is still seated; afterwards
// they would do nothing.
void TurretMgr::onLeaveTable() {
  settleOnExit();
  clearLockSkills();
}

// Skill states.

int TurretMgr::getSkillRemainTime(int32_t skill_id, int32_t at) const {
  const auto it = skill_states_.find(skill_id);
  if (it == skill_states_.end()) return 0;
  // Never negative: an end of 100 asked at 130 gives 0, the same as a skill with no state.
  return std::max(0, it->second - at);
}

bool TurretMgr::updateSkillState(const skill_state_info& info) {
  i_player_table* table = scene_table();
  if (!table) return false;
  // No null check is needed, as scene_table() has just returned a table found through the same
  // owner.
  const player_id_t player_id = owner()->get_player_id();
  const auto it = skill_states_.find(info.skill_id);
  if (it != skill_states_.end()) {
    if (info.remove) {
      table->item_use_notice(player_id, info.skill_id, 0, true);
      skill_states_.erase(it);
      return false;
    }
    // A repeated skill replaces its end time, it does not add to it. The result is true when a
    // state was set, and false for a removal or when there is no scene.
    it->second = info.end_time;
  } else {
    if (info.remove) return false;
    skill_states_.emplace(info.skill_id, info.end_time);
  }
  table->item_use_notice(player_id, info.skill_id, info.end_time, false);
  return true;
}

void TurretMgr::clearLockSkills() {
  for (int32_t skill : kLockSkills) (void)updateSkillState({skill, -1, true});
}

// Additions.

int32_t TurretMgr::randTurretAddition(int32_t type, int32_t id, int32_t& addId, int32_t& leftTimes,
                                      int32_t& costItem, int32_t& costCount) {
  // A turret roll applies its skill at once, while a wing roll only stores a candidate that
  // confirmTurretAddition has to apply.
  if (type == kKindTurret) return roll_turret(id, addId, costItem, costCount);
  return roll_wing(id, addId, leftTimes, costItem, costCount);
}

int32_t TurretMgr::roll_turret(int32_t id, int32_t& addId, int32_t& costItem, int32_t& costCount) {
  TurretMap* map = get_turret_map();
  const boost::shared_ptr<TurretUnit> unit = map ? map->findUnit(id) : boost::shared_ptr<TurretUnit>();
  // Only permanent units can be improved; a timed one has an end above 0 and is refused here.
  if (!unit || unit->get_int(TurretUnit::EndTime) > 0) return kResultItemShort;
  const Fish_TurretSetCFGData* row = Fish_TurretSetCFG::instance()->getData(id);
  if (!row) return kResultFail;
  if (unit->get_int(TurretUnit::AdditionLv) >= row->mTopLevel) return kResultLevelMax;
  costItem = row->mLvUpItem;
  costCount = row->mLvUpCount;
  if (costItem == 0) return kResultSuccess;
  turret_owner* player = owner();
  if (!player || player->get_item_count(costItem) < costCount) return kResultItemShort;
  // The candidates are checked before the cost is taken, so a refusal costs nothing.
  std::vector<int32_t> candidates;
  candidates.reserve(row->mRandomEffect.size());
  for (int skill_row : row->mRandomEffect) {
    const Fish_TurretSkillCFGData* skill = Fish_TurretSkillCFG::instance()->getData(skill_row);
    if (!skill) return kResultFail;
    // Skills that have reached mTopValue additions drop out of the draw. The rest have equal
    // entries in the list, unless the row itself names a skill more than once.
    if (unit->skills().addTimes(skill_row) < skill->mTopValue) candidates.push_back(skill_row);
  }
  if (candidates.empty()) return kResultFail;
  if (!take_item(costItem, costCount)) return kResultItemShort;
  const int pick = enable_random<mt19937>::get_instance()->rand(0, static_cast<int>(candidates.size()) - 1);
  addId = candidates[static_cast<std::size_t>(pick)];
  unit->applyAddition(addId);
  field(TurretCheck).set_changed(true);
  if (player->TurretID().get() == id) send_change_turret_result();
  return kResultSuccess;
}

// RandTimes tells the stages apart: 0 means no roll is pending, so the level limit applies and the
// level-up item is charged; above 0 it is a reroll, charged with the row's mRandItem. With
// mResetValue 3, the paid rolls leave 2, 1 and 0 times, and a fourth request gets kResultRunOut.
int32_t TurretMgr::roll_wing(int32_t id, int32_t& addId, int32_t& leftTimes, int32_t& costItem, int32_t& costCount) {
  WingMap* map = get_wing_map();
  const boost::shared_ptr<WingUnit> unit = map ? map->findUnit(id) : boost::shared_ptr<WingUnit>();
  if (!unit || unit->get_int(WingUnit::EndTime) > 0) return kResultItemShort;
  const Fish_TurretWingCFGData* row = Fish_TurretWingCFG::instance()->getData(id);
  if (!row) return kResultFail;
  const long long rolls = unit->get_int(WingUnit::RandTimes);
  if (rolls != 0) {
    if (rolls >= row->mResetValue) {
      costItem = costCount = leftTimes = 0;
      return kResultRunOut;
    }
    costItem = row->mRandItem;
    costCount = row->mRandItemCount;
  } else {
    if (unit->get_int(WingUnit::AdditionLv) >= row->mTopLevel) return kResultLevelMax;
    costItem = row->mLvUpItem;
    costCount = row->mLvUpCount;
  }
  if (costItem != 0) {
    turret_owner* player = owner();
    if (!player || player->get_item_count(costItem) < costCount) return kResultItemShort;
    std::vector<int32_t> candidates;
    candidates.reserve(row->mEffectType.size());
    for (int skill_row : row->mEffectType) {
      const Fish_TurretSkillWingData* skill = Fish_TurretSkillWing::instance()->getData(skill_row);
      if (!skill) return kResultUnknown;
      if (unit->skills().addTimes(skill_row) < skill->mTopValue) candidates.push_back(skill_row);
    }
    if (candidates.empty()) return kResultFail;
    if (!take_item(costItem, costCount)) return kResultItemShort;
    const int pick = enable_random<mt19937>::get_instance()->rand(0, static_cast<int>(candidates.size()) - 1);
    addId = candidates[static_cast<std::size_t>(pick)];
    // A reroll overwrites the earlier candidate, so only the last one can be confirmed. Level and
    // bonuses do not change yet.
    unit->set_int(WingUnit::RandAddID, addId);
    unit->set_int(WingUnit::RandTimes, unit->get_int(WingUnit::RandTimes) + 1);
    field(WingCheck).set_changed(true);
  }
  leftTimes = row->mResetValue - static_cast<int32_t>(unit->get_int(WingUnit::RandTimes));
  return kResultSuccess;
}

void TurretMgr::confirmTurretAddition(int32_t type, int32_t id) {
  // Turret additions are applied when rolled, so there is nothing to confirm and no reply is sent.
  if (type == kKindTurret) return;
  auto reply = boost::make_shared<fish_protocols::packetl2c_turret_addition_confirm_result>();
  reply->set_id(id);
  reply->set_type(type);
  WingMap* map = get_wing_map();
  const boost::shared_ptr<WingUnit> unit = map ? map->findUnit(id) : boost::shared_ptr<WingUnit>();
  turret_owner* player = owner();
  if (!unit) {
    reply->set_result(kResultItemShort);
  } else if (unit->get_int(WingUnit::RandTimes) <= 0) {
    reply->set_result(kResultFail);
  } else {
    const int32_t rolled = static_cast<int32_t>(unit->get_int(WingUnit::RandAddID));
    if (!Fish_TurretSkillWing::instance()->getData(rolled)) {
      reply->set_result(kResultFail);
    } else {
      // The candidate is applied before the pending roll is cleared, and the reply is filled after
      // both, so the client sees the new level with no roll left. Clearing RandTimes is also what
      // lets the next level begin and reset_wing work again.
      unit->applyAddition(rolled);
      unit->set_int(WingUnit::RandTimes, 0);
      unit->set_int(WingUnit::RandAddID, 0);
      field(WingCheck).set_changed(true);
      reply->set_result(kResultSuccess);
      fill_wing_data(*unit, *reply->mutable_wingdata());
    }
    if (player && player->WingID().get() == id) send_change_turret_result();
  }
  send_to_player(as_message(reply), static_cast<uint16_t>(reply->packet_id()));
  raise_turret_event();
}

void TurretMgr::resetTurretAddition(int32_t type, int32_t id) {
  auto reply = boost::make_shared<fish_protocols::packetl2c_turret_addition_reset_result>();
  reply->set_id(id);
  reply->set_type(type);
  int32_t returned = 0;
  const int32_t result = type == kKindTurret ? reset_turret(id, returned) : reset_wing(id, returned);
  reply->set_result(result);
  // The count is put in the reply only on success; the reply itself and the event go out either
  // way.
  if (result == kResultSuccess) reply->set_returncount(returned);
  send_to_player(as_message(reply), static_cast<uint16_t>(reply->packet_id()));
  raise_turret_event();
}

int32_t TurretMgr::reset_turret(int32_t id, int32_t& returnCount) {
  const Fish_TurretSetCFGData* row = Fish_TurretSetCFG::instance()->getData(id);
  if (!row) return kResultFail;
  TurretMap* map = get_turret_map();
  const boost::shared_ptr<TurretUnit> unit = map ? map->findUnit(id) : boost::shared_ptr<TurretUnit>();
  if (!unit) return kResultItemShort;
  const long long level = unit->get_int(TurretUnit::AdditionLv);
  // Bounds the level to the list of returns, which starts at level 1: level 3 reads entry 2, and a
  // level beyond the list is refused with nothing changed.
  if (level <= 0 || level > static_cast<long long>(row->mResetReturnCount.size())) return kResultFail;
  returnCount = row->mResetReturnCount[static_cast<std::size_t>(level - 1)];
  give_item(row->mLvUpItem, returnCount);
  // Must be read before resetAddition, which empties and refills rate_limits.
  const bool held = unit->rate_limits.count(turret_rate_) != 0;
  unit->resetAddition();
  field(TurretCheck).set_changed(true);
  turret_owner* player = owner();
  // A rate the reset took away asks for the largest rate left, or for the level's open
  // rate when the turret opens none any more, as the player's own rate change would.
  if (held && player) player->change_rate(unit->rate_limits.empty() ? room_open_rate() : *unit->rate_limits.rbegin());
  if (player && player->TurretID().get() == id) send_change_turret_result();
  return kResultSuccess;
}

int32_t TurretMgr::reset_wing(int32_t id, int32_t& returnCount) {
  const Fish_TurretWingCFGData* row = Fish_TurretWingCFG::instance()->getData(id);
  if (!row) return kResultFail;
  WingMap* map = get_wing_map();
  const boost::shared_ptr<WingUnit> unit = map ? map->findUnit(id) : boost::shared_ptr<WingUnit>();
  if (!unit) return kResultItemShort;
  // A pending roll blocks the reset; it has to be confirmed first, so a stored candidate cannot be
  // applied to a wing that was set back to level 0.
  if (unit->get_int(WingUnit::RandTimes) > 0) return kResultFail;
  const long long level = unit->get_int(WingUnit::AdditionLv);
  if (level <= 0 || level > static_cast<long long>(row->mResetReturnCount.size())) return kResultFail;
  returnCount = row->mResetReturnCount[static_cast<std::size_t>(level - 1)];
  give_item(row->mLvUpItem, returnCount);
  unit->resetAddition();
  field(WingCheck).set_changed(true);
  turret_owner* player = owner();
  if (player && player->WingID().get() == id) send_change_turret_result();
  return kResultSuccess;
}

// What the manager asks of its player.

void TurretMgr::pay_gold(int64_t amount, int32_t reason) {
  if (turret_owner* player = owner(); player && amount != 0) (void)player->add_item(kGoldItem, amount, reason, std::string());
}

// Checks that the bag holds the full count before adding the negative amount, and returns whether
// the player accepted the change. The roll methods give no skill when this fails.
bool TurretMgr::take_item(int32_t item_id, int32_t count) {
  turret_owner* player = owner();
  if (!player || !player->holds_bag_item(item_id, count)) return false;
  return player->add_item(item_id, -static_cast<int64_t>(count), kReasonAddition, std::string());
}

void TurretMgr::give_item(int32_t item_id, int32_t count) {
  if (turret_owner* player = owner()) (void)player->add_item(item_id, count, kReasonAddition, std::string());
}

// Robots and players without a host get no packet; the call then does nothing.
void TurretMgr::send_to_player(const boost::shared_ptr<google::protobuf::Message>& message, uint16_t packet_id) {
  turret_owner* player = owner();
  i_game_player* host = player ? player->get_host_player() : nullptr;
  if (host && !player->is_robot()) (void)host->send_packet(packet_id, message);
}

void TurretMgr::send_change_turret_result() {
  if (turret_owner* player = owner()) player->send_change_turret_result();
}

void TurretMgr::raise_turret_event() {
  if (turret_owner* player = owner()) player->raise_turret_event();
}

void TurretMgr::change_rate(int32_t rate) {
  if (turret_owner* player = owner(); player && scene_table()) player->change_table_rate(rate);
}

int32_t TurretMgr::room_open_rate() const {
  const turret_owner* player = owner();
  int32_t rate = player ? player->get_open_rate() : 1;
  const i_player_table* table = player ? player->get_table() : nullptr;
  const Fish_RoomCFGData* room = table ? table->get_room_cfg() : nullptr;
  // An open rate of 0, or one above the room's last rate, becomes that last rate: with {1, 10,
  // 100}, both 0 and 500 give 100, while 10 stays. Without a room row or a rate list the player's
  // open rate is returned unchanged.
  if (room && !room->mRateList.empty() && (rate == 0 || rate > room->mRateList.back())) rate = room->mRateList.back();
  return rate;
}

}  // namespace fish_space
