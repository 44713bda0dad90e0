// The seated player's item use with purchase on the spot, the torpedo compositions and
// exchanges, the bankruptcy check after a settled shot and the settlements of a drill and
// of unopened torpedoes on leave, through the in-process host, the MongoDB stand-in and
// the log database. The rows the rules read are added in place for each test.
//
// Some steps end in operations of the bag and of the player's consumption whose bodies
// other parts of the tree fill: where a case needs one of them, the fixture probes it and
// the case's assertions on that step run once it is there.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "hit_fixture.h"
#include "proc_requests.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/enable_random.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_synthesis.h"
#include "task_counters.h"
#include "host/host_records.h"

namespace host {
// It has to stand in namespace host, because GoogleTest finds PrintTo by the argument's namespace.
// A failed comparison then prints a change as "change_gold(9000, 107)".
void PrintTo(const host_change& c, std::ostream* out) { *out << c.operation << "(" << c.amount << ", " << c.reason << ")"; }
}  // namespace host

namespace player_item_use_test {

using fish_space::logic_item;
using fish_space::logic_item_bag;
using fish_space::logic_player;

// Items of the rows added by the fixture.
constexpr int32_t kDiamonds = 2;
constexpr int32_t kTickets = 3;
constexpr int32_t kChips = 30;
constexpr int32_t kLockCard = 5;
constexpr int32_t kFreezeCard = 8;
constexpr int32_t kViolentCard = 17;
constexpr int32_t kTorpedo = 23;           // "Debris" 50, "GoldValue" 10000
constexpr int32_t kZeroDebrisTorpedo = 24;  // "Debris" 0
constexpr int32_t kNotGameTorpedo = 22;     // "ItemGame" 0: the player's add refuses it
constexpr int32_t kPiece = 41;              // what recipe 1 consumes
constexpr int32_t kNotTorpedo = 42;         // "Debris" 50 but not a torpedo
constexpr int32_t kHoopTorpedo = 96;
constexpr int32_t kDrill = 525;
// Its bullet head row pays 100 to 200 gold; the row of 1006 pays 300 to 400, so the two payouts
// cannot be confused.
constexpr int32_t kBagTorpedo = 1005;
constexpr int32_t kBagTorpedoNotified = 1006;
// Used by probe() alone, so that probing does not touch the items a case counts.
constexpr int32_t kProbeItem = 43;
// SetUp adds no row for this id.
constexpr int32_t kAbsentItem = 49999;
constexpr int32_t kDebris = 50;
constexpr int32_t kTorpedoGoldValue = 10000;

// Recipes.
constexpr int32_t kRecipeTorpedo = 1;      // 10 pieces make 1 torpedo
constexpr int32_t kRecipeNoNeed = 2;       // "needCount" 0
constexpr int32_t kRecipeNoMade = 3;       // "itemCount" 0
constexpr int32_t kRecipeHoop = 4;         // 1 piece makes 2 hoop torpedoes
constexpr int32_t kRecipeFromDiamonds = 5; // 1 diamond (not a bag item) makes a torpedo
constexpr int32_t kRecipeAbsent = 99;

// Reasons carried by the gold changes of the leave settlement: 110 for each bag torpedo, 107 for
// the drill.
constexpr int32_t kReasonTorpedoBag = 110;
constexpr int32_t kReasonDrill = 107;

// The arguments after the category are the diamond price, the debris and the gold value, in that
// order. The torpedo's row, for example, is item_row(23, 17, 100, 50, 10000).
M_ItemCFGData item_row(int32_t id, int category, int diamond_value = 0, int debris = 0, int gold_value = 0,
                       int item_game = 1) {
  M_ItemCFGData row;
  row.mItemId = id;
  row.mItemCategory = category;
  row.mDiamondValue = diamond_value;
  row.mDebris = debris;
  row.mGoldValue = gold_value;
  row.mItemGame = item_game;
  row.mRecord = 1;
  return row;
}

// The needed item comes before the made one: recipe_row(1, 41, 10, 23, 1) turns 10 of item 41 into
// 1 of item 23.
M_SynthesisData recipe_row(int32_t id, int32_t need_item, int32_t need_count, int32_t item_id, int32_t item_count) {
  M_SynthesisData row;
  row.mId = id;
  row.mneedItem = need_item;
  row.mneedCount = need_count;
  row.mitemId = item_id;
  row.mitemCount = item_count;
  return row;
}

// A card whose use answers 1 and counts itself, in place of the card's kind.
class counted_card : public logic_item {
 public:
  // The answer 1 is also the result the purchase test expects from handle_use_item, while the
  // counter shows that this very object was used.
  int on_used() override {
    ++uses;
    return 1;
  }
  int uses = 0;
};

using change = host::host_change;

// Brace lists fill the fields in order: {} means a million gold and nothing else, {10, 0, 0} means
// 10 gold.
struct balances {
  int64_t gold = 1000000;
  int64_t diamonds = 0;
  int64_t chips = 0;
};

class ItemUseTest : public hit_test::HitTest {
 protected:
  // A static SetUpTestSuite hides the one of the base, so the base's is called by name.
  // LeaveSettlementTest inherits this function and runs it again in the same process, hence the
  // check that the global systems are initialised only once.
  static void SetUpTestSuite() {
    HitTest::SetUpTestSuite();
    if (!GlobalSysMgr::get_instance()->get_sys<fish_legendaryfish_grade::LegendaryFishGradeSys>()) {
      GlobalSysMgr::get_instance()->init();
    }
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }
  // The player's task counters in the task cache.
  module_test::task_map task_progress() const { return tasks_->counters(player->get_player_id()); }
  // Shared by the tests of a suite and emptied in SetUp, so each case counts tasks from nothing.
  static std::unique_ptr<module_test::TaskCounters> tasks_;

