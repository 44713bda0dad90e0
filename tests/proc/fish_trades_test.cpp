// The turret level-up (10111) and the torpedo trades (10127 exchange, 10163 compose)
// through the registry and the in-process host: replies, balances, the bag, the host's
// level calls and notices, and the log documents the MongoDB stand-in received. The rows
// the rules read are added in place for each test; the clock is set, TZ fixed by ctest.
//
// "UpLevelFaill" is read once per process: BRINE_TRADES_NO_LUCK_ROW=1 runs this program
// without the row (its own ctest entry runs only the test of that case).
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_turretlevelcfg.h"
#include "hit_fixture.h"
#include "proc_requests.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_synthesis.h"
#include "host/host_records.h"

namespace fish_trades_test {

using fish_protocols::packetl2c_torpedo_compose_result;
using fish_protocols::packetl2c_torpedo_exchange_result;
using fish_protocols::packetl2c_turret_levelup_result;
using proc_test::replies;
using proc_test::request;

constexpr int32_t kChips = 30;
constexpr int32_t kLuck = 15;
constexpr int32_t kLevelItem = 41;      // "DiamondValue" 7
constexpr int32_t kUnpricedItem = 43;   // "DiamondValue" 0
constexpr int32_t kPiece = 44;          // what the recipes use up
constexpr int32_t kTorpedo = 23;        // "Debris" 20
constexpr int32_t kZeroDebris = 24;     // a torpedo of "Debris" 0
constexpr int32_t kNotTorpedo = 42;     // "Debris" 20, not category 17
constexpr int32_t kRefusedTorpedo = 22; // "ItemGame" 0: the player's add refuses it
constexpr int32_t kAbsentItem = 49999;
// The ordinary, the refused and the non-torpedo item all share this value, so when one of the
// latter two is turned down, a missing price is not the reason.
constexpr int32_t kDebris = 20;
constexpr int32_t kItemDiamonds = 7;
// Goes into the "UpLevelFaill" row. Each failed roll adds this much luck, so 99 points become 106.
constexpr int32_t kLuckPerFailure = 7;
// The turret level that enter gives the player. The rows that matter to a level-up are therefore
// those of 5 and 6.
constexpr int32_t kLevel = 5;

// The id is also part of the log key: composing recipe 1 raises "compose_1".
constexpr int32_t kRecipeTorpedo = 1;  // 10 pieces make 1 torpedo
constexpr int32_t kRecipeNoNeed = 2;   // "needCount" 0
constexpr int32_t kRecipeNoMade = 3;   // "itemCount" 0
constexpr int32_t kRecipeRefused = 4;  // 1 piece makes a torpedo the add refuses
constexpr int32_t kRecipeAbsent = 99;

// Only the exact value "1" selects the run without the row; an unset variable or other text means
// the normal run. The null test comes first because std::string must not be built from a null
// pointer.
bool without_luck_row() {
  const char* flag = std::getenv("BRINE_TRADES_NO_LUCK_ROW");
  return flag && std::string(flag) == "1";
}

// The defaults describe a plain item with no diamond price and no debris value that the player's
// add accepts. A row has to ask for each deviation.
M_ItemCFGData item_row(int32_t id, int category, int diamond_value = 0, int debris = 0, int item_game = 1) {
  M_ItemCFGData row;
  row.mItemId = id;
  row.mItemCategory = category;
  row.mDiamondValue = diamond_value;
  row.mDebris = debris;
  row.mItemGame = item_game;
  row.mRecord = 1;
  return row;
}

// The arguments go from what is used up to what is made: need item and its count, then made item
// and its count.
M_SynthesisData recipe_row(int32_t id, int32_t need_item, int32_t need_count, int32_t item_id, int32_t item_count) {
  M_SynthesisData row;
  row.mId = id;
  row.mneedItem = need_item;
  row.mneedCount = need_count;
  row.mitemId = item_id;
  row.mitemCount = item_count;
  return row;
}

// What the player owns on entering. The bag maps item id to count, and an item left out is simply
// not held.
struct start {
  int64_t diamonds = 0;
  int64_t chips = 0;
  std::map<int32_t, int32_t> bag;
};

class TradesTest : public hit_test::HitTest {
 protected:
  // The looping tests call SetUp and TearDown once per case on top of the calls gtest makes, so
  // both must bear repetition. Rows are assigned by id for this reason: a second run overwrites
  // them and adds no duplicates to the tables.
  void SetUp() override {
    HitTest::SetUp();
    auto& items = M_ItemCFG::instance()->getMapData();
    for (const M_ItemCFGData& row :
         {item_row(kChips, 20), item_row(kLuck, 4), item_row(kLevelItem, 4, kItemDiamonds),
          item_row(kUnpricedItem, 4, 0), item_row(kPiece, 4), item_row(kTorpedo, 17, 0, kDebris),
          item_row(kZeroDebris, 17, 0, 0), item_row(kNotTorpedo, 4, 0, kDebris),
          item_row(kRefusedTorpedo, 17, 0, kDebris, 0)}) {
      items[row.mItemId] = row;
      added_items_.push_back(row.mItemId);
    }
    auto& recipes = M_Synthesis::instance()->getMapData();
    for (const M_SynthesisData& row :
         {recipe_row(kRecipeTorpedo, kPiece, 10, kTorpedo, 1), recipe_row(kRecipeNoNeed, kPiece, 0, kTorpedo, 1),
          recipe_row(kRecipeNoMade, kPiece, 10, kTorpedo, 0), recipe_row(kRecipeRefused, kPiece, 1, kRefusedTorpedo, 1)})
      recipes[row.mId] = row;
    auto& info = Fish_BaseInfo::instance()->getMapData();
    // Either branch settles the row before a request can read it. As the value is read once per
    // process, a test cannot switch between the two states, and each test skips itself in the run
    // that does not suit it.
    if (without_luck_row()) {
      info.erase("UpLevelFaill");
    } else {
      Fish_BaseInfoData row;
      row.mKey = "UpLevelFaill";
      row.mValue = kLuckPerFailure;
      info[row.mKey] = row;
    }
    // The whole level table is copied before a test touches it, because tests both replace and
    // erase rows, and assigning the copy back undoes either.
    kept_levels_ = Fish_TurretLevelCFG::instance()->getMapData();
    // Emptying the collections lets each case expect exactly one document or none, whatever
    // earlier cases logged.
    for (const char* collection : {"pumpChipExchange", "pumpItemCompose", "pumpFishConsume"}) world.clear_log(collection);
  }

