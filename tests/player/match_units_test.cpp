// The match records' unit lists: buffs with their caps and the timed buff 6 (counted down
// by its own time, also after a load), kill and quest counts, day bests and the sum of
// the three best days, and that a list reaches the database only with its owner's store.
#include <boost/make_shared.hpp>

#include "game_brinemor/systems/arena_match/arena_match_records.h"
#include "game_brinemor/systems/freedom_match/freedom_match_records.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/match_units.h"
#include "match_fixture.h"
#include "sshare/db/db_names.h"

namespace match_test {
namespace {

using fish_space::BuffMap;
using fish_space::BuffUnit;
using fish_space::FishPlayerArenaMatchProxy;
using module_test::local_time;

// Exercises the unit maps in two settings: standing alone from create(), and as the buffs() and
// kills() lists inside a FishPlayerArenaMatchProxy record. The standing maps are changed through
// their own calls and then checked by looking up a unit by id and reading its fields. The record
// cases add the database: a document is put there and loaded, or the record is stored and the
// update commands are looked at. Timed checks set the test clock first, then ask for the buff's
// rate, and read the time left last.
class UnitMapTest : public MatchTest {
 protected:
  // The result of find() is used unchecked, so the buff must already be in the map. The tests see
  // to that by calling getBuffRate, addBuff or addBuffTime first.
  double left(BuffMap& buffs, int id) {
    return fish_space::field_double(buffs.find(static_cast<uint32_t>(id))->field(BuffUnit::leftSecond));
  }
};

TEST_F(UnitMapTest, AskingForAnAbsentBuffAddsItEmpty) {
  auto buffs = BuffMap::create();
  // The question itself creates the unit, which is why the size is 1 afterwards. The kill counts
  // behave differently: reading an absent one leaves their map empty.
  EXPECT_EQ(buffs->getBuffRate(3), 0);
  ASSERT_EQ(buffs->size(), 1u);
  auto unit = buffs->find(3);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->get_int(BuffUnit::BuffId), 3);
  EXPECT_EQ(unit->get_int(BuffUnit::BuffRate), 0);
  EXPECT_EQ(left(*buffs, 3), 0.0);
}

TEST_F(UnitMapTest, AddedBuffTimeAndItsCaps) {
  struct Case {
    int id;
    uint16_t delta;
    int times;
    // Rates add up over the calls and are then capped by id: buff 6 gets 40 + 40 = 80 and stops at
    // 50, buff 5 stops at 10 and buff 7 at 5. Buff 3 keeps its 90, and buff 5 with 4 + 4 = 8 stays
    // below its cap.
    int rate;
  } cases[] = {{6, 40, 2, 50}, {5, 12, 1, 10}, {7, 9, 1, 5}, {3, 90, 1, 90}, {5, 4, 2, 8}};
  for (const Case& c : cases) {
    auto buffs = BuffMap::create();
    for (int i = 0; i < c.times; ++i) buffs->addBuffTime(c.id, c.delta, 10);
    EXPECT_EQ(buffs->find(static_cast<uint32_t>(c.id))->get_int(BuffUnit::BuffRate), c.rate) << c.id;
    // The cap touches the rate and not the time: two calls of 10 seconds leave 20 even where the
    // rate was cut.
    EXPECT_EQ(left(*buffs, c.id), 10.0 * c.times) << c.id;
  }
}

TEST_F(UnitMapTest, TimedBuffCountsDownByItsOwnTime) {
  const time_t t = local_time(2026, 12, 15, 10, 0, 0);
  auto buffs = BuffMap::create();
  set_clock(t);
  buffs->addBuff(6, 20, 30);
  // Each step's time is counted from t, not from the step before. The repeated 15 shows that a
  // second look at the same moment takes nothing more off. At 31 the 30 seconds are over, so rate
  // and time left are both 0, not -1, and they stay there at 40.
  struct Step {
    int at;
    int rate;
    double left;
  } steps[] = {{10, 20, 20}, {15, 20, 15}, {15, 20, 15}, {31, 0, 0}, {40, 0, 0}};
  for (const Step& s : steps) {
    set_clock(t + s.at);
    EXPECT_EQ(buffs->getBuffRate(6), s.rate) << "t+" << s.at;
    EXPECT_EQ(left(*buffs, 6), s.left) << "t+" << s.at;
  }
}

TEST_F(UnitMapTest, ASavedTimedBuffKeepsItsTimeAfterALoad) {
  const time_t t = local_time(2026, 12, 15, 10, 0, 0);
  bson_array_builder list;
  // The saved unit holds the seconds left but no moment from which they were counted. The
  // countdown therefore has to begin at the load: 25 at t, then 20 five seconds later.
  list.push(bson_doc().add("BuffId", 6).add("BuffRate", 20).add("leftSecond", 25.0));
  world.put_game_doc(tbl_arenaMatchPlayer, bson_doc().add("player_id", 77).add_array("BuffCheck", list.doc()));
  FishPlayerArenaMatchProxy record(tbl_arenaMatchPlayer);
  set_clock(t);
  ASSERT_TRUE(record.load(77));
  EXPECT_EQ(record.buffs().getBuffRate(6), 20);
  EXPECT_EQ(left(record.buffs(), 6), 25.0);
  set_clock(t + 5);
  EXPECT_EQ(record.buffs().getBuffRate(6), 20);
  EXPECT_EQ(left(record.buffs(), 6), 20.0);
}

TEST_F(UnitMapTest, CountsAndDayBests) {
  auto kills = fish_space::KillMap::create();
  EXPECT_EQ(kills->getCount(9), 0);
  EXPECT_EQ(kills->size(), 0u) << "reading adds nothing";
  // addCount answers the new total, so 3 and then 2 give 5.
  EXPECT_EQ(kills->addCount(9, 3), 3);
  EXPECT_EQ(kills->addCount(9, 2), 5);
  auto quests = fish_space::QuestMap::create();
  EXPECT_EQ(quests->addCount(4, 7), 7);
  EXPECT_EQ(quests->getCount(4), 7);

  const time_t day = local_time(2026, 12, 15, 0, 0, 0);
  auto days = fish_space::dayScoreMap::create();
  EXPECT_EQ(days->updateBest(day, 100), 100);
  // updateBest answers the day's best after the call, so a lower score leaves the 100 in place.
  EXPECT_EQ(days->updateBest(day, 80), 100);
  EXPECT_EQ(days->updateBest(day, 120), 120);
  EXPECT_EQ(days->find(static_cast<uint32_t>(day))->get_int(fish_space::dayScoreUnit::Times), 1);

  struct Case {
    std::vector<int> scores;
    // With four days the lowest falls out: 300 + 120 + 90 = 510. Fewer than three days sum what
    // there is, and no days give 0.
    int sum;
  } cases[] = {{{50, 300, 120, 90}, 510}, {{70}, 70}, {{}, 0}};
  for (const Case& c : cases) {
    auto list = fish_space::dayScoreMap::create();
    // Each score goes to a day of its own, i days back. On one shared day only the highest would
    // remain and the sum would be wrong.
    for (size_t i = 0; i < c.scores.size(); ++i) (void)list->updateBest(day - static_cast<time_t>(i) * 86400, c.scores[i]);
    EXPECT_EQ(list->sumBestScores(), c.sum);
  }
}

TEST_F(UnitMapTest, AListIsWrittenOnlyWithItsOwnersStoreOnceMarked) {
  FishPlayerArenaMatchProxy record(tbl_arenaMatchPlayer);
  (void)record.load(78);
  record.set_int(FishPlayerArenaMatchProxy::player_id, 78);
  ASSERT_TRUE(record.store());
  // The first store has sent its own commands, so they are dropped here and the checks below see
  // just what the list changes cause.
  world.mongo().clear_commands();
  (void)record.kills().addCount(9, 3);
  record.buffs().addBuff(1, 10, 0);
  EXPECT_TRUE(world.mongo().commands("update").empty());
  ASSERT_TRUE(record.store());
  EXPECT_TRUE(world.mongo().commands("update").empty()) << "the lists' fields are not marked";
  // Changing a unit does not mark the field of the record that holds the list, so the mark is set
  // by hand. Only KillCheck gets it, which is why the added buff is still absent from the document
  // below.
  record.field(FishPlayerArenaMatchProxy::KillCheck).set_changed(true);
  ASSERT_TRUE(record.store());
  const bson_doc doc = stored(tbl_arenaMatchPlayer, bson_doc().add("player_id", 78));
  ASSERT_TRUE(doc.get("KillCheck"));
  const bson_doc array = doc.get("KillCheck")->sub_doc();
  const auto kills = array.elements();
  ASSERT_EQ(kills.size(), 1u);
  EXPECT_EQ(kills[0].sub_doc().get("Count")->int32(), 3);
  EXPECT_FALSE(doc.get("BuffCheck").has_value());
}

}  // namespace
}  // namespace match_test
