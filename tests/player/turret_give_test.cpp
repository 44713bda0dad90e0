// Giving turrets and wings: durations that add up, duplicates paid in gold, run-out units
// given anew, the end-time boundary, ids without a row; and where the units reach the
// player document (pushed at once for a loaded player, inside "TurretCheck" or
// "WingCheck" with their skills after a store).
#include <optional>
#include <string>
#include <vector>

#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"
#include "turret_fixture.h"

namespace player_test {
namespace {

using fish_space::TurretMgr;
using fish_space::TurretUnit;
using fish_space::WingUnit;

// Expected end times are computed from this reading after each set_clock, so they follow the moved
// clock.
time_t now() { return ToolHelper::get_instance()->getTime(); }

// One grant: seconds (0 permanent) and, before it, how far the clock moves.
struct grant {
  int64_t seconds;
  int64_t clock_step = 0;
};

// Each case runs for a turret and again for a wing, and both must follow the same rules. A
// duplicate that is only paid out in gold still counts as a successful grant, so every call in the
// list has to return true.
TEST_F(TurretTest, GivingAddsUpDurationsAndPaysDuplicatesInGold) {
  struct give_case {
    const char* name;
    std::vector<grant> grants;
    // Expected "EndTime" after the clock at the last grant (unless permanent) and the gold
    // paid.
    int64_t end_after_last;
    bool permanent;
    int64_t gold_paid;
  };
  // Traced from a start S: {100}, {50} without a step ends at S + 150. With {50, 200} the clock is
  // at S + 200 when the second grant comes, past the end S + 100, so the new end is S + 250 and
  // not S + 150. With {50, 100} the old end equals the clock, and adding 50 to it gives S + 150,
  // which is 50 after the last grant.
  const give_case cases[] = {
      {"timed twice runs for the sum", {{100}, {50}}, 150, false, 0},
      {"timed over permanent pays TurretLimit", {{0}, {100}}, 0, true, kTurretLimitGold},
      {"permanent over timed becomes permanent", {{100}, {0}}, 0, true, 0},
      {"permanent twice pays TurretPermanent", {{0}, {0}}, 0, true, kTurretPermanentGold},
      {"run out but not yet removed is given anew from now", {{100}, {50, 200}}, 50, false, 0},
      {"ended exactly now is still held and extended", {{100}, {50, 100}}, 50, false, 0},
  };
  // Incremented before use, so the twelve runs use players 7101 to 7112 and no units or gold carry
  // over between them.
  int64_t id = 7100;
  for (const bool wing : {false, true}) {
    for (const give_case& c : cases) {
      SCOPED_TRACE(std::string(wing ? "wing: " : "turret: ") + c.name);
      // Earlier cases moved the clock, so it is put back before the next player enters.
      set_clock(local(2026, 3, 10, 11, 0));
      entered e = enter_player(++id);
      const boost::shared_ptr<TurretMgr> t = turrets(e);
      const int64_t gold_before = gold(e);
      for (const grant& g : c.grants) {
        if (g.clock_step) set_clock(now() + g.clock_step);
        EXPECT_TRUE(wing ? t->addWing(kPlainWing, g.seconds, 5) : t->addTurret(kPlainTurret, g.seconds, 5));
      }
      // Read from the map and not through findTurret or findWing, so the check sees the held
      // unit's EndTime itself; 0 stands for permanent.
      const long long end = wing ? t->get_wing_map()->findUnit(kPlainWing)->get_int(WingUnit::EndTime)
                                 : t->get_turret_map()->findUnit(kPlainTurret)->get_int(TurretUnit::EndTime);
      EXPECT_EQ(end, c.permanent ? 0 : now() + c.end_after_last);
      EXPECT_EQ(gold(e) - gold_before, c.gold_paid);
    }
  }
}

// A unit of 100 seconds is held through start + 100 and gone at start + 101: the end second itself
// still belongs to the holder.
TEST_F(TurretTest, EndTimeEqualToNowIsNotExpiredAndIdsWithoutARowGiveNothing) {
  entered e = enter_player(7200);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  const time_t start = now();
  ASSERT_TRUE(t->addTurret(kPlainTurret, 100, 0));
  ASSERT_TRUE(t->addWing(kPlainWing, 100, 0));
  set_clock(start + 100);
  EXPECT_TRUE(t->findTurret(kPlainTurret));
  EXPECT_TRUE(t->findWing(kPlainWing));
  set_clock(start + 101);
  EXPECT_FALSE(t->findTurret(kPlainTurret));
  EXPECT_FALSE(t->findWing(kPlainWing));

  const int64_t gold_before = gold(e);
  EXPECT_FALSE(t->addTurret(99, 0, 0));
  EXPECT_FALSE(t->addWing(99, 0, 0));
  // The map can still hold a unit that has run out, so asking it directly shows that no unit was
  // made at all.
  EXPECT_FALSE(t->get_turret_map()->findUnit(99));
  EXPECT_FALSE(t->get_wing_map()->findUnit(99));
  EXPECT_EQ(gold(e), gold_before);
}

// The element of the stored array with the id, empty when none.
bson_doc element_of(const bson_doc& doc, const char* array, const char* id_name, int id) {
  const std::optional<bson_elem> elements = doc.get(array);
  if (!elements) return bson_doc();
  const bson_doc entries = elements->sub_doc();
  for (const bson_elem& entry : entries.elements()) {
    const bson_doc unit = entry.sub_doc();
    if (unit.get(id_name) && unit.get(id_name)->number_as_int32() == id) return unit;
  }
  return bson_doc();
}

// The test grants nothing itself, so the single unit must come from entering as a new player.
TEST_F(TurretTest, ANewPlayersFirstStoreHoldsTheBaseTurretAsAWholeUnit) {
  entered e = enter_player(7300);
  const bson_doc doc = stored(7300);
  const std::optional<bson_elem> units = doc.get("TurretCheck");
  ASSERT_TRUE(units) << doc.to_json();
  ASSERT_EQ(units->sub_doc().size(), 1u) << doc.to_json();
  // A BSON array is a document keyed by position, so "0" is its first element.
  const bson_doc unit = units->sub_doc().get("0")->sub_doc();
  EXPECT_EQ(unit.get("TurretID")->int32(), 1);
  EXPECT_EQ(unit.get("AdditionLv")->int32(), 0);
  // The type is asserted before the value is read: a permanent unit is stored as a date of 0 ms,
  // not as a missing field or a plain number.
  ASSERT_EQ(unit.get("EndTime")->type(), BSON_TYPE_DATE_TIME);
  EXPECT_EQ(unit.get("EndTime")->date_ms(), 0);
  ASSERT_EQ(unit.get("SkillCheck")->type(), BSON_TYPE_ARRAY);
  EXPECT_TRUE(unit.get("SkillCheck")->sub_doc().empty());
}

TEST_F(TurretTest, ALoadedPlayersNewUnitIsPushedAtOnceAndSkillsStayInsideTheirUnit) {
  { entered first = enter_player(7400); }
  // The second entry under the same id makes this a loaded player, which is what the push at once
  // depends on.
  entered e = enter_player(7400);
  const boost::shared_ptr<TurretMgr> t = turrets(e);
  ASSERT_TRUE(t->addTurret(kSkillTurret, 0, 0));
  ASSERT_TRUE(t->addWing(kAdditionWing, 0, 0));
  // Checked before store_game_object runs, so only the grants themselves can have written these
  // units.
  EXPECT_FALSE(element_of(stored(7400), "TurretCheck", "TurretID", kSkillTurret).empty()) << stored(7400).to_json();
  EXPECT_FALSE(element_of(stored(7400), "WingCheck", "WingID", kAdditionWing).empty());

  ASSERT_TRUE(e.player->add_item(kLevelItem, 10, 0, std::string()));
  int32_t add_id = 0, left = 0, item = 0, count = 0;
  ASSERT_EQ(t->randTurretAddition(TurretMgr::kKindTurret, kSkillTurret, add_id, left, item, count), 1);
  int32_t wing_add = 0;
  ASSERT_EQ(t->randTurretAddition(2, kAdditionWing, wing_add, left, item, count), 1);
  // Only the wing's roll is confirmed here, yet the store must show one skill and AdditionLv 1 in
  // both units.
  t->confirmTurretAddition(2, kAdditionWing);
  ASSERT_TRUE(e.player->store_game_object(false));

  const bson_doc doc = stored(7400);
  // Skills belong inside their unit's element, so the player document must have no "SkillCheck" at
  // its top level.
  EXPECT_FALSE(doc.get("SkillCheck")) << doc.to_json();
  const struct {
    const char* array;
    const char* id_name;
    int id;
    int32_t skill;
  } units[] = {{"TurretCheck", "TurretID", kSkillTurret, add_id}, {"WingCheck", "WingID", kAdditionWing, wing_add}};
  for (const auto& u : units) {
    SCOPED_TRACE(u.array);
    const bson_doc unit = element_of(doc, u.array, u.id_name, u.id);
    ASSERT_FALSE(unit.empty()) << doc.to_json();
    EXPECT_EQ(unit.get("AdditionLv")->int32(), 1);
    const bson_doc skills = unit.get("SkillCheck")->sub_doc();
    ASSERT_EQ(skills.size(), 1u) << doc.to_json();
    EXPECT_EQ(skills.get("0")->sub_doc().get("SkillID")->int32(), u.skill);
    EXPECT_EQ(skills.get("0")->sub_doc().get("SkillAddTimes")->int32(), 1);
  }
}

}  // namespace
}  // namespace player_test
