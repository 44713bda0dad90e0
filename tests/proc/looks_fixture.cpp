/*
 * Writes a small set of item, skill, turret and wing rows into the config table singletons, and
 * turns a player's bag and currencies into a value that tests can compare. The tables link by id:
 * turret and wing rows list skill row ids and name the items their draws cost, so a changed id
 * must change on both sides. The base set-up runs before any row is written.
 */
#include "looks_fixture.h"

#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/tables/fish_turretsetcfg.h"
#include "game_brinemor/tables/fish_turretskillcfg.h"
#include "game_brinemor/tables/fish_turretskillwing.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "sshare/tables/m_itemcfg.h"
#include "host/host_records.h"

namespace looks_test {
namespace {

struct item_row {
  int32_t id, category;
};
constexpr item_row kItems[] = {{kHead, 5}, {kOtherHead, 5}, {kFrame, 6}, {kLevelItem, 25}, {kRollItem, 25}};

struct skill_row {
  int id, skill_id, add_value, top_value;
};
// 53 may be taken no more: the spent turret's only candidate.
constexpr skill_row kTurretSkills[] = {{51, 9, 2, 1}, {52, 11, 1, 2}, {53, 9, 1, 0}};
constexpr skill_row kWingSkills[] = {{71, 9, 4, 1}, {72, 12, 3, 3}};

}  // namespace

void LooksTest::SetUp() {
  PlayTest::SetUp();
  // The reference matters: rows assigned through a copy would never reach the table.
  auto& items = M_ItemCFG::instance()->getMapData();
  for (const item_row& r : kItems) {
    M_ItemCFGData row;
    row.mItemId = r.id;
    row.mItemCategory = r.category;
    row.mItemGame = 1;
    items[r.id] = row;
  }
  auto& turret_skills = Fish_TurretSkillCFG::instance()->getMapData();
  for (const skill_row& r : kTurretSkills) {
    Fish_TurretSkillCFGData row;
    row.mID = r.id;
    row.mSkillId = r.skill_id;
    row.mValue = {0};
    row.mValueShu = 1;
    row.mAddValue = r.add_value;
    row.mTopValue = r.top_value;
    turret_skills[r.id] = row;
  }
  auto& wing_skills = Fish_TurretSkillWing::instance()->getMapData();
  for (const skill_row& r : kWingSkills) {
    Fish_TurretSkillWingData row;
    row.mID = r.id;
    row.mSkillId = r.skill_id;
    row.mValueShu = 1;
    row.mAddValue = r.add_value;
    row.mTopValue = r.top_value;
    wing_skills[r.id] = row;
  }
  auto& sets = Fish_TurretSetCFG::instance()->getMapData();
  Fish_TurretSetCFGData turret;
  turret.mID = kAdditionTurret;
  turret.mTopLevel = 4;
  turret.mLvUpItem = kLevelItem;
  turret.mLvUpCount = kTurretCost;
  // These are keys from kTurretSkills, not skill ids; 51 here has nothing to do with the item
  // kRollItem, also 51.
  turret.mRandomEffect = {51, 52};
  turret.mResetReturnCount = {1, 2, 3, 4};
  sets[kAdditionTurret] = turret;
  // Copied once the shared fields are filled, so the two turrets differ only in id and candidates.
  Fish_TurretSetCFGData spent = turret;
  spent.mID = kSpentTurret;
  spent.mRandomEffect = {53};
  sets[kSpentTurret] = spent;
  Fish_TurretWingCFGData wing;
  wing.mID = kAdditionWing;
  wing.mEffectType = {71, 72};
  wing.mTopLevel = 2;
  wing.mLvUpItem = kLevelItem;
  wing.mLvUpCount = 1;
  wing.mRandItem = kRollItem;
  wing.mRandItemCount = 1;
  wing.mResetValue = kWingResetValue;
  wing.mResetReturnCount = {5, 6};
  Fish_TurretWingCFG::instance()->getMapData()[kAdditionWing] = wing;
}

holdings LooksTest::holdings_of(fish_space::logic_player& p) {
  holdings h;
  if (fish_space::logic_item_bag* bag = p.get_item_bag()) {
    for (const auto& [id, element] : bag->get_elements()) {
      // Null entries are skipped because the cast below dereferences the element.
      if (!element) continue;
      // A zero count is still stored, and {50: 0} does not equal an empty map.
      h.items[static_cast<int32_t>(id)] =
          static_cast<const fish_space::logic_item&>(*element).get_int(fish_space::logic_item::item_count);
    }
  }
  // Read outside the bag check, so a player without a bag still reports currencies.
  h.gold = p.get_gold();
  h.diamonds = p.get_diamond();
  h.tickets = p.get_ticket();
  return h;
}

}  // namespace looks_test