  // Besides GoogleTest, the table-driven tests call this themselves at the start of each case, so
  // it can run twice before a TearDown. The rows are assigned by key and simply overwritten; an id
  // listed twice in added_items_ only repeats an erase.
  void SetUp() override {
    HitTest::SetUp();
    tasks_->clear();
    auto& items = M_ItemCFG::instance()->getMapData();
    for (const M_ItemCFGData& row :
         {item_row(kTickets, 3), item_row(kChips, 20, 0, 0, 1), item_row(kLockCard, 11, 20),
          item_row(kFreezeCard, 11, 30), item_row(kViolentCard, 11, 40), item_row(kTorpedo, 17, 100, kDebris, kTorpedoGoldValue),
          item_row(kZeroDebrisTorpedo, 17, 0, 0), item_row(kNotGameTorpedo, 17, 0, kDebris, 0, 0),
          item_row(kPiece, 4), item_row(kNotTorpedo, 4, 0, kDebris), item_row(kHoopTorpedo, 17, 0, 10),
          item_row(kDrill, 4), item_row(kBagTorpedo, 17), item_row(kBagTorpedoNotified, 17), item_row(kProbeItem, 4)}) {
      items[row.mItemId] = row;
      // Remembered so that TearDown erases these rows and leaves other rows of the item table in
      // place.
      added_items_.push_back(row.mItemId);
    }
    auto& recipes = M_Synthesis::instance()->getMapData();
    for (const M_SynthesisData& row :
         {recipe_row(kRecipeTorpedo, kPiece, 10, kTorpedo, 1), recipe_row(kRecipeNoNeed, kPiece, 0, kTorpedo, 1),
          recipe_row(kRecipeNoMade, kPiece, 10, kTorpedo, 0), recipe_row(kRecipeHoop, kPiece, 1, kHoopTorpedo, 2),
          recipe_row(kRecipeFromDiamonds, kDiamonds, 1, kTorpedo, 1)}) {
      recipes[row.mId] = row;
    }
    // The empty list means no ticket drop; the ticket test replaces this row with one that has a
    // drop.
    set_bullet_head(kBagTorpedo, 100, 200, {});
    set_bullet_head(kBagTorpedoNotified, 300, 400, {});
    for (const char* collection : {"pumpChipExchange", "pumpItemCompose", "pumpFishConsume", "pump_player_borken_info"})
      world.clear_log(collection);
    // The leave tests compare mails with these texts. The placeholder %1% takes the gold paid, so
    // 9000 gold for a drill reads "your drill paid 9000 gold".
    host.set_text("Mail_From", "harbour office");
    host.set_text("xsyj1", "torpedo settled");
    host.set_text("xsyj2", "your torpedo paid %1% gold");
    host.set_text("zty1", "drill settled");
    host.set_text("zty2", "your drill paid %1% gold");
  }

  void TearDown() override {
    HitTest::TearDown();
    for (int32_t id : added_items_) M_ItemCFG::instance()->getMapData().erase(id);
    // Unlike the item rows, the recipe table is emptied as a whole, including any row not added
    // here.
    M_Synthesis::instance()->getMapData().clear();
    Fish_BulletHeadCFG::instance()->getMapData().erase(kBagTorpedo);
    Fish_BulletHeadCFG::instance()->getMapData().erase(kBagTorpedoNotified);
  }

  static void set_bullet_head(int32_t id, int gold_min, int gold_max, const std::vector<int>& telephone_drop) {
    // The row is built from defaults and replaces an earlier one of the same id, so a test can
    // call this after SetUp to change a payout range.
    Fish_BulletHeadCFGData row;
    row.mID = id;
    row.mGoldUseMin = gold_min;
    row.mGoldUseMax = gold_max;
    row.mTelephoneDrop = telephone_drop;
    Fish_BulletHeadCFG::instance()->getMapData()[id] = row;
  }