  void TearDown() override {
    HitTest::TearDown();
    // Repeated SetUp calls leave the same ids in the list several times. Erasing an id that is
    // already gone does nothing, so the repeats do no harm.
    for (int32_t id : added_items_) M_ItemCFG::instance()->getMapData().erase(id);
    M_Synthesis::instance()->getMapData().clear();
    Fish_TurretLevelCFG::instance()->getMapData() = kept_levels_;
  }

  // The fixture's player in the lobby, at no table, at turret level 5; `made` replaces the
  // plain host player.
  void enter(const start& s, boost::shared_ptr<host::host_player> made = nullptr) {
    host_player = made ? made : boost::make_shared<host::host_player>(kPlayerId, "trader");
    host_player->set_attribute(host::attr_gold, 1000);
    host_player->set_attribute(host::attr_diamond, s.diamonds);
    host_player->set_attribute(host::attr_chip, s.chips);
    host_player->set_attribute(host::attr_turret_level, kLevel);
    host_player->set_attribute(host::attr_player_level, 1);
    host.add_player(host_player);
    ASSERT_TRUE(lobby->player_enter(host_player));
    player = lobby->find_player(kPlayerId);
    ASSERT_TRUE(player);
    // The bag belongs to the player object, so it can be filled only after the lobby has made that
    // player.
    for (const auto& [id, count] : s.bag) give_item(id, count);
    // Forgets the host calls made while entering and filling the bag, so that changes() reports
    // only what the tested request caused.
    host_player->clear_changes();
  }

  // A Fish_TurretLevelCFG row of its own (no OpenRate: the player sits nowhere).
  static void set_level(int32_t id, int up_type, int up_rate, std::vector<int> items, std::vector<int> counts) {
    Fish_TurretLevelCFGData row;
    row.mID = id;
    // As the cases below use it, 0 takes the needed items and raises, while 1 makes the step a
    // matter of chance. There an up_rate of 0 fails and 10001 succeeds, so no test depends on a
    // random number.
    row.mUpType = up_type;
    row.mUpRate = up_rate;
    row.mNeedItems = std::move(items);
    row.mNeedCount = std::move(counts);
    Fish_TurretLevelCFG::instance()->getMapData()[id] = row;
  }

