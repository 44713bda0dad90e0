// The item bag: what adding an item answers by its category, the end-time rules, turret
// and wing grants, item 244's ticket-room time, and the two write rules (at a table the
// bag waits for the player's store; away from one each change is written at once), with
// the stored documents and the item log read back.
#include <boost/make_shared.hpp>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "match_fixture.h"
#include "sshare/db/db_names.h"

namespace match_test {
namespace {

using fish_space::logic_item_bag;
using fish_space::logic_player;
using module_test::local_time;
using module_test::number_of;

// The log checks read this back as "reason", so a record can be tied to the add that made it.
constexpr int32_t kReason = 5;
constexpr int64_t kDay = 86400;

class ItemBagTest : public MatchTest {};

// Each case enters a player of its own, so what one case holds can't reach the next. The count is
// read from the bag and from the stored document, because away from a table the two must agree
// right after the call.
TEST_F(ItemBagTest, AddAnswersByItemAndWhatIsHeld) {
  struct Case {
    const char* what;
    int32_t held;  // of item 100 before
    int32_t item;
    int32_t count;
    int result;
    int32_t held_after;
  } cases[] = {
      {"item 7 is ignored", 0, 7, 5, logic_item_bag::kAddIgnored, 0},
      {"taking 3 of 2 takes nothing", 2, 100, -3, logic_item_bag::kAddFailed, 2},
      {"taking 3 of 5 leaves 2", 5, 100, -3, logic_item_bag::kAddDone, 2},
      {"taking all removes the item", 3, 100, -3, logic_item_bag::kAddDone, 0},
      {"an item without a row", 0, 9999, 1, logic_item_bag::kAddNoRow, 0},
  };
  // Raised before use, so the cases run as players 2001 to 2005.
  int64_t id = 2000;
  for (const Case& c : cases) {
    entered e = enter(++id);
    logic_item_bag& bag = *e.player->get_item_bag();
    // The items held before are put in by add_item too, so a seed that fails stops the test here
    // instead of showing up as a wrong count later.
    if (c.held) { ASSERT_EQ(bag.add_item(100, c.held, kReason, ""), logic_item_bag::kAddDone) << c.what; }
    EXPECT_EQ(bag.add_item(c.item, c.count, kReason, ""), c.result) << c.what;
    EXPECT_EQ(bag.get_item_count(100), c.held_after) << c.what;
    const auto items = stored_items(static_cast<int32_t>(id));
    EXPECT_EQ(items.count(100) ? items.at(100).first : 0, c.held_after) << c.what << ": stored";
  }
  // Checked once after the loop: neither the ignored item nor the one without a row may leave a
  // log record in any case.
  EXPECT_TRUE(item_logs(7).empty());
  EXPECT_TRUE(item_logs(9999).empty());
}

// Each currency is measured as a change of 40 against the value read just before, so the test
// doesn't depend on what the player enters with.
TEST_F(ItemBagTest, CurrencyCategoriesReachThePlayersOperations) {
  struct Case {
    int32_t item;
    int32_t kind;  // the player's currency cache
    int host_attr;  // 0: the host keeps no such attribute
  } cases[] = {
      {1, logic_player::e_itd_gold, host::attr_gold},
      {2, logic_player::e_itd_diamond, host::attr_diamond},
      {3, logic_player::e_itd_ticket, host::attr_ticket},
      {20, logic_player::e_itd_chip, host::attr_chip},
      {62, logic_player::e_itd_goldingot, host::attr_goldingot},
      {63, logic_player::e_itd_tombola, host::attr_tombola},
      {106, logic_player::e_itd_red_packet, host::attr_redpacket},
      {107, logic_player::e_itd_JD_chip, host::attr_jd_chip},
      {108, logic_player::e_itd_dragonball, host::attr_dragonball},
      {109, logic_player::e_itd_glorycrystal, 0},
  };
  entered e = enter(2100);
  logic_item_bag& bag = *e.player->get_item_bag();
  for (const Case& c : cases) {
    const int64_t before = e.player->get_cache(c.kind).get_value();
    const int64_t host_before = c.host_attr ? e.host->get_attribute(c.host_attr) : 0;
    EXPECT_EQ(bag.add_item(c.item, 40, kReason, ""), 1) << c.item;
    EXPECT_EQ(e.player->get_cache(c.kind).get_value(), before + 40) << c.item;
    // The host is read only after this flush; without it the host's figure could still be the old
    // one for the currencies that wait.
    e.player->flush_currency_to_host();  // play chips, diamonds and tickets wait for the flush
    if (c.host_attr) { EXPECT_EQ(e.host->get_attribute(c.host_attr), host_before + 40) << c.item; }
    EXPECT_FALSE(bag.find_item(c.item)) << c.item << " never enters the bag";
  }
  // From here on a gold add has no proxy to go through, so this has to come after the loop, whose
  // first case needs one.
  e.player->set_proxy(boost::shared_ptr<fish_space::FishPlayerProxyBase>());
  EXPECT_EQ(bag.add_item(1, 40, kReason, ""), 0) << "gold without a proxy: the proxy's change failed";
}

// The items are added once, given known ends and then added again; only the second add is judged.
// Its rule differs by category: item 101 gains both count and time, item 102 time alone, item 100
// count alone.
TEST_F(ItemBagTest, HeldItemsByCategoryAndTheirLogRecords) {
  entered e = enter(2200);
  logic_item_bag& bag = *e.player->get_item_bag();
  const time_t t = local_time(2026, 12, 15, 10, 0, 0);
  ASSERT_EQ(bag.add_item(101, 2, kReason, ""), 1);
  ASSERT_EQ(bag.add_item(102, 1, kReason, ""), 1);
  ASSERT_EQ(bag.add_item(100, 5, kReason, ""), 1);
  // Replaces the end the first add gave. With a known end of 16 December 10:00, the second add
  // must extend that end and not start from now: item 101 reaches 23 December 10:00 and item 102
  // reaches 15 January 10:00.
  bag.find_item(101)->set_int(fish_space::logic_item::end_time, t + kDay);
  bag.find_item(102)->set_int(fish_space::logic_item::end_time, t + kDay);
  // Drops the records of the first adds, so that the check below for exactly one record per item
  // counts the second adds only.
  world.clear_log("pumpPlayerItem");

  EXPECT_EQ(bag.add_item(101, 3, kReason, "k1"), 1);
  EXPECT_EQ(bag.add_item(102, 4, kReason, "k2"), 1);
  EXPECT_EQ(bag.add_item(100, 2, kReason, "k3"), 1);

  struct Case {
    int32_t item;
    long long count;
    long long end;
    int old_count;
    int add_count;
  } cases[] = {
      {101, 5, t + kDay + 7 * kDay, 0, 3},  // counted with a time limit: end + 7 days, count added, old 0
      {102, 1, t + kDay + 30 * kDay, 0, 4},  // timed: only the end moves (ResetSettings 4)
      {100, 7, 0, 5, 2},                     // plain: old count 5
  };
  const auto items = stored_items(2200);
  for (const Case& c : cases) {
    EXPECT_EQ(bag.get_item_count(c.item), c.count) << c.item;
    EXPECT_EQ(bag.get_item_end_time(c.item), c.end) << c.item;
    // Must stop the test when the item is missing, because at() on the next line would throw.
    ASSERT_TRUE(items.count(c.item)) << c.item;
    EXPECT_EQ(items.at(c.item), std::make_pair(c.count, c.end)) << c.item << ": stored";
    const auto logs = item_logs(c.item);
    // An assertion rather than an expectation, since logs[0] is read right after it.
    ASSERT_EQ(logs.size(), 1u) << c.item;
    EXPECT_EQ(number_of(logs[0], "oldCount"), c.old_count) << c.item;
    EXPECT_EQ(number_of(logs[0], "addCount"), c.add_count) << c.item;
    EXPECT_EQ(number_of(logs[0], "reason"), kReason) << c.item;
  }
}

// The gain is checked for both pieces together, 500 for 2. Unlike a currency, the item also stays
// in the bag with its count.
TEST_F(ItemBagTest, TorpedoAddsItsValueToTheDaysGain) {
  entered e = enter(2250);
  EXPECT_EQ(e.player->get_item_bag()->add_item(130, 2, kReason, ""), 1);
  EXPECT_EQ(e.player->play_state().torpedo_gain, 500);
  EXPECT_EQ(e.player->get_item_bag()->get_item_count(130), 2);
}

// The grants show up as turret 5 and wing 3, looked up in the turret manager under ids that differ
// from the item ids 110 and 111. They leave a log record although nothing is put in the bag or the
// stored items.
TEST_F(ItemBagTest, TurretsAndWingsGoToTheTurretManagerNeverIntoTheBag) {
  entered e = enter(2300);
  logic_item_bag& bag = *e.player->get_item_bag();
  EXPECT_EQ(bag.add_item(110, 1, kReason, ""), 1);
  EXPECT_EQ(bag.add_item(111, 1, kReason, ""), 1);
  EXPECT_FALSE(bag.find_item(110));
  EXPECT_FALSE(bag.find_item(111));
  auto turrets = e.player->get_turret_mgr();
  ASSERT_TRUE(turrets);
  EXPECT_TRUE(turrets->findTurret(5));
  EXPECT_TRUE(turrets->findWing(3));
  EXPECT_EQ(stored_items(2300).count(110), 0u);
  EXPECT_EQ(item_logs(110).size(), 1u);

  // Taking the turret manager away from the player is what makes the next two grants fail. The log
  // count for item 110 then stays at 1, the record of the grant above, and doesn't drop to 0.
  e.player->remove_sys(turrets);
  EXPECT_EQ(bag.add_item(110, 1, kReason, ""), logic_item_bag::kAddFailed) << "a grant that failed";
  EXPECT_EQ(bag.add_item(111, 1, kReason, ""), logic_item_bag::kAddFailed);
  EXPECT_EQ(item_logs(110).size(), 1u) << "a failed grant is not logged";
}

// These ends are fixed points on the calendar, not a length added to a held end, so a new item and
// a held one must come to the same end.
TEST_F(ItemBagTest, AbsoluteEndsUnderTheTestClock) {
  struct Case {
    int32_t item;
    time_t end;
    const char* what;
  } cases[] = {
      {121, local_time(2026, 12, 16, 0, 0, 0), "the next midnight"},
      {122, local_time(2026, 12, 21, 0, 0, 0), "the next Monday"},
      {125, local_time(2027, 1, 1, 0, 0, 0), "the first of the next month, after December January"},
  };
  entered e = enter(2400);
  logic_item_bag& bag = *e.player->get_item_bag();
  for (const Case& c : cases) {
    ASSERT_EQ(bag.add_item(c.item, 1, kReason, ""), 1) << c.what;
    EXPECT_EQ(bag.get_item_end_time(c.item), c.end) << c.what << ": a new item";
    // Clears the end so that the second add has to set it again; with the old end left in place,
    // the check below would pass even if the add did nothing.
    bag.find_item(c.item)->set_int(fish_space::logic_item::end_time, 0);
    ASSERT_EQ(bag.add_item(c.item, 1, kReason, ""), 1) << c.what;
    EXPECT_EQ(bag.get_item_end_time(c.item), c.end) << c.what << ": a held item";
    // Still 1 after two adds: for these items a further add moves the end and leaves the count
    // alone.
    EXPECT_EQ(bag.get_item_count(c.item), 1) << c.what;
  }
}

TEST_F(ItemBagTest, Item244SetsTheTicketRoomRecordsTime) {
  entered e = enter(2500);
  auto tickets = GlobalSysMgr::get_instance()->get_sys<fish_ticket_grade::TicketGradeSys>();
  ASSERT_TRUE(tickets);
  // The record is made before the first add, because the add is expected to set the time on this
  // very record, which is then read through the same pointer.
  auto record = tickets->addPlayer(2500);
  logic_item_bag& bag = *e.player->get_item_bag();
  const time_t t = local_time(2026, 12, 15, 10, 0, 0);
  ASSERT_EQ(bag.add_item(244, 1, kReason, ""), 1);
  // From 15 December 10:00 to 22 December 00:00 is 6 days and 14 hours, or 568800 seconds; one
  // second of difference is allowed.
  EXPECT_NEAR(record->getRemainTime(), static_cast<double>(local_time(2026, 12, 22, 0, 0, 0) - t), 1.0)
      << "a new item: today's midnight + 7 days less now";
  // A held item is extended from its own end: with 100 seconds left, 7 days more give 604900
  // seconds, with no rounding to midnight.
  bag.find_item(244)->set_int(fish_space::logic_item::end_time, t + 100);
  set_clock(t);
  ASSERT_EQ(bag.add_item(244, 1, kReason, ""), 1);
  EXPECT_NEAR(record->getRemainTime(), 100.0 + 7 * kDay, 1.0) << "the new end less now";
}

TEST_F(ItemBagTest, AtATableChangesWaitForThePlayersStoreOfTheWholeArray) {
  entered e = enter(2600);
  logic_item_bag& bag = *e.player->get_item_bag();
  // Added before the player sits down, so this one is written at once and the document starts with
  // 4 of item 100.
  ASSERT_EQ(bag.add_item(100, 4, kReason, ""), 1);
  seat_table table(1);
  ASSERT_TRUE(e.player->enter_table(&table));
  // Forgets the update made by the seed; otherwise the check that nothing was written would find
  // it.
  world.mongo().clear_commands();

  EXPECT_EQ(bag.add_item(101, 2, kReason, ""), 1);
  EXPECT_EQ(bag.add_item(100, -4, kReason, ""), 1);
  EXPECT_TRUE(world.mongo().commands("update").empty()) << "nothing is written at once";
  // The document still shows the state from before the table: item 101 is absent and item 100
  // keeps its 4, although the bag has used them up.
  const auto before = stored_items(2600);
  EXPECT_EQ(before.count(101), 0u);
  EXPECT_EQ(before.at(100).first, 4);

  ASSERT_TRUE(e.player->store_game_object(false));
  const auto after = stored_items(2600);
  EXPECT_EQ(after.count(100), 0u) << "the whole array, without the used-up item";
  EXPECT_EQ(after.at(101).first, 2);
  // Two changes in the bag end in a single update, which sets the array under "items" and doesn't
  // push single elements.
  const auto writes = world.mongo().commands("update");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].find("$push"), std::string::npos);
  EXPECT_NE(writes[0].find("\"items\""), std::string::npos) << writes[0];
}