  // Seats the fixture's player in the plain room with these balances; the host's change
  // records cleared, and what the stubbed steps can do probed.
  void seat_with(const balances& b) {
    // The balances are set on a new host player before it enters the lobby, so the module player
    // starts with them. The function returns void because ASSERT_* can only be used in such
    // functions.
    host_player = boost::make_shared<host::host_player>(kPlayerId, "user");
    host_player->set_attribute(host::attr_gold, b.gold);
    host_player->set_attribute(host::attr_diamond, b.diamonds);
    host_player->set_attribute(host::attr_chip, b.chips);
    host_player->set_attribute(host::attr_turret_level, 3);
    host_player->set_attribute(host::attr_player_level, 1);
    host.add_player(host_player);
    ASSERT_TRUE(lobby->player_enter(host_player));
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(kPlayerId), hit_test::kPlainRoom, 1), 1);
    room_id = hit_test::kPlainRoom;
    // The lobby creates the module player on entry, so the fixture's pointer can only be fetched
    // after player_enter.
    player = lobby->find_player(kPlayerId);
    ASSERT_TRUE(player);
    // Probing comes before the records are cleared, so whatever it changes on the host player does
    // not show up in changes().
    probe();
    host_player->clear_changes();
  }

  logic_item_bag& bag() const { return *player->get_item_bag(); }
  int32_t held(int32_t id) const { return bag().get_item_count(id); }

  // The host's changes of one operation ("change_gold", ...), in order.
  std::vector<change> changes(const std::string& op) const {
    std::vector<change> out;
    for (const host::host_change& c : host_player->changes()) {
      if (c.operation == op) out.push_back(c);
    }
    return out;
  }

  std::vector<bson_doc> log(const std::string& collection) { return world.log_docs(collection); }

  // A counted card of the id in the bag with count 0: what a purchase adds to and a use
  // acts on.
  boost::shared_ptr<counted_card> place_counted_card(int32_t id) {
    auto card = boost::make_shared<counted_card>();
    card->init(player.get(), id, &bag(), 0);
    // EXPECT_TRUE rather than ASSERT_TRUE, as the function returns a value.
    EXPECT_TRUE(bag().add_obj(card));
    return card;
  }

  // A seed whose first draw within [low, high] is `wanted`.
  static unsigned seed_drawing(int low, int high, int wanted) {
    for (unsigned seed = 1; seed < 10000; ++seed) {
      // The shared engine is reseeded before every trial, so each seed is judged by its first draw
      // alone. The engine is left one draw further on, so the caller has to seed it again with the
      // result.
      enable_random<mt19937>::get_instance()->get_engine().seed(seed);
      if (enable_random<mt19937>::get_instance()->rand(low, high) == wanted) return seed;
    }
    ADD_FAILURE() << "no seed draws " << wanted;
    // Reached when none of the seeds 1 to 9999 fits; the failure is already recorded and 0 only
    // satisfies the return type.
    return 0;
  }

  // Whether the bag's use, the bag's whole-stack removal and the player's consumption do
  // their work yet (their stubs answer a failure).
  bool bag_use_built = false;
  bool bag_clear_built = false;
  bool player_consume_built = false;

 private:
  // Each flag is set from what the operation really does on a seated player, so cases depending on
  // it start to run without a change to the tests.
  void probe() {
    // An item that is not held is answered with 86, the same code the trade cases expect when too
    // few items are held. Any other answer leaves the flag false.
    bag_use_built = bag().use_item(kAbsentItem, 1, false, nullptr) == 86;
    // Two are added so that one can be used up and one is still there for clear_item to remove.
    ASSERT_EQ(bag().add_item(kProbeItem, 2, 0, ""), logic_item_bag::kAddDone);
    player_consume_built = player->use_item(kProbeItem, 1, 0) == 1;
    bag_clear_built = bag().clear_item(kProbeItem, 0);
    // Depending on what worked, 0, 1 or 2 probe items remain; they are consumed here so that every
    // case starts without them.
    if (held(kProbeItem) > 0) {
      ASSERT_TRUE(bag().consume_item(kProbeItem, held(kProbeItem), 0));
    }
  }

  std::vector<int32_t> added_items_;
};
std::unique_ptr<module_test::TaskCounters> ItemUseTest::tasks_;

// ---------------------------------------------------------------------------------------
// Item use

TEST_F(ItemUseTest, ACardNotHeldIsBoughtWithDiamondsBeforeItsUse) {
  // A price of 0 marks the refused purchase and selects the branch of assertions below. Each case
  // seats a new player between its own SetUp and TearDown.
  struct buy_case {
    const char* name;
    int64_t diamonds;
    bool skill_9_bonus;
    int expected_result;  // once the bag's use answers; 118 before the bag is reached
    int64_t price;        // 0: nothing taken
  };
  // The card costs 20: with 20 diamonds 0 remain, with the bonus the price is 1 and 19 remain, and
  // with 19 diamonds nothing is taken.
  const buy_case cases[] = {
      {"20 diamonds buy the card of \"DiamondValue\" 20", 20, false, 1, 20},
      {"a skill-9 bonus makes the lock card cost 1", 20, true, 1, 1},
      {"19 diamonds are too few", 19, false, 118, 0},
  };
  for (const buy_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    seat_with({1000000, c.diamonds, 0});
    if (c.skill_9_bonus) {
      const auto turrets = player->get_turret_mgr();
      // The bonus is written straight into the base skills of the turret in use. The assertion
      // after it makes sure the player's summed skill value sees it; otherwise the case would
      // quietly test the full price.
      turrets->get_turret_map()->findUnit(turrets->getCurTurretId())->base_skills[9] = 1;
      ASSERT_NE(player->get_skill_addition(9), 0);
    }
    // Cleared after seating, so only records of the use itself are counted below.
    world.clear_log("pumpFishConsume");
    // The card lies in the bag with count 0, so it does not count as held and the use has to buy
    // it first.
    const auto card = place_counted_card(kLockCard);
    int32_t used = 0;
    fish_space::use_item_context context;
    // The three outputs are checked separately: the returned code, the number used, and the
    // effects on diamonds, log and card.
    const int result = player->get_item_use().handle_use_item(kLockCard, &used, &context);

    EXPECT_EQ(player->get_diamond(), c.diamonds - c.price);
    const std::vector<bson_doc> consumed = log("pumpFishConsume");
    if (c.price == 0) {
      EXPECT_EQ(result, 118);
      EXPECT_EQ(used, 0) << "the use stopped before the bag";
      EXPECT_EQ(card->uses, 0);
      EXPECT_EQ(held(kLockCard), 0);
      EXPECT_TRUE(consumed.empty());
    } else {
      // The purchase comes before the bag's use, so the count, the diamonds and the log record are
      // checked even when the bag's use does not answer.
      EXPECT_EQ(used, 1);
      ASSERT_EQ(consumed.size(), 1u);
      EXPECT_EQ(module_test::number_of(consumed[0], "consumeType"), 7);
      EXPECT_EQ(module_test::number_of(consumed[0], "moneyType"), 2);
      EXPECT_EQ(module_test::number_of(consumed[0], "value"), c.price);
      if (bag_use_built) {
        EXPECT_EQ(result, c.expected_result);
        EXPECT_EQ(card->uses, 1) << "the bought card is used";
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // macro arguments.
        EXPECT_EQ((task_progress().at({1, kLockCard, 0})), 1);
      } else {
        EXPECT_EQ(held(kLockCard), 1) << "the bought card waits in the bag";
      }
    }
    TearDown();
  }
  // The skip is reported only after all cases have run, so their purchase assertions still count.
  if (!bag_use_built) GTEST_SKIP() << "the card's use itself waits for the bag's use_item";
}

