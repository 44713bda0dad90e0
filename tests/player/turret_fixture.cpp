/*
 * Fills the shared configuration tables with a small set of turrets, wings, skills, items and a
 * chip room for the turret tests, and offers two helpers that enter a player and set a turret's
 * level. The rows refer to each other by id: a turret or wing names its skills, and two units name
 * a skill that has no row, for the refusal cases. The numbers expected in the tests are worked out
 * from these rows, so changing one means checking the tests that use it. One row of the level
 * table is changed rather than added, and its old value is kept between set-up and tear-down.
 */
#include "turret_fixture.h"

#include <initializer_list>

#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretskillcfg.h"
#include "game_brinemor/tables/fish_turretskillwing.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_itemcfg.h"
#include "host/host_records.h"

namespace player_test {

namespace {

using fish_space::TurretUnit;

// One layout for both skill tables. A turret's row stores value as a one-element list, a wing's
// row as a plain number.
struct turret_skill_row {
  int id, skill_id, value, value_shu, add_value, top_value;
};
// 41 and 42 open the rates 100 and 200; 43 (battery level 1) adds 100 to them; 44 (battery
// level 3) adds 5 to skill 7; 51 and 52 are the skill turret's candidates.
constexpr turret_skill_row kTurretSkills[] = {
    {41, 4, 100, 1, 0, 0}, {42, 4, 50, 2, 0, 0}, {43, 4, 0, 1, 100, 0}, {44, 7, 0, 1, 5, 0},
    {45, 9, 3, 1, 0, 0},   {51, 9, 0, 1, 2, 1},  {52, 11, 0, 1, 1, 2},
};
// 61 is the plain wing's skill; 71 and 72 the addition wing's.
constexpr turret_skill_row kWingSkills[] = {
    {61, 4, 7, 1, 0, 0},
    {71, 9, 1, 1, 4, 1},
    {72, 12, 0, 1, 3, 3},
};

// Open rate that the level 1 row had before SetUp changed it; TearDown writes it back.
int saved_open_rate = 0;

}  // namespace

void TurretTest::SetUp() {
  PlayerTest::SetUp();
  auto& sets = Fish_TurretSetCFG::instance()->getMapData();
  for (int id : {kPlainTurret, kOtherTurret}) {
    // Just an id: these turrets have no skills and no candidates, so they serve where a test needs
    // a turret without additions.
    Fish_TurretSetCFGData row;
    row.mID = id;
    sets[id] = row;
  }
  Fish_TurretSetCFGData skill;
  skill.mID = kSkillTurret;
  skill.mVipClear = 2;
  skill.mEffectType = {41, 42, 45};
  // Paired by position with mMultipleUpper: addition level 1 brings skill 43 and level 3 brings
  // skill 44.
  skill.mBatteryLv = {1, 3};
  skill.mMultipleUpper = {43, 44};
  skill.mTopLevel = 4;
  skill.mLvUpItem = kLevelItem;
  skill.mLvUpCount = 2;
  // By their top values the two candidates allow 1 + 2 = 3 additions, one fewer than mTopLevel, so
  // running out of candidates and reaching the top are separate refusals.
  skill.mRandomEffect = {51, 52};
  skill.mResetReturnCount = {1, 2, 3, 4};
  sets[kSkillTurret] = skill;
  Fish_TurretSetCFGData battery = skill;
  battery.mID = kBatteryTurret;
  // Without skills of its own this turret opens a rate only from level 1 on, through skill 43; a
  // reset to level 0 leaves it none.
  battery.mEffectType = {};
  sets[kBatteryTurret] = battery;
  Fish_TurretSetCFGData missing = skill;
  missing.mID = kMissingSkillTurret;
  missing.mRandomEffect = {51, 99};
  sets[kMissingSkillTurret] = missing;

  auto& turret_skills = Fish_TurretSkillCFG::instance()->getMapData();
  for (const turret_skill_row& r : kTurretSkills) {
    Fish_TurretSkillCFGData row;
    row.mID = r.id;
    row.mSkillId = r.skill_id;
    row.mValue = {r.value};
    row.mValueShu = r.value_shu;
    row.mAddValue = r.add_value;
    row.mTopValue = r.top_value;
    turret_skills[r.id] = row;
  }
  auto& wing_skills = Fish_TurretSkillWing::instance()->getMapData();
  for (const turret_skill_row& r : kWingSkills) {
    Fish_TurretSkillWingData row;
    row.mID = r.id;
    row.mSkillId = r.skill_id;
    row.mValue = r.value;
    row.mValueShu = r.value_shu;
    row.mAddValue = r.add_value;
    row.mTopValue = r.top_value;
    wing_skills[r.id] = row;
  }
  auto& wings = Fish_TurretWingCFG::instance()->getMapData();
  Fish_TurretWingCFGData plain;
  plain.mID = kPlainWing;
  plain.mEffectType = {61};
  wings[kPlainWing] = plain;
  Fish_TurretWingCFGData addition;
  addition.mID = kAdditionWing;
  addition.mEffectType = {71, 72};
  // mResetReturnCount below has one entry for each of these two levels.
  addition.mTopLevel = 2;
  addition.mLvUpItem = kLevelItem;
  addition.mLvUpCount = 1;
  addition.mRandItem = kRollItem;
  addition.mRandItemCount = 1;
  // The number of rolls in one round before the wing has to be confirmed.
  addition.mResetValue = 3;
  addition.mResetReturnCount = {5, 6};
  wings[kAdditionWing] = addition;
  Fish_TurretWingCFGData missing_wing = addition;
  missing_wing.mID = kMissingSkillWing;
  missing_wing.mEffectType = {71, 98};
  wings[kMissingSkillWing] = missing_wing;

  auto& base = M_BaseInfoCFG::instance()->getMapData();
  for (const auto& [key, value] : {std::pair<const char*, int>{"TurretLimit", kTurretLimitGold},
                                   std::pair<const char*, int>{"TurretPermanent", kTurretPermanentGold}}) {
    M_BaseInfoCFGData row;
    row.mKey = key;
    row.mValue = value;
    base[key] = row;
  }
  Fish_BaseInfoData bft;
  bft.mKey = "Bft";
  // The drill test times its heartbeats around this same constant.
  bft.mValue = kDrillLife;
  Fish_BaseInfo::instance()->getMapData()["Bft"] = bft;
  auto& items = M_ItemCFG::instance()->getMapData();
  for (int id : {kLevelItem, kRollItem}) {
    M_ItemCFGData row;
    row.mItemId = id;
    row.mItemCategory = 25;  // a held item needs a kind
    row.mItemGame = 1;
    items[id] = row;
  }
  M_ItemCFGData gold;
  gold.mItemId = 1;
  gold.mItemCategory = 1;
  items[1] = gold;
  Fish_RoomCFGData chip;
  chip.mRoomID = kChipRoom;
  chip.mRoomType = 2;
  Fish_RoomCFG::instance()->getMapData()[kChipRoom] = chip;
  auto& level = Fish_TurretLevelCFG::instance()->getMapData()[1];
  // The old rate has to be read before the next line overwrites it.
  saved_open_rate = level.mOpenRate;
  level.mOpenRate = kOpenRate;
}

void TurretTest::TearDown() {
  Fish_TurretLevelCFG::instance()->getMapData()[1].mOpenRate = saved_open_rate;
  PlayerTest::TearDown();
}

entered TurretTest::enter_player(int64_t id) {
  entered e = enter(id);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(e.ok);
  // Puts the player on the level 1 row, whose open rate SetUp has set to kOpenRate.
  e.host->set_attribute(host::attr_turret_level, 1);
  return e;
}

// Sets the level directly, with no roll, payment or drawn candidate. The refresh afterwards brings
// the turret's skills in line with the new level, such as skill 43 from level 1.
void TurretTest::set_turret_level(const entered& e, int32_t turret_id, int level) {
  const boost::shared_ptr<TurretUnit> unit = turrets(e)->get_turret_map()->findUnit(turret_id);
  ASSERT_TRUE(unit);
  unit->set_int(TurretUnit::AdditionLv, level);
  unit->refreshSkills();
}

}  // namespace player_test