  int32_t held(int32_t id) const { return player->get_item_bag()->get_item_count(id); }

  // Picks out the host calls of one operation name, in their original order, counted from the
  // clear_changes at the end of enter.
  std::vector<host::host_change> changes(const std::string& op) const {
    std::vector<host::host_change> out;
    for (const host::host_change& c : host_player->changes())
      if (c.operation == op) out.push_back(c);
    return out;
  }

  // The caller names the reply type R and the request type is deduced. Replies accumulate on the
  // host, so exactly one more than before is required, and an empty R stands in when none came,
  // which keeps back() off an empty vector.
  template <class R, class M>
  R answer(const boost::shared_ptr<M>& msg) {
    const std::size_t before = replies<R>(*host_player).size();
    EXPECT_TRUE(request(host_player, msg));
    const std::vector<R> got = replies<R>(*host_player);
    EXPECT_EQ(got.size(), before + 1);
    return got.size() > before ? got.back() : R();
  }

  packetl2c_turret_levelup_result level_up() {
    auto msg = boost::make_shared<fish_protocols::packetc2l_turret_levelup>();
    // Each level-up in these tests asks for luck to be used. The reply is expected not to carry
    // the field back.
    msg->set_uselucky(true);
    return answer<packetl2c_turret_levelup_result>(msg);
  }
  // In the cases below type 1 sells torpedoes for chips and type 0 buys them with chips.
  packetl2c_torpedo_exchange_result exchange(int32_t type, int32_t id, int32_t count) {
    auto msg = boost::make_shared<fish_protocols::packetc2l_torpedo_exchange>();
    msg->set_type(type);
    msg->set_torpedo_id(id);
    msg->set_torpedo_count(count);
    return answer<packetl2c_torpedo_exchange_result>(msg);
  }
  // The type has no bearing on the outcome: the case table sends 7 and the two-compose test leaves
  // it at 0, and both succeed.
  packetl2c_torpedo_compose_result compose(int32_t id, int32_t count, int32_t type = 0) {
    auto msg = boost::make_shared<fish_protocols::packetc2l_torpedo_compose>();
    msg->set_type(type);
    msg->set_compose_id(id);
    msg->set_compose_count(count);
    return answer<packetl2c_torpedo_compose_result>(msg);
  }

  std::vector<bson_doc> log(const std::string& collection) { return world.log_docs(collection); }

  // A day and time of the fixed zone; the log's day stamps are its midnight.
  module_test::ScopedClock clock{module_test::local_time(2026, 3, 10, 15, 20)};
  // local_time gives seconds while the documents hold milliseconds, hence the factor of 1000.
  const double midnight_ms = static_cast<double>(module_test::local_time(2026, 3, 10)) * 1000;