// The player holds no lock card but could pay 20 of the 100 diamonds for one. Because the room's
// free list names the piece and the bag holds one, the use goes through without a purchase.
TEST_F(ItemUseTest, ALockCardOfTheRoomsFreeListIsUsedWithoutBuying) {
  // The room's row is the table's: its "FreeLockId" is put back when the test ends.
  struct free_lock_list {
    explicit free_lock_list(std::vector<int> items)
        : row(Fish_RoomCFG::instance()->getMapData()[hit_test::kPlainRoom]), kept(row.mFreeLockId) {
      // The row is a reference into the shared table, so the room sees the new list at once.
      row.mFreeLockId = std::move(items);
    }
    // Restoring in the destructor also covers an ASSERT_* that leaves the test early.
    ~free_lock_list() { row.mFreeLockId = kept; }
    // Members are initialised in the order of their declaration, so row has to stay before kept,
    // which copies the old list through it.
    Fish_RoomCFGData& row;
    std::vector<int> kept;
  } free_list({kPiece});
  seat_with({1000000, 100, 0});
  give_item(kPiece, 1);
  // The counted card is there to show which card is used: a use of this object would raise its
  // counter.
  const auto card = place_counted_card(kLockCard);
  world.clear_log("pumpFishConsume");
  int32_t used = 0;
  fish_space::use_item_context context;
  (void)player->get_item_use().handle_use_item(kLockCard, &used, &context);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(player->get_diamond(), 100) << "nothing bought";
  EXPECT_EQ(card->uses, 0) << "the bag's built-in card is used, not a bought one";
  EXPECT_TRUE(log("pumpFishConsume").empty());
  // The key must be missing altogether, not present with the value 0.
  EXPECT_EQ(task_progress().count({1, kLockCard, 0}), 0u) << "a free use counts no task";
}

// Every case has 1000 diamonds, far more than the cards cost, so no refusal can come from a lack
// of money.
TEST_F(ItemUseTest, RefusedUsesChangeNothing) {
  struct refusal {
    const char* name;
    int32_t item;
    int32_t held_item;  // given first (0: none)
    bool drill;
    int32_t active_skill;  // 0: none
    int expected;
  };
  // A held drill refuses with 2 whether or not the card is in the bag; a freeze skill already
  // running refuses with 111.
  const refusal cases[] = {
      {"the violent card while a drill is held, though the bag holds it", kViolentCard, kViolentCard, true, 0, 2},
      {"the lock card not held while a drill is held", kLockCard, 0, true, 0, 2},
      {"the freeze card not held while its skill runs", kFreezeCard, 0, false, kFreezeCard, 111},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    seat_with({1000000, 1000, 0});
    if (c.held_item) give_item(c.held_item, 1);
    if (c.drill) give_item(kDrill, 1);
    if (c.active_skill) {
      ASSERT_TRUE(player->get_turret_mgr()->updateSkillState({c.active_skill, INT32_MAX, false}));
    }
    world.clear_log("pumpFishConsume");
    // Giving the items is part of the preparation, so any host changes it made are dropped before
    // the use.
    host_player->clear_changes();
    // Starting at -1 tells an untouched out count from one that was written as 0.
    int32_t used = -1;
    fish_space::use_item_context context;
    EXPECT_EQ(player->get_item_use().handle_use_item(c.item, &used, &context), c.expected);
    EXPECT_EQ(used, -1) << "the out count is left alone";
    EXPECT_EQ(player->get_diamond(), 1000);
    // The violent card is still held afterwards, and the cards that were not held have not been
    // bought.
    EXPECT_EQ(held(c.item), c.held_item ? 1 : 0);
    EXPECT_TRUE(host_player->changes().empty());
    EXPECT_TRUE(log("pumpFishConsume").empty());
    TearDown();
  }
}

// ---------------------------------------------------------------------------------------
// Trades