// A new item is pushed, a changed count is set in place and a used-up item is pulled. The commands
// pile up through the test, so each check looks for its own operator and expects one match.
TEST_F(ItemBagTest, AwayFromATableEachChangeIsWrittenAtOnce) {
  entered e = enter(2700);
  logic_item_bag& bag = *e.player->get_item_bag();
  ASSERT_EQ(bag.add_item(100, 3, kReason, ""), 1);
  EXPECT_EQ(updates_with("$push").size(), 1u);
  EXPECT_EQ(stored_items(2700).at(100).first, 3);
  ASSERT_EQ(bag.add_item(100, 2, kReason, ""), 1);
  EXPECT_EQ(updates_with("items.$").size(), 1u);
  EXPECT_EQ(stored_items(2700).at(100).first, 5);
  ASSERT_EQ(bag.add_item(100, -5, kReason, ""), 1);
  EXPECT_EQ(updates_with("$pull").size(), 1u);
  EXPECT_EQ(stored_items(2700).count(100), 0u);
  // The array isn't left marked as changed, since each change has already been written on its own.
  EXPECT_FALSE(e.player->items().is_changed());
}

TEST_F(ItemBagTest, AFailedWriteAwayFromATableLeavesTheArrayToThePlayersStore) {
  entered e = enter(2800);
  logic_item_bag& bag = *e.player->get_item_bag();
  // Makes the update of the next add fail. The add still answers 1, since the item is in the bag;
  // only the document lags behind.
  world.mongo().fail_next("update");
  ASSERT_EQ(bag.add_item(100, 3, kReason, ""), 1);
  EXPECT_EQ(stored_items(2800).count(100), 0u);
  // The change mark is what carries the item over: the store that follows writes the array and the
  // 3 pieces reach the document.
  EXPECT_TRUE(e.player->items().is_changed());
  ASSERT_TRUE(e.player->store_game_object(false));
  EXPECT_EQ(stored_items(2800).at(100).first, 3);
}

}  // namespace
}  // namespace match_test