 private:
  std::vector<int32_t> added_items_;
  // getMapData returns a reference. Stripping it makes this member a real copy; otherwise it would
  // name the live table and there would be nothing to restore from.
  std::remove_reference_t<decltype(Fish_TurretLevelCFG::instance()->getMapData())> kept_levels_;
};

// ---------------------------------------------------------------------------------------
// Level-up

TEST_F(TradesTest, LevelUpPaysItemsOrDiamondsAndRollsForChanceSteps) {
  if (without_luck_row()) GTEST_SKIP() << "run without the luck row by its own entry";
  struct level_case {
    const char* name;
    bool own_row;  // a row for level 5
    int up_type, up_rate;
    std::vector<int> items, counts;
    bool next_row;  // a row for level 6
    start before;
    int result;
    bool used_diamonds;
    int32_t level_items, luck;  // held after: the need item (or 41), luck points
    int64_t diamonds;           // after
    // Only diamonds are logged under this kind: a step paid entirely in items expects no document.
    int64_t consumed;           // the kind-3 record's value; 0: none
    bool noticed;
  };
  const std::vector<int> x = {kLevelItem}, three = {3};
  // Result 1 is a raise, 35 a missing next level, 118 too few diamonds, 2 a need that cannot be
  // met or priced, and 85 a failed roll. Holding 1 of 3 items costs 2 x 7 = 14 diamonds plus the
  // held one, so 13 diamonds change nothing. A chance step leaves a full set of items alone, but a
  // short set is topped up and used before the roll, and a failure does not give it back.
  const level_case cases[] = {
      {"exactly 3 of the item, UpType 0", true, 0, 0, x, three, true, {0, 0, {{kLevelItem, 3}}},
       1, false, 0, 0, 0, 0, false},
      {"no row for level 6", true, 0, 0, x, three, false, {0, 0, {{kLevelItem, 3}}}, 35, false, 3, 0, 0, 0, false},
      {"short by 2: 2 x DiamondValue 7 diamonds, the held one removed", true, 0, 0, x, three, true,
       {14, 0, {{kLevelItem, 1}}}, 1, true, 0, 0, 0, 14, false},
      {"short by 2 with 13 diamonds", true, 0, 0, x, three, true, {13, 0, {{kLevelItem, 1}}}, 118, false, 1, 0, 13, 0,
       false},
      {"short of an item of DiamondValue 0", true, 0, 0, {kUnpricedItem}, three, true, {1000, 0, {{kUnpricedItem, 1}}},
       2, false, 1, 0, 1000, 0, false},
      {"short of an item without a row", true, 0, 0, {kAbsentItem}, three, true, {1000, 0, {}}, 2, false, 0, 0, 1000,
       0, false},
      {"empty NeedItems", true, 0, 0, {}, three, true, {1000, 0, {{kLevelItem, 3}}}, 2, false, 3, 0, 1000, 0, false},
      {"empty NeedCount", true, 0, 0, x, {}, true, {1000, 0, {{kLevelItem, 3}}}, 2, false, 3, 0, 1000, 0, false},
      {"by chance with 100 luck: no roll, the luck cleared, the items kept", true, 1, 0, x, three, true,
       {0, 0, {{kLevelItem, 3}, {kLuck, 100}}}, 1, false, 3, 0, 0, 0, false},
      {"by chance with 99 luck and UpRate 0", true, 1, 0, x, three, true, {0, 0, {{kLevelItem, 3}, {kLuck, 99}}}, 85,
       false, 3, 99 + kLuckPerFailure, 0, 0, true},
      {"by chance with UpRate above 10000", true, 1, 10001, x, three, true, {0, 0, {{kLevelItem, 3}}}, 1, false, 3, 0,
       0, 0, false},
      {"a diamond top-up before a failed roll stays spent", true, 1, 0, x, three, true, {14, 0, {{kLevelItem, 1}}}, 85,
       true, 0, kLuckPerFailure, 0, 14, true},
      {"a level without a row of its own rises for free", false, 0, 0, x, three, true, {0, 0, {{kLevelItem, 1}}}, 1,
       false, 1, 0, 0, 0, false},
  };
  for (const level_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives every case a new player, empty logs and the original tables. gtest's own SetUp has
    // already run once by now.
    SetUp();
    // Both rows go first, so that own_row and next_row alone decide which levels exist in this
    // case. TearDown brings the erased rows back.
    Fish_TurretLevelCFG::instance()->getMapData().erase(kLevel);
    Fish_TurretLevelCFG::instance()->getMapData().erase(kLevel + 1);
    if (c.own_row) set_level(kLevel, c.up_type, c.up_rate, c.items, c.counts);
    if (c.next_row) set_level(kLevel + 1, 0, 0, x, three);
    enter(c.before);
    const packetl2c_turret_levelup_result got = level_up();
    const bool rose = c.result == 1;
    EXPECT_EQ(got.result(), c.result);
    EXPECT_EQ(got.usediamond(), c.used_diamonds);
    EXPECT_FALSE(got.has_uselucky());
    // The in-process host raises at once: the level read after the raise, plus 1.
    EXPECT_EQ(got.cur_lv(), rose ? kLevel + 2 : kLevel);
    EXPECT_EQ(got.cur_lucky(), c.luck);
    // With an empty NeedItems there is no items[0] to look at, so item 41 is checked instead and
    // must be untouched.
    EXPECT_EQ(held(c.items.empty() ? kLevelItem : c.items[0]), c.level_items);
    // The luck in the reply must match the bag, so both are held against the same number.
    EXPECT_EQ(held(kLuck), c.luck);
    EXPECT_EQ(player->get_diamond(), c.diamonds);
    EXPECT_EQ(host_player->get_attribute(host::attr_turret_level), rose ? kLevel + 1 : kLevel);
    EXPECT_EQ(changes("add_turret_level").size(), rose ? 1u : 0u);
    const std::vector<bson_doc> consumed = log("pumpFishConsume");
    if (c.consumed) {
      ASSERT_EQ(consumed.size(), 1u);
      // The document carries the start of the day and not the 15:20 at which the request was made.
      EXPECT_EQ(module_test::number_of(consumed[0], "time"), midnight_ms);
      EXPECT_EQ(module_test::number_of(consumed[0], "consumeType"), 3);
      EXPECT_EQ(module_test::number_of(consumed[0], "moneyType"), 2);
      EXPECT_EQ(module_test::number_of(consumed[0], "value"), c.consumed);
    } else {
      EXPECT_TRUE(consumed.empty());
    }
    // Diamonds reach the host at the flush.
    player->flush_currency_to_host();
    EXPECT_EQ(host_player->get_attribute(host::attr_diamond), c.diamonds);
    const std::vector<std::array<int32_t, 4>> notices = host_player->levelup_notices();
    // Only the two failed rolls send a notice. Raises and refusals must stay silent.
    if (c.noticed) {
      EXPECT_EQ(notices, (std::vector<std::array<int32_t, 4>>{{10, 1, 0, 0}}));
    } else {
      EXPECT_TRUE(notices.empty());
    }
    // An ASSERT that fails above returns before this line. gtest's own TearDown still runs then
    // and restores the tables.
    TearDown();
  }
}

// A host that applies a turret raise later, as a host may.
class deferred_raise_player final : public host::host_player {
 public:
  using host::host_player::host_player;
  // Notes the raise without passing it on, so the host's level still reads 5 when the reply is
  // built.
  void add_turret_level(int32_t levels) override { pending += levels; }
  int32_t pending = 0;
};

// cur_lv is the level read from the host after the raise, plus 1, however the host applies it.
TEST_F(TradesTest, LevelUpAnswersTheLevelReadAfterTheRaisePlusOne) {
  if (without_luck_row()) GTEST_SKIP() << "run without the luck row by its own entry";
  struct raise_case {
    const char* name;
    bool deferred;
    int32_t cur_lv;
  };
  // Raised at once, the level reads 6 and the reply is 7. Raised later, it still reads 5 and the
  // reply is 6, although the raise was granted in both cases.
  const raise_case cases[] = {{"raised at once", false, kLevel + 2}, {"raised later", true, kLevel + 1}};
  for (const raise_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // UpType 0 with exactly the 3 items needed makes the raise certain, so the two cases differ
    // only in how the host applies it.
    set_level(kLevel, 0, 0, {kLevelItem}, {3});
    set_level(kLevel + 1, 0, 0, {kLevelItem}, {3});
    // The pointer keeps its derived type so that pending can be read afterwards. In the plain case
    // it is null, and enter then makes the ordinary host player.
    auto deferred = c.deferred ? boost::make_shared<deferred_raise_player>(kPlayerId, "trader") : nullptr;
    enter({0, 0, {{kLevelItem, 3}}}, deferred);
    const packetl2c_turret_levelup_result got = level_up();
    EXPECT_EQ(got.result(), 1);
    EXPECT_EQ(got.cur_lv(), c.cur_lv);
    if (deferred) {
      EXPECT_EQ(deferred->pending, 1);
    }
    TearDown();
  }
}

TEST_F(TradesTest, WithoutTheLuckRowAFailedRollGainsNoLuckAndLogsOneTableError) {
  if (!without_luck_row()) GTEST_SKIP() << "run by proc_fish_trades_no_luck_row_test";
  // A chance step with UpRate 0 and luck below 100 can only fail, so both rounds reach the place
  // where luck would be gained.
  set_level(kLevel, 1, 0, {kLevelItem}, {3});
  set_level(kLevel + 1, 0, 0, {kLevelItem}, {3});
  enter({0, 0, {{kLevelItem, 3}, {kLuck, 40}}});
  // Two failures are needed to tell once per process from once per failure. With the row present,
  // the luck would have gone from 40 to 54.
  for (int i = 0; i < 2; ++i) {
    const packetl2c_turret_levelup_result got = level_up();
    EXPECT_EQ(got.result(), 85);
    EXPECT_EQ(got.cur_lucky(), 40);
  }
  EXPECT_EQ(held(kLuck), 40);
  // The notice does not depend on the luck row: each failed roll still sends its own.
  EXPECT_EQ(host_player->levelup_notices().size(), 2u);
  std::size_t errors = 0;
  // Adds 1 for each error line that mentions the key and 0 for the rest, so unrelated errors do
  // not upset the count.
  for (const std::string& line : world.log().error_lines()) errors += line.find("UpLevelFaill") != std::string::npos;
  EXPECT_EQ(errors, 1u);
}

// ---------------------------------------------------------------------------------------
// Torpedoes

TEST_F(TradesTest, ExchangesTradeTorpedoesForDebrisChipsAndRefusalsChangeNothing) {
  if (without_luck_row()) GTEST_SKIP();
  struct exchange_case {
    const char* name;
    int32_t type, item, count;
    int32_t torpedoes;  // held before
    int64_t chips;      // before
    bool chips_unpriced;  // item 30 without its M_ItemCFG row
    int result;
    int32_t torpedo_change;
    int64_t chip_change;
  };
  // 2147483648 / 20 + 1 is 107374183, which fits in 32 bits, but times 20 it is 2147483660, just
  // past the largest int32 of 2147483647.
  const int32_t beyond_32_bits = static_cast<int32_t>((int64_t{1} << 31) / kDebris + 1);
  // Three torpedoes sell for 3 x 20 = 60 chips and two cost 40, so 39 chips are one too few.
  // Result 86 means too few torpedoes, 75 too few chips and 2 a request turned down. In the case
  // beyond 32 bits the player holds 2^40 chips, enough to pay, so only the range can be the
  // reason. A failed hand-over is undone in both directions, with result 0 when buying and 2 when
  // selling.
  const exchange_case cases[] = {
      {"sell 3 of Debris 20", 1, kTorpedo, 3, 3, 0, false, 1, -3, 60},
      {"sell 3 with 2 held", 1, kTorpedo, 3, 2, 0, false, 86, 0, 0},
      {"buy 2 with 39 chips", 0, kTorpedo, 2, 0, 39, false, 75, 0, 0},
      {"buy 2 with 40 chips", 0, kTorpedo, 2, 0, 40, false, 1, 2, -40},
      {"sell an item that is no torpedo", 1, kNotTorpedo, 1, 1, 100, false, 2, 0, 0},
      {"buy an item that is no torpedo", 0, kNotTorpedo, 1, 0, 100, false, 2, 0, 0},
      {"sell a torpedo of Debris 0", 1, kZeroDebris, 1, 1, 100, false, 2, 0, 0},
      {"buy a torpedo of Debris 0", 0, kZeroDebris, 1, 0, 100, false, 2, 0, 0},
      {"buy an item without a row", 0, kAbsentItem, 1, 0, 100, false, 2, 0, 0},
      {"sell 0", 1, kTorpedo, 0, 3, 100, false, 2, 0, 0},
      {"buy -5", 0, kTorpedo, -5, 3, 100, false, 2, 0, 0},
      {"sell -5", 1, kTorpedo, -5, 3, 100, false, 2, 0, 0},
      {"buy chips beyond 32 bits", 0, kTorpedo, beyond_32_bits, 0, int64_t{1} << 40, false, 2, 0, 0},
      {"buy a torpedo the bag refuses: the chips come back", 0, kRefusedTorpedo, 2, 0, 100, false, 0, 0, 0},
      {"sell when the chips cannot be paid: the torpedoes come back", 1, kTorpedo, 3, 3, 0, true, 2, 0, 0},
  };
  for (const exchange_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    start s{0, c.chips, {}};
    // Cases that hold none leave the bag empty, so no item is ever given with a count of 0.
    if (c.torpedoes) s.bag[c.item] = c.torpedoes;
    enter(s);
    // Removed only after enter, so the player starts normally and just the payout of chips fails.
    // The next SetUp puts the row back.
    if (c.chips_unpriced) M_ItemCFG::instance()->getMapData().erase(kChips);
    const packetl2c_torpedo_exchange_result got = exchange(c.type, c.item, c.count);
    EXPECT_EQ(got.result(), c.result);
    // Type, id and count come back as they were sent, even in a refusal: a request for -5 is
    // answered with -5.
    EXPECT_EQ(got.type(), c.type);
    EXPECT_EQ(got.torpedo_id(), c.item);
    EXPECT_EQ(got.torpedo_count(), c.count);
    EXPECT_EQ(held(c.item), c.torpedoes + c.torpedo_change);
    EXPECT_EQ(player->get_chip(), c.chips + c.chip_change);
    // No flush is called here, unlike in the level-up test, so chips must have reached the host by
    // the time the reply is there.
    EXPECT_EQ(host_player->get_attribute(host::attr_chip), c.chips + c.chip_change);
    const std::vector<bson_doc> records = log("pumpChipExchange");
    if (c.result == 1) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(module_test::number_of(records[0], "torpedoId"), c.item);
      // Both numbers are signed from the player's side: a sale logs -3 torpedoes and 60 chips, a
      // purchase 2 torpedoes and -40 chips.
      EXPECT_EQ(module_test::number_of(records[0], "changeCount"), c.torpedo_change);
      EXPECT_EQ(module_test::number_of(records[0], "chipCount"), c.chip_change);
    } else {
      EXPECT_TRUE(records.empty());
    }
    TearDown();
  }
}