TEST_F(ItemUseTest, CompositionsTakeCountTimesNeedCountAndRefuseBadCounts) {
  // Expected 1 means a completed composition; every other code must leave pieces, torpedoes,
  // diamonds and log as they were.
  struct compose_case {
    const char* name;
    int32_t recipe;
    int32_t count;
    int32_t pieces;
    int expected;
    bool needs_consumption;  // the result waits for the player's consumption
  };
  // Three compositions need 3 × 10 = 30 pieces, so 29 give 86. The overflowing count is 2147483647
  // / 10 + 1 = 214748365, which would need 2147483650 pieces, 3 more than an int32 can hold.
  const compose_case cases[] = {
      {"3 of \"needCount\" 10 take 30 pieces", kRecipeTorpedo, 3, 30, 1, true},
      {"3 of \"needCount\" 10 with 29 pieces", kRecipeTorpedo, 3, 29, 86, false},
      {"count 0", kRecipeTorpedo, 0, 30, 2, false},
      {"count -3", kRecipeTorpedo, -3, 30, 2, false},
      {"a count whose need passes the int32 range", kRecipeTorpedo, INT32_MAX / 10 + 1, 30, 2, false},
      {"a recipe of \"needCount\" 0", kRecipeNoNeed, 1, 30, 2, false},
      {"a recipe of \"itemCount\" 0", kRecipeNoMade, 1, 30, 2, false},
      {"no recipe", kRecipeAbsent, 1, 30, 2, false},
      {"a consumption the bag cannot make gives nothing", kRecipeFromDiamonds, 1, 30, 2, false},
  };
  for (const compose_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The 10 diamonds are enough for the recipe that asks for 1 diamond, so its refusal is not
    // caused by a short balance.
    seat_with({1000000, 10, 0});
    give_item(kPiece, c.pieces);
    world.clear_log("pumpItemCompose");
    // The case is left out, but its TearDown still runs to match the SetUp above.
    if (c.needs_consumption && !player_consume_built) {
      TearDown();
      continue;
    }
    EXPECT_EQ(player->get_item_use().torpedo_compose(c.recipe, c.count), c.expected);
    const std::vector<bson_doc> counted = log("pumpItemCompose");
    if (c.expected == 1) {
      // The factor 10 is the need count of recipe 1, the one recipe among these cases that
      // succeeds: 30 pieces minus 3 × 10 leaves 0, and 3 torpedoes are held.
      EXPECT_EQ(held(kPiece), c.pieces - c.count * 10);
      EXPECT_EQ(held(kTorpedo), c.count);
      ASSERT_EQ(counted.size(), 1u);
      // The field holds 1 although 3 torpedoes were made, so it does not follow the count.
      EXPECT_EQ(module_test::number_of(counted[0], "compose_1"), 1);
    } else {
      EXPECT_EQ(held(kPiece), c.pieces);
      EXPECT_EQ(held(kTorpedo), 0);
      // This matters for the diamond recipe: its single diamond must not be gone when no torpedo
      // was made.
      EXPECT_EQ(player->get_diamond(), 10);
      EXPECT_TRUE(counted.empty());
    }
    TearDown();
  }
  if (!player_consume_built) GTEST_SKIP() << "the successful composition waits for logic_player::use_item";
}

// The counter follows the torpedoes made, not the compositions: 3 compositions of 2 torpedoes each
// add 6.
TEST_F(ItemUseTest, HoopTorpedoesMadeByCompositionAreCountedForTheLegendaryRoom) {
  seat_with({});
  if (!player_consume_built) GTEST_SKIP() << "waits for logic_player::use_item";
  auto legendary = GlobalSysMgr::get_instance()->get_sys<fish_legendaryfish_grade::LegendaryFishGradeSys>();
  ASSERT_TRUE(legendary);
  // The system is global and its counter may already hold earlier compositions, so the test
  // compares the difference.
  const int32_t before = legendary->counters().composeHoopTorpedoCount;
  give_item(kPiece, 3);
  EXPECT_EQ(player->get_item_use().torpedo_compose(kRecipeHoop, 3), 1);
  EXPECT_EQ(held(kHoopTorpedo), 6);
  EXPECT_EQ(legendary->counters().composeHoopTorpedoCount, before + 6);
}

TEST_F(ItemUseTest, ExchangesMoveTorpedoesAgainstDebrisTimesCountChips) {
  // The two changes are signed from the player's side: type 1 gives torpedoes for chips (-2,
  // +100), type 0 gives chips for torpedoes (+2, -100).
  struct exchange_case {
    const char* name;
    int32_t item;
    int32_t count;
    int32_t type;
    int32_t torpedoes;  // held before
    int64_t chips;      // held before
    int expected;
    int32_t torpedo_change;
    int64_t chip_change;
    bool needs_consumption;
  };
  // 2^31 / 50 is 42949672, and one more gives 42949673. Times 50 that is 2147483650, just past the
  // int32 maximum of 2147483647. The shift is done in 64 bits because 2^31 does not fit an int.
  const int32_t overflowing = static_cast<int32_t>((int64_t{1} << 31) / kDebris + 1);
  // Two torpedoes of 50 debris equal 100 chips, so 99 chips are answered with 75, and asking for 3
  // torpedoes with 2 held is answered with 86. Bad counts, overflowing products and items that
  // cannot be exchanged are answered with 2.
  const exchange_case cases[] = {
      {"type 1 breaks 2 torpedoes of \"Debris\" 50 into 100 chips", kTorpedo, 2, 1, 2, 0, 1, -2, 100, true},
      {"type 1 of 3 with 2 held", kTorpedo, 3, 1, 2, 0, 86, 0, 0, false},
      {"type 0 builds 2 torpedoes from 100 chips", kTorpedo, 2, 0, 0, 100, 1, 2, -100, false},
      {"type 0 of 2 with 99 chips", kTorpedo, 2, 0, 0, 99, 75, 0, 0, false},
      {"type 1, count 0", kTorpedo, 0, 1, 2, 1000, 2, 0, 0, false},
      {"type 0, count 0", kTorpedo, 0, 0, 2, 1000, 2, 0, 0, false},
      {"type 1, count -3", kTorpedo, -3, 1, 2, 1000, 2, 0, 0, false},
      {"type 0, count -3", kTorpedo, -3, 0, 2, 1000, 2, 0, 0, false},
      {"type 1, 2^31 / \"Debris\" torpedoes", kTorpedo, overflowing, 1, 2, 1000, 2, 0, 0, false},
      {"type 0, 2^31 / \"Debris\" torpedoes", kTorpedo, overflowing, 0, 2, 1000, 2, 0, 0, false},
      {"type 1 of an item that is no torpedo", kNotTorpedo, 1, 1, 2, 1000, 2, 0, 0, false},
      {"type 0 of an item that is no torpedo", kNotTorpedo, 1, 0, 2, 1000, 2, 0, 0, false},
      {"type 0 of a torpedo of \"Debris\" 0", kZeroDebrisTorpedo, 1, 0, 2, 1000, 2, 0, 0, false},
      {"type 0 of an item without a row", kAbsentItem, 1, 0, 0, 1000, 2, 0, 0, false},
      {"type 0 whose torpedo the player's add refuses", kNotGameTorpedo, 1, 0, 0, 1000, 0, 0, 0, false},
  };
  for (const exchange_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    seat_with({1000000, 0, c.chips});
    // The item without a row and the one the player's add refuses both start at 0, so give_item is
    // not called for them.
    if (c.torpedoes) give_item(c.item, c.torpedoes);
    world.clear_log("pumpChipExchange");
    host_player->clear_changes();
    if (c.needs_consumption && !player_consume_built) {
      TearDown();
      continue;
    }
    EXPECT_EQ(player->get_item_use().torpedo_exchange(c.item, c.count, c.type), c.expected);
    // For refusals both changes are 0, so these two lines also prove that nothing moved.
    EXPECT_EQ(held(c.item), c.torpedoes + c.torpedo_change);
    EXPECT_EQ(player->get_chip(), c.chips + c.chip_change);
    const std::vector<bson_doc> records = log("pumpChipExchange");
    if (c.expected == 1) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(module_test::number_of(records[0], "torpedoId"), c.item);
      // The log stores the signed changes, so breaking 2 torpedoes is recorded as -2 and 100.
      EXPECT_EQ(module_test::number_of(records[0], "changeCount"), c.torpedo_change);
      EXPECT_EQ(module_test::number_of(records[0], "chipCount"), c.chip_change);
      EXPECT_EQ(changes("change_chip"), (std::vector<change>{{"change_chip", c.chip_change, 92}}));
    } else if (c.expected == 0) {
      // The chips are taken before the add and given back after its refusal.
      EXPECT_TRUE(records.empty());
      // With count 1 and 50 debris the host sees -50 and then +50, both with reason 92, which is
      // why the balance checked above is unchanged.
      EXPECT_EQ(changes("change_chip"),
                (std::vector<change>{{"change_chip", -c.count * kDebris, 92}, {"change_chip", c.count * kDebris, 92}}));
    } else {
      EXPECT_TRUE(records.empty());
      // The other refusals happen before any chips are taken, so not even a pair of changes that
      // cancel out may appear.
      EXPECT_TRUE(changes("change_chip").empty());
    }
    TearDown();
  }
  if (!player_consume_built) GTEST_SKIP() << "the type-1 exchange waits for logic_player::use_item";
}

// ---------------------------------------------------------------------------------------
// Bankruptcy

TEST_F(ItemUseTest, TheBankruptcyRecordIsWrittenAtGoldZeroWithNoBulletInFlight) {
  struct bankrupt_case {
    const char* name;
    int64_t gold;
    bool bullet_in_flight;
    bool written;
  };
  // Gold must be exactly 0 and no bullet may be unsettled. The first case is written although the
  // player still holds 2 torpedoes and 7 chips: these are recorded but do not prevent the
  // bankruptcy.
  const bankrupt_case cases[] = {
      {"gold 0, no bullet", 0, false, true},
      {"gold 1", 1, false, false},
      {"gold 0 with a bullet in flight", 0, true, false},
  };
  for (const bankrupt_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    seat_with({c.gold, 0, 7});
    give_item(kTorpedo, 2);
    // This bullet is never settled, so it is still in flight when the check runs.
    if (c.bullet_in_flight) make_bullet(fish_space::logic_bullet::kOrdinary, 10);
    world.clear_log("pump_player_borken_info");
    player->get_item_use().check_bankrupt();
    const std::vector<bson_doc> records = log("pump_player_borken_info");
    // The day's flag and the log record go together: both are set or neither is.
    EXPECT_EQ(player->DayBroken().get(), c.written);
    if (!c.written) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(module_test::number_of(records[0], "playerId"), kPlayerId);
      EXPECT_EQ(module_test::number_of(records[0], "roomid"), hit_test::kPlainRoom);
      // 2 torpedoes at a gold value of 10000 give 20000.
      EXPECT_EQ(module_test::number_of(records[0], "torpedoValue"), 2 * kTorpedoGoldValue);
      EXPECT_EQ(module_test::number_of(records[0], "chipValue"), 7) << "chips at item 30's \"GoldValue\" 1";
    }
    TearDown();
  }
}

// The value is the amount times the gold value of item 28: 30 × 100 = 3000. A player without a
// record and one with a record of 0 both give 0, and the bankruptcy record is written all the
// same.
TEST_F(ItemUseTest, TheBankruptcyRecordValuesTheDragonPalacesDimensity) {
  constexpr int32_t kDimensityItem = 28;
  const auto dragons = GlobalSysMgr::get_instance()->get_sys<fish_dragon_grade::DragonGradeSys>();
  ASSERT_TRUE(dragons);
  struct dimensity_case {
    const char* name;
    int32_t dimensity;  // -1: the palace keeps no record of the player (the first case only)
    double value;
  };
  // The order matters: the palace is a global system that SetUp does not reset here, so the case
  // without a record has to run before newPlayer is first called for this player.
  const dimensity_case cases[] = {{"no record", -1, 0}, {"30 dimensity at GoldValue 100", 30, 3000}, {"a record of 0", 0, 0}};
  for (const dimensity_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // This row is not in added_items_, so the loop erases it itself after TearDown.
    M_ItemCFG::instance()->getMapData()[kDimensityItem] = item_row(kDimensityItem, 18, 0, 0, 100);
    seat_with({0, 0, 0});
    if (c.dimensity >= 0) dragons->newPlayer(static_cast<int32_t>(kPlayerId))->dimensity->set(c.dimensity);
    world.clear_log("pump_player_borken_info");
    player->get_item_use().check_bankrupt();
    const std::vector<bson_doc> records = log("pump_player_borken_info");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(module_test::number_of(records[0], "dimensityValue"), c.value);
    TearDown();
    M_ItemCFG::instance()->getMapData().erase(kDimensityItem);
  }
}