TEST_F(TradesTest, ComposesUseCountTimesNeedCountAndRefusalsChangeNothing) {
  if (without_luck_row()) GTEST_SKIP();
  struct compose_case {
    const char* name;
    int32_t recipe, count;
    int32_t pieces;  // held before
    int result;
    int32_t pieces_after, made;
    int32_t made_item;
  };
  // Three of recipe 1 need 3 x 10 = 30 pieces, so 29 is refused with 86 and nothing is taken. In
  // the overflow case the count is 214748365, and ten times that is 2147483650, past the int32
  // limit. The last case needs 2 x 1 pieces and has enough, but the torpedo is refused, so all 30
  // must be there again.
  const compose_case cases[] = {
      {"3 of needCount 10 with 30 pieces", kRecipeTorpedo, 3, 30, 1, 0, 3, kTorpedo},
      {"3 of needCount 10 with 29 pieces", kRecipeTorpedo, 3, 29, 86, 29, 0, kTorpedo},
      {"an unknown recipe", kRecipeAbsent, 1, 30, 2, 30, 0, kTorpedo},
      {"count 0", kRecipeTorpedo, 0, 30, 2, 30, 0, kTorpedo},
      {"count -5", kRecipeTorpedo, -5, 30, 2, 30, 0, kTorpedo},
      {"a need beyond 32 bits", kRecipeTorpedo, INT32_MAX / 10 + 1, 30, 2, 30, 0, kTorpedo},
      {"a recipe of needCount 0", kRecipeNoNeed, 1, 30, 2, 30, 0, kTorpedo},
      {"a recipe of itemCount 0", kRecipeNoMade, 1, 30, 2, 30, 0, kTorpedo},
      {"a made item the bag refuses: the pieces come back", kRecipeRefused, 2, 30, 2, 30, 0, kRefusedTorpedo},
  };
  for (const compose_case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    enter({0, 0, {{kPiece, c.pieces}}});
    const packetl2c_torpedo_compose_result got = compose(c.recipe, c.count, 7);
    EXPECT_EQ(got.result(), c.result);
    EXPECT_EQ(got.compose_id(), c.recipe);
    EXPECT_EQ(got.compose_count(), c.count);
    EXPECT_EQ(held(kPiece), c.pieces_after);
    EXPECT_EQ(held(c.made_item), c.made);
    const std::vector<bson_doc> counted = log("pumpItemCompose");
    if (c.result == 1) {
      ASSERT_EQ(counted.size(), 1u);
      // The counter goes up once per successful request and not per item made: composing 3 at once
      // still logs 1.
      EXPECT_EQ(module_test::number_of(counted[0], "compose_" + std::to_string(c.recipe)), 1);
    } else {
      EXPECT_TRUE(counted.empty());
    }
    TearDown();
  }
}

TEST_F(TradesTest, TwoComposesOfADayRaiseTheRecipesKeyOfTheDaysDocumentByTwo) {
  if (without_luck_row()) GTEST_SKIP();
  enter({0, 0, {{kPiece, 60}}});
  EXPECT_EQ(compose(kRecipeTorpedo, 1).result(), 1);
  // Still the same day at its last minute, so the second compose must land in the same document as
  // the first.
  clock.set(module_test::local_time(2026, 3, 10, 23, 59));
  EXPECT_EQ(compose(kRecipeTorpedo, 5).result(), 1);
  // The two requests use 1 x 10 + 5 x 10 = 60 pieces and make 6 torpedoes, while the counter below
  // reads 2, one for each request.
  EXPECT_EQ(held(kPiece), 0);
  EXPECT_EQ(held(kTorpedo), 6);
  const std::vector<bson_doc> counted = log("pumpItemCompose");
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(module_test::number_of(counted[0], "genTime"), midnight_ms);
  EXPECT_EQ(module_test::number_of(counted[0], "compose_1"), 2);
}

}  // namespace fish_trades_test