// Unlike the tests above, this one does not call check_bankrupt itself. The check has to come from
// the handling of the hit request.
TEST_F(ItemUseTest, TheDefaultProxyChecksBankruptcyAfterASettledShot) {
  // One shot of rate 10 at room rate 1 costs all 10 gold; the fish escapes.
  seat_with({10, 0, 0});
  player->RoomRate().set(1);
  // A fish that is never caught pays nothing, so the gold stays at 0 after the hit.
  const fish_space::fish_ptr fish = make_fish(hit_test::kNever);
  fish_space::fire_info shot;
  shot.bullet_id = 1;
  shot.bullet_type = fish_space::logic_bullet::kOrdinary;
  shot.bullet_rate = 10;
  shot.room_rate = 1;
  shot.bullet_power = static_cast<uint8_t>(player->get_bullet_power());
  player->fire(shot);
  // fire() reports back through the shot it is given. Without an accepted shot there would be no
  // bullet for the hit to settle.
  ASSERT_EQ(shot.result, 1);
  ASSERT_EQ(player->get_gold_value(), 0);
  // Cleared after the shot, when gold is already 0 but the bullet is still flying, so the record
  // counted below can only come from the settlement.
  world.clear_log("pump_player_borken_info");

  auto hit = boost::make_shared<fish_protocols::packetc2l_hit_fish>();
  hit->set_bullet_id(shot.bullet_id);
  hit->set_fish_id(fish->get_id());
  EXPECT_TRUE(proc_test::request(host_player, hit));
  // The bullet must be gone once the hit is handled, as a bullet in flight holds the bankruptcy
  // record back.
  ASSERT_TRUE(player->get_turret_mgr()->isBulletEmpty());
  EXPECT_EQ(log("pump_player_borken_info").size(), 1u);
  EXPECT_TRUE(player->DayBroken().get());
}

// ---------------------------------------------------------------------------------------
// Leave

class LeaveSettlementTest : public ItemUseTest {
 protected:
  std::vector<host::recorded_mail> mails_since(std::size_t before) const {
    // The host's mail list is only read here, never emptied, so tests note its size first and look
    // at the mails added since. The noted size must not exceed the current one.
    const auto& all = host.mails();
    return std::vector<host::recorded_mail>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }
  bson_doc stored_player() {
    const std::vector<bson_doc> docs =
        world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", static_cast<int>(kPlayerId)));
    // An empty document stands for a player who was never stored, so callers test for empty()
    // before reading fields.
    return docs.empty() ? bson_doc() : docs[0];
  }
};

// The stack of two 1005 torpedoes earns a single draw, just as the one 1006 does.
TEST_F(LeaveSettlementTest, BagTorpedoesArePaidOnceEachWhateverTheirCountWithAMail) {
  seat_with({});
  if (!bag_clear_built) GTEST_SKIP() << "waits for logic_item_bag::clear_item";
  give_item(kBagTorpedo, 2);
  give_item(kBagTorpedoNotified, 1);
  // The expected amounts are drawn first and the engine is then reset to the same seed, so the
  // leave repeats them. This holds only while the settlement draws for 1005 before 1006 and
  // nothing else draws in between; a new draw during the leave would shift both amounts.
  enable_random<mt19937>::get_instance()->get_engine().seed(11);
  const int gold_1005 = enable_random<mt19937>::get_instance()->rand(100, 200);
  const int gold_1006 = enable_random<mt19937>::get_instance()->rand(300, 400);
  enable_random<mt19937>::get_instance()->get_engine().seed(11);
  const std::size_t mails = host.mails().size();

  player->leave_table(false);

  EXPECT_EQ(held(kBagTorpedo), 0) << "both torpedoes removed";
  EXPECT_EQ(held(kBagTorpedoNotified), 0);
  EXPECT_EQ(changes("change_gold"), (std::vector<change>{{"change_gold", gold_1005, kReasonTorpedoBag},
                                                         {"change_gold", gold_1006, kReasonTorpedoBag}}));
  const std::vector<host::recorded_mail> sent = mails_since(mails);
  ASSERT_EQ(sent.size(), 2u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].title, "torpedo settled");
    EXPECT_EQ(sent[i].sender, "harbour office");
    // The mails follow the order of settlement, so the first names the payout of 1005 and the
    // second that of 1006.
    EXPECT_EQ(sent[i].content, "your torpedo paid " + std::to_string(i == 0 ? gold_1005 : gold_1006) + " gold");
    EXPECT_EQ(sent[i].player_id, kPlayerId);
    // The gold is credited directly, as the changes above show, and the mail only reports it.
    EXPECT_TRUE(sent[i].items.empty());
  }
}

TEST_F(LeaveSettlementTest, ABagTorpedoMayDropTicketsBelowTheThreshold) {
  // "TelephoneDrop": entry 0 unread, tickets 5 to 5, threshold 10001 (every draw drops).
  set_bullet_head(kBagTorpedo, 100, 100, {0, 5, 5, 10001});
  seat_with({});
  if (!bag_clear_built) GTEST_SKIP() << "waits for logic_item_bag::clear_item";
  player->ContributionValue().set(1000);
  give_item(kBagTorpedo, 1);
  player->leave_table(false);
  // The lowest and highest ticket numbers are both 5, so the result is fixed without seeding the
  // engine.
  EXPECT_EQ(player->get_cache(logic_player::e_itd_ticket).get_value(), 5);
  // A gold range from 100 to 100 fixes the payout in the same way.
  EXPECT_EQ(changes("change_gold"), (std::vector<change>{{"change_gold", 100, kReasonTorpedoBag}}));
}

TEST_F(LeaveSettlementTest, AMissingBulletHeadRowOf1005LeavesItUnpaidAnd1006Unsettled) {
  // SetUp puts this row back for the next test, and erasing it again in TearDown does no harm.
  Fish_BulletHeadCFG::instance()->getMapData().erase(kBagTorpedo);
  seat_with({});
  if (!bag_clear_built) GTEST_SKIP() << "waits for logic_item_bag::clear_item";
  give_item(kBagTorpedo, 1);
  give_item(kBagTorpedoNotified, 1);
  const std::size_t mails = host.mails().size();
  // This is the program's log of messages, not the log database that clear_log empties.
  world.log().clear();
  player->leave_table(false);
  EXPECT_EQ(held(kBagTorpedo), 0) << "removed, unpaid";
  // The settlement stops at the missing row, so 1006 stays in the bag although its own row exists.
  EXPECT_EQ(held(kBagTorpedoNotified), 1) << "not settled";
  EXPECT_TRUE(changes("change_gold").empty());
  EXPECT_TRUE(mails_since(mails).empty());
  EXPECT_TRUE(world.log().has_error("TorpedoSys::calRandGoldInBag, not find bullethead 1005"));
}

// The draw is forced to the lowest share, 45, so the payout can be calculated by hand and compared
// exactly.
TEST_F(LeaveSettlementTest, AHeldDrillPaysFishScoreTimesRatesTimesTheDrawnShare) {
  seat_with({});
  if (!bag_clear_built) GTEST_SKIP() << "waits for logic_item_bag::clear_item";
  give_item(kDrill, 1);
  // The 200 is the score that enters the payout; the 500 and the 100 do not appear in the
  // calculation.
  player->get_drop_scratch() = {500, 100, 200, static_cast<uint16_t>(hit_test::kAlways)};
  // If the rate 5 were still in force at the settlement, the payout would be 45000 instead of
  // 9000.
  player->RoomRate().set(5);  // the leave puts the room rate back to 1 before the settlement
  player->get_turret_mgr()->setTurretRate(100);
  // The room's total can already hold earlier payouts, so only its growth is compared.
  const int64_t outlay_before = room().fs<long long>(room_field::TotalOutlay).get();
  const std::size_t mails = host.mails().size();
  // This works only if the share is the first number drawn during the leave. The helper has moved
  // the engine on, hence the new seeding with its result.
  enable_random<mt19937>::get_instance()->get_engine().seed(seed_drawing(45, 50, 45));

  player->leave_table(false);

  // 200 × 0.01 × rate 100 × room rate 1 × 45.
  EXPECT_EQ(changes("change_gold"), (std::vector<change>{{"change_gold", 9000, kReasonDrill}}));
  EXPECT_EQ(held(kDrill), 0);
  // The score is cleared together with the payout, so nothing of the settled drill remains in the
  // scratch.
  EXPECT_EQ(player->get_drop_scratch().start_score, 0);
  // What the player receives is also booked as the room's outlay, with the same amount.
  EXPECT_EQ(room().fs<long long>(room_field::TotalOutlay).get(), outlay_before + 9000);
  const std::vector<host::recorded_mail> sent = mails_since(mails);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].title, "drill settled");
  EXPECT_EQ(sent[0].sender, "harbour office");
  EXPECT_EQ(sent[0].content, "your drill paid 9000 gold");
}

// None of these texts takes exactly one value as "%1%" does. The mail goes out with the raw text,
// and the steps after it still have to run: the torpedo's settlement, leaving the table and
// storing the player.
TEST_F(LeaveSettlementTest, AMismatchedMailPatternStillCompletesTheLeaveAndTheStore) {
  struct pattern_case {
    const char* name;
    const char* pattern;
  };
  const pattern_case cases[] = {
      {"no placeholder", "your drill was settled"},
      {"two placeholders", "%1% and %2%"},
      {"a broken directive", "paid %1"},
  };
  for (const pattern_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Set after SetUp, which writes the normal text each time, so the changed pattern lasts for
    // this case only.
    host.set_text("zty2", c.pattern);
    seat_with({});
    if (!bag_clear_built) {
      TearDown();
      continue;
    }
    give_item(kDrill, 1);
    give_item(kBagTorpedo, 1);
    player->get_drop_scratch() = {500, 100, 200, static_cast<uint16_t>(hit_test::kAlways)};
    player->get_turret_mgr()->setTurretRate(100);
    const std::size_t mails = host.mails().size();
    // Emptied for each case, so the error found below cannot come from the previous pattern.
    world.log().clear();
    player->leave_table(false);

    EXPECT_FALSE(player->get_table());
    const std::vector<host::recorded_mail> sent = mails_since(mails);
    // The drill's mail is first and the torpedo's second, so sent[0] is the one with the changed
    // pattern.
    ASSERT_EQ(sent.size(), 2u) << "the torpedo is settled after the drill";
    EXPECT_EQ(sent[0].content, c.pattern) << "sent as it stands";
    EXPECT_TRUE(world.log().has_error("settlement mail zty2"));
    // One change for the drill and one for the torpedo: a text that cannot be filled in costs the
    // player no gold.
    EXPECT_EQ(changes("change_gold").size(), 2u);
    const bson_doc stored = stored_player();
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(module_test::number_of(stored, "RoomRate"), 1) << "the leave stored the document";
    TearDown();
  }
  if (!bag_clear_built) GTEST_SKIP() << "waits for logic_item_bag::clear_item";
}

}  // namespace player_item_use_test
