// The item bag's use and expiry side, against the in-process host and the MongoDB
// stand-in: consuming and clearing by the write rules, the bag side of a use (built-in
// cards, the freeze card in a boss stage, the room's tally, what a use consumes and with
// which reason), the end times of new items by "ResetSettings", expiry on the bag's tick
// (in-use copies first, nothing asked before the earliest end) and the document's load.
// The item kind here is the suite's own: it answers a set code and records its calls.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "host/host_support.h"
#include "module_world.h"
#include "seat_doubles.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace item_bag_use_test {

using fish_space::logic_item;
using fish_space::logic_item_bag;
using fish_space::logic_player;
using fish_space::use_item_context;
using module_test::local_time;
using module_test::number_of;

// Serves both as the key of the room row and as the number the table is built with, so the two
// must stay the same.
constexpr int32_t kRoom = 1;
// Must not be 0: a context the kind never reached is expected to show 0, and the two cases have to
// be told apart.
constexpr int32_t kShownScore = 42;
constexpr int32_t kUnknownCategory = 99;

// What the suite's kind was asked, reset by each test.
struct kind_calls {
  int answer = 1;                   // of on_used
  int uses = 0;                     // on_used calls
  int expiry_checks = 0;            // is_expired calls
  std::vector<std::string> expired;  // on_expired, "copy <id>" or "item <id>"
};
// Global because the kind maker is a plain function that gets only a category, so the items it
// makes have no other way to reach the running test.
kind_calls g_calls;

// A kind that answers g_calls.answer, shows kShownScore in the use's context and records
// its expiry checks and actions.
class test_kind : public logic_item {
 public:
  // Set by hand on the one item that stands for a copy in use; it changes only the label in the
  // expiry record, which lets the test check the order.
  bool copy = false;  // an in-use copy

  // The context is optional, so it is checked before the score is written. The answer comes from
  // g_calls, which lets a case make the kind refuse.
  int on_used() override {
    ++g_calls.uses;
    if (use_context_) use_context_->score = kShownScore;
    return g_calls.answer;
  }
  // Counts the question and leaves the answer to logic_item, so the real rule decides about expiry
  // while the counter shows whether the bag asked at all.
  bool is_expired() override {
    ++g_calls.expiry_checks;
    return logic_item::is_expired();
  }
  // Only records the call. An item that is gone after an update was therefore removed by the bag
  // and not by its own action.
  void on_expired() override {
    g_calls.expired.push_back((copy ? "copy " : "item ") + std::to_string(get_int(item_id)));
  }
};

// The unknown category gets a null pointer; each other category gets the same kind, so differences
// between categories seen in the tests don't come from the kind.
boost::shared_ptr<logic_item> make_test_kind(int32_t category) {
  if (category == kUnknownCategory) return boost::shared_ptr<logic_item>();
  return boost::make_shared<test_kind>();
}

// The four columns that differ between the items; SetUpTestSuite copies them into the table's own
// row type.
struct item_row {
  int id;
  int category;
  int reset;
  int need_remove;
};
// Cards (5 lock, 6 plain, 8 freeze, 9 call-up, 17 violent), a plain item, the turret item
// 400, the warheads 1005 and 1006, timed items by category and "ResetSettings", a power
// card with a "ResetSettings" that its category ignores, and an unknown category.
constexpr item_row kItems[] = {
    {5, 11, 0, 1},   {6, 11, 0, 0},   {8, 11, 0, 1},    {9, 13, 0, 1},    {17, 11, 0, 1},  {100, 25, 0, 1},
    {400, 16, 0, 1}, {1005, 16, 0, 1}, {1006, 25, 0, 1}, {201, 4, 1, 0},   {202, 5, 2, 0},  {203, 6, 3, 0},
    {204, 22, 4, 0}, {205, 4, 5, 0},   {206, 4, 0, 0},   {207, 11, 1, 0},  {208, 22, 7, 0}, {299, kUnknownCategory, 0, 0},
};

// The table the player sits at, with the scene's boss stage and the room's tally.
struct use_table : module_test::PlayerTable {
  // The defaulted comparison is what allows a whole vector of tallies to be compared with the
  // expected one.
  struct tally {
    player_id_t player;
    int32_t item, count;
    bool operator==(const tally&) const = default;
  };
  use_table() : PlayerTable(kRoom, kRoom) {}
  // Answers from the field at the moment of the call, so a case only has to set boss before it
  // uses an item.
  bool in_boss_stage() const override { return boss; }
  void count_item_use(player_id_t player_id, int32_t item_id, int32_t count) override {
    tallies.push_back({player_id, item_id, count});
  }
  bool boss = false;
  std::vector<tally> tallies;
};

class ItemBagUseTest : public ::testing::Test {
 protected:
  // Runs once for the suite. The item and room rows live in process-wide tables and aren't rebuilt
  // for each test, so a test that changed a row would change it for the tests after it.
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get();
    plug_log_systems();
    GlobalSysMgr::get_instance()->init();
    auto& items = M_ItemCFG::instance()->getMapData();
    // Emptied first, so that an id outside kItems, such as 9999, really has no row.
    items.clear();
    for (const item_row& r : kItems) {
      M_ItemCFGData row;
      row.mItemId = r.id;
      row.mItemCategory = r.category;
      row.mResetSettings = r.reset;
      row.mNeedRemove = r.need_remove;
      row.mRecord = 1;
      items[r.id] = row;
    }
    Fish_RoomCFGData room;
    room.mRoomID = kRoom;
    room.mRoomType = 1;
    Fish_RoomCFG::instance()->getMapData()[kRoom] = room;
  }

  // The world is shared by the tests, so failures, player documents, item records and log lines of
  // the test before are cleared here. The clock is set to a Tuesday at 10:00, from which the
  // expected ends are worked out.
  void SetUp() override {
    world.mongo().clear_failures();
    world.clear_game(tbl_brinemor_player);
    world.clear_log("pumpPlayerItem");
    world.log().clear();
    set_clock(local_time(2026, 12, 15, 10, 0, 0));
    g_calls = kind_calls();
  }
  // The time is held by a process-wide helper, so a time set by the last test would otherwise stay
  // in force for whatever runs next.
  void TearDown() override { ToolHelper::get_instance()->setTime(0); }

  // A player entered with the id, its bag making the suite's kind.
  boost::shared_ptr<logic_player> enter(int64_t id) {
    // Host and player are tied to each other before on_enter. The kind maker is set only after it,
    // so items loaded from a stored document on entry aren't of the suite's kind; tests using this
    // helper add theirs afterwards. The commands of the entry itself are dropped.
    auto host = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
    hosts_.push_back(host);
    auto player = logic_player::create();
    player->set_player(host);
    host->set_phandler(player);
    EXPECT_TRUE(player->on_enter(nullptr));
    player->get_item_bag()->set_kind_maker(make_test_kind);
    world.mongo().clear_commands();
    return player;
  }
  // Holds `count` of the item (written as the bag writes an add).
  static void hold(logic_item_bag& bag, int32_t id, int32_t count) {
    // Goes around add_item, so none of its rules by category apply. A failed assertion here leaves
    // only this helper, not the test that called it.
    boost::shared_ptr<logic_item> item = bag.create_item(id, count);
    ASSERT_TRUE(item) << id;
    bag.store_item(item, true);
  }
  // The stored items of the player: id → {count, end in seconds}.
  std::map<int, std::pair<long long, long long>> stored_items(int64_t player_id) {
    // The map stays empty when the player doesn't have exactly one document or the document has no
    // items, so a caller sees "no such item" in these cases. If an id were stored twice, the later
    // element would win.
    std::map<int, std::pair<long long, long long>> out;
    const auto docs =
        world.game_docs(tbl_brinemor_player, bson_doc().add(fld_player_id, static_cast<int>(player_id)));
    if (docs.size() != 1) return out;
    const auto items = docs[0].get("items");
    if (!items) return out;
    const bson_doc array = items->sub_doc();  // the elements point into it
    for (const bson_elem& e : array.elements()) {
      const bson_doc item = e.sub_doc();
      // Dates are stored in milliseconds and the tests count in seconds, hence the division by
      // 1000. An end that can't be read as a number becomes -1, which keeps it apart from 0, an
      // item without an end.
      const double end = number_of(item, "end_time");
      out[static_cast<int>(number_of(item, "item_id"))] = {static_cast<long long>(number_of(item, "item_count")),
                                                           std::isnan(end) ? -1 : static_cast<long long>(end) / 1000};
    }
    return out;
  }
  // The item-change records of the item as {addCount, reason}, oldest first.
  std::vector<std::pair<int, int>> item_records(int32_t item_id) {
    std::vector<std::pair<int, int>> out;
    for (const bson_doc& d : world.log_docs("pumpPlayerItem", bson_doc().add("itemId", item_id))) {
      out.push_back({static_cast<int>(number_of(d, "addCount")), static_cast<int>(number_of(d, "reason"))});
    }
    return out;
  }
  static void set_clock(time_t when) { ToolHelper::get_instance()->setTime(when); }

  module_test::ModuleWorld& world = module_test::ModuleWorld::get();
  std::vector<boost::shared_ptr<host::host_player>> hosts_;
};

// Each case starts with 3 of item 100 and takes with reason 7. A refused call must leave bag,
// document and log as they were; one that succeeds writes at once or waits for the store,
// depending on whether the player is seated.
TEST_F(ItemBagUseTest, ConsumeAndClearTakeByTheWriteRules) {
  enum op { consume, clear };
  struct Case {
    const char* what;
    bool seated;
    op how;
    int32_t item;
    int32_t n;  // consume only
    bool answer;
    int32_t held_after;
    long long stored_after;  // at once; 0: no element
    std::vector<std::pair<int, int>> records;
  } cases[] = {
      {"consuming 0", false, consume, 100, 0, false, 3, 3, {}},
      {"consuming -1", false, consume, 100, -1, false, 3, 3, {}},
      {"consuming more than held", false, consume, 100, 4, false, 3, 3, {}},
      {"consuming an item not held", false, consume, 6, 1, false, 3, 3, {}},
      {"consuming 1 of 3: set at once", false, consume, 100, 1, true, 2, 2, {{-1, 7}}},
      {"consuming all away from a table: pulled at once", false, consume, 100, 3, true, 0, 0, {{-3, 7}}},
      {"consuming all at a table: kept for the store", true, consume, 100, 3, true, 0, 3, {{-3, 7}}},
      {"clearing away from a table", false, clear, 100, 0, true, 0, 0, {{-3, 7}}},
      {"clearing at a table", true, clear, 100, 0, true, 0, 3, {{-3, 7}}},
      {"clearing an item not held", false, clear, 6, 0, false, 3, 3, {}},
  };
  int64_t id = 3000;
  for (const Case& c : cases) {
    auto player = enter(++id);
    logic_item_bag& bag = *player->get_item_bag();
    // Done before the player sits down, so the document holds 3 from the start. That is the 3 the
    // seated cases still expect after the item has left the bag.
    hold(bag, 100, 3);
    // Leaves only the records of the consume or clear itself.
    world.clear_log("pumpPlayerItem");
    use_table table;
    if (c.seated) {
      ASSERT_TRUE(player->enter_table(&table)) << c.what;
    }
    const bool answer = c.how == consume ? bag.consume_item(c.item, c.n, 7) : bag.clear_item(c.item, 7);
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(bag.get_item_count(100), c.held_after) << c.what;
    // An item used up must be gone from the bag, not stay there with a count of 0.
    EXPECT_EQ(static_cast<bool>(bag.find_item(100)), c.held_after > 0) << c.what;
    const auto stored = stored_items(id);
    EXPECT_EQ(stored.count(100) ? stored.at(100).first : 0, c.stored_after) << c.what;
    EXPECT_EQ(item_records(c.item), c.records) << c.what;
    if (c.seated) {
      ASSERT_TRUE(player->store_game_object(false)) << c.what;
      // The seated cases catch up here: the document said 3 a moment ago, and after the store the
      // element is gone.
      EXPECT_EQ(stored_items(id).count(100), c.held_after > 0 ? 1u : 0u) << c.what << ": after the store";
      // The player was given the address of a table that lives only for this round of the loop, so
      // he must leave before it goes away.
      player->leave_table(false);
    }
  }
}

// A use can stop in the bag before the kind is asked, be refused by the kind, or succeed. Only the
// last may take items, write a record or count in the room's tally. Built-in cards reach the kind
// too, but take and tally nothing.
TEST_F(ItemBagUseTest, UseAnswersWhatItCountsAndWhatItTakes) {
  struct Case {
    const char* what;
    int32_t item;
    int32_t count;
    bool builtin;
    int32_t held;  // of the item before
    bool seated;
    bool boss;
    int kind_answer;
    // In these cases 86 comes back for a count of 0, for more than is held and for a built-in use
    // of item 6, and 84 for a freeze card in a boss stage. Any other answer is the kind's own,
    // passed on unchanged.
    int32_t result;
    // False where the bag answers by itself; then neither on_used nor the context may have been
    // touched.
    bool kind_asked;
    int32_t held_after;
    bool tallied;
    std::vector<std::pair<int, int>> records;
  } cases[] = {
      {"built-in lock card, none held", 5, 1, true, 0, true, false, 1, 1, true, 0, false, {}},
      {"built-in freeze card, none held", 8, 1, true, 0, true, false, 1, 1, true, 0, false, {}},
      {"built-in violent card counts nothing held", 17, 1, true, 2, true, false, 1, 1, true, 2, false, {}},
      {"built-in card away from a table", 5, 1, true, 0, false, false, 1, 1, true, 0, false, {}},
      {"no built-in card of another id", 6, 1, true, 2, true, false, 1, 86, false, 2, false, {}},
      {"count 0 of a held card", 5, 0, false, 3, true, false, 1, 86, false, 3, false, {}},
      {"more than held", 5, 4, false, 3, true, false, 1, 86, false, 3, false, {}},
      {"not held", 5, 1, false, 0, true, false, 1, 86, false, 0, false, {}},
      {"freeze card in a boss stage", 8, 1, false, 2, true, true, 1, 84, false, 2, false, {}},
      {"built-in freeze card in a boss stage", 8, 1, true, 0, true, true, 1, 84, false, 0, false, {}},
      {"lock card in a boss stage", 5, 1, false, 2, true, true, 1, 1, true, 1, true, {{-1, 79}}},
      {"freeze card outside a boss stage", 8, 1, false, 2, true, false, 1, 1, true, 1, true, {{-1, 79}}},
      {"the kind refuses: its code, nothing taken", 17, 1, false, 2, true, false, 111, 111, true, 2, false, {}},
      {"the kind answers 0", 9, 1, false, 2, true, false, 0, 0, true, 2, false, {}},
      {"two of a card", 17, 2, false, 3, true, false, 1, 1, true, 1, true, {{-2, 79}}},
      {"away from a table: no tally", 9, 1, false, 2, false, false, 1, 1, true, 1, false, {{-1, 79}}},
      {"NeedRemove 0 keeps the item", 6, 1, false, 2, true, false, 1, 1, true, 2, true, {}},
      {"an item the room does not tally", 100, 1, false, 2, true, false, 1, 1, true, 1, false, {{-1, 79}}},
      {"category 16: reason 2", 400, 1, false, 2, true, false, 1, 1, true, 1, false, {{-1, 2}}},
      {"1005 of category 16: reason 110", 1005, 1, false, 2, true, false, 1, 1, true, 1, false, {{-1, 110}}},
      {"1006: reason 110", 1006, 1, false, 2, true, false, 1, 1, true, 1, false, {{-1, 110}}},
  };
  int64_t id = 3100;
  for (const Case& c : cases) {
    auto player = enter(++id);
    logic_item_bag& bag = *player->get_item_bag();
    // With 0 the item isn't in the bag at all, which differs from an item held with a count of 0.
    if (c.held) hold(bag, c.item, c.held);
    world.clear_log("pumpPlayerItem");
    use_table table;
    table.boss = c.boss;
    if (c.seated) {
      ASSERT_TRUE(player->enter_table(&table)) << c.what;
    }
    // SetUp runs once for the test, not for each case, so the counters have to start again here.
    g_calls = kind_calls();
    g_calls.answer = c.kind_answer;
    use_item_context context;
    EXPECT_EQ(bag.use_item(c.item, c.count, c.builtin, &context), c.result) << c.what;
    // One call even when two cards are used: the case with a count of 2 asks the kind once and
    // takes 2.
    EXPECT_EQ(g_calls.uses, c.kind_asked ? 1 : 0) << c.what;
    EXPECT_EQ(context.score, c.kind_asked ? kShownScore : 0) << c.what << ": the context reached the kind";
    EXPECT_EQ(bag.get_item_count(c.item), c.held_after) << c.what;
    // The tally carries the whole count in one entry: the case that uses two of item 17 expects
    // the single entry {3115, 17, 2}. The unseated cases expect none, as the table is never told.
    const std::vector<use_table::tally> tallies =
        c.tallied ? std::vector<use_table::tally>{{id, c.item, c.count}}
                  : std::vector<use_table::tally>{};
    EXPECT_EQ(table.tallies, tallies) << c.what;
    // The reason is 79 for an ordinary card and 2 for item 400 of category 16. Items 1005 and 1006
    // give 110 although their categories differ, so there the id decides.
    EXPECT_EQ(item_records(c.item), c.records) << c.what;
    if (c.seated) player->leave_table(false);
  }
}

// For each setting, the end is checked in the bag and in the document; then the clock is put one
// second before it and exactly on it. The cases at the turn of a day, week, month and year are
// where a wrong calendar step would show.
TEST_F(ItemBagUseTest, NewItemsEndByResetSettingsAndExpireAtTheFirstUpdateAtOrAfterTheEnd) {
  struct Case {
    const char* what;
    int32_t item;
    time_t now;
    time_t end;  // 0: no end, never expires
  } cases[] = {
      {"1: the next midnight", 201, local_time(2026, 12, 15, 10, 0, 0), local_time(2026, 12, 16)},
      {"1 a minute before midnight", 201, local_time(2026, 12, 15, 23, 59, 0), local_time(2026, 12, 16)},
      {"2: the next Monday", 202, local_time(2026, 12, 15, 10, 0, 0), local_time(2026, 12, 21)},
      {"2 on a Monday: a week on", 202, local_time(2026, 12, 21, 8, 0, 0), local_time(2026, 12, 28)},
      {"3: today's midnight and 7 days", 203, local_time(2026, 12, 15, 10, 0, 0), local_time(2026, 12, 22)},
      {"4: today's midnight and 30 days", 204, local_time(2026, 12, 15, 10, 0, 0), local_time(2027, 1, 14)},
      {"5 in December: 1 January", 205, local_time(2026, 12, 15, 10, 0, 0), local_time(2027, 1, 1)},
      {"5 in March: 1 April", 205, local_time(2026, 3, 31, 23, 0, 0), local_time(2026, 4, 1)},
      {"0: never", 206, local_time(2026, 12, 15, 10, 0, 0), 0},
      {"an unknown setting: never", 208, local_time(2026, 12, 15, 10, 0, 0), 0},
      {"a power card takes no end", 207, local_time(2026, 12, 15, 10, 0, 0), 0},
  };
  int64_t id = 3200;
  for (const Case& c : cases) {
    // Must come before the add, because the end of a new item is worked out from the time at that
    // moment.
    set_clock(c.now);
    auto player = enter(++id);
    logic_item_bag& bag = *player->get_item_bag();
    ASSERT_EQ(bag.add_item(c.item, 1, 7, ""), 1) << c.what;
    EXPECT_EQ(bag.get_item_end_time(c.item), c.end) << c.what;
    // Only an item with an end is watched; the others are left out of the expiry checks.
    EXPECT_EQ(bag.find_item(c.item)->is_watched(), c.end != 0) << c.what;
    EXPECT_EQ(stored_items(id).at(c.item).second, c.end) << c.what << ": stored";

    // An item without an end gets a jump to 2030 instead, more than three years on, and must still
    // be there.
    set_clock(c.end ? c.end - 1 : local_time(2030, 1, 1));
    bag.update(0.1);
    ASSERT_TRUE(bag.find_item(c.item)) << c.what << ": a second before the end";
    if (!c.end) continue;
    // The end itself already counts as expired: the item is still held at end - 1 and gone at end.
    set_clock(c.end);
    bag.update(0.1);
    EXPECT_FALSE(bag.find_item(c.item)) << c.what << ": at the end";
    EXPECT_EQ(g_calls.expired, std::vector<std::string>{"item " + std::to_string(c.item)}) << c.what;
    EXPECT_EQ(stored_items(id).count(c.item), 0u) << c.what << ": pulled";
    // Cleared by hand, because the check above compares the whole list and the next case expects
    // only its own item in it.
    g_calls.expired.clear();
  }
}

TEST_F(ItemBagUseTest, ExpiryRunsOnceInUseCopiesFirstAndPullsTheItemAtATableToo) {
  for (const bool seated : {false, true}) {
    // The first round leaves the clock past midnight; without this the second round's items would
    // get later ends.
    set_clock(local_time(2026, 12, 15, 10, 0, 0));
    // Different ids, so the seated round doesn't load what the first one has stored.
    const int64_t id = seated ? 3302 : 3301;
    auto player = enter(id);
    logic_item_bag& bag = *player->get_item_bag();
    const time_t midnight = local_time(2026, 12, 16);
    ASSERT_EQ(bag.add_item(201, 2, 7, ""), 1);  // ends at midnight
    ASSERT_EQ(bag.add_item(203, 1, 7, ""), 1);  // ends in a week
    ASSERT_EQ(bag.add_item(100, 4, 7, ""), 1);  // no end
    use_table table;
    if (seated) {
      ASSERT_TRUE(player->enter_table(&table));
    }
    world.mongo().clear_commands();
    // The copy is built by hand and given the same end as item 201, so both fall due in one update
    // and their order can be seen.
    auto copy = boost::make_shared<test_kind>();
    copy->copy = true;
    ASSERT_TRUE(copy->init(player.get(), 17, &bag, 0));
    copy->set_int(logic_item::end_time, midnight);
    bag.add_using_item(copy);
    // Copies in use are found by item id, and only among the copies: 17 is there, 5 is not.
    EXPECT_EQ(bag.find_using_item(17), copy);
    EXPECT_FALSE(bag.find_using_item(5));

    set_clock(midnight + 5);  // the first update after both ends
    bag.update(0.1);
    // The copy comes first although item 201 was put in the bag before it.
    EXPECT_EQ(g_calls.expired, (std::vector<std::string>{"copy 17", "item 201"})) << seated;
    EXPECT_FALSE(bag.find_using_item(17)) << seated;
    EXPECT_FALSE(bag.find_item(201)) << seated;
    EXPECT_TRUE(bag.find_item(203)) << seated;
    EXPECT_TRUE(bag.find_item(100)) << seated;
    const auto stored = stored_items(id);
    // Expiry doesn't wait for the player's store, not even at a table, where consuming an item
    // would.
    EXPECT_EQ(stored.count(201), 0u) << seated << ": pulled at once";
    EXPECT_EQ(stored.count(203), 1u) << seated;

    // The clock hasn't moved, so a second update finds nothing more to expire and the list stays
    // at two entries.
    bag.update(0.1);
    EXPECT_EQ(g_calls.expired.size(), 2u) << seated << ": once";
    if (seated) player->leave_table(false);
    g_calls.expired.clear();
  }
}

// The number of is_expired calls is the measure here: the bag should ask its items only once the
// clock has reached the earliest end among the watched ones.
TEST_F(ItemBagUseTest, TheTickAsksNoItemBeforeTheEarliestEnd) {
  auto player = enter(3400);
  logic_item_bag& bag = *player->get_item_bag();
  const time_t t = local_time(2026, 12, 15, 10, 0, 0);
  for (int i = 0; i < 100; ++i) bag.update(0.1);
  // Neither of these two gets an end, so even a hundred updates don't lead to a single question.
  ASSERT_EQ(bag.add_item(100, 4, 7, ""), 1);
  ASSERT_EQ(bag.add_item(6, 1, 7, ""), 1);
  for (int i = 0; i < 100; ++i) bag.update(0.1);
  EXPECT_EQ(g_calls.expiry_checks, 0) << "nothing watched";

  ASSERT_EQ(bag.add_item(203, 1, 7, ""), 1);  // ends 2026-12-22
  ASSERT_EQ(bag.add_item(204, 1, 7, ""), 1);  // ends 2027-01-14
  for (int i = 0; i < 100; ++i) bag.update(0.1);
  EXPECT_EQ(g_calls.expiry_checks, 0) << "nothing due";

  // Brings the end of item 204 forward from January to one minute from now. The bag has to take
  // note of the earlier end; if it kept waiting for 22 December, the check at t + 60 would fail.
  bag.set_item_end_time(204, t + 60);  // the earliest end now
  set_clock(t + 59);
  bag.update(0.1);
  EXPECT_EQ(g_calls.expiry_checks, 0);
  set_clock(t + 60);
  bag.update(0.1);
  // Items 203 and 204 are asked, and 203 stays since its own end hasn't come. Items 100 and 6
  // aren't watched and add nothing to the count.
  EXPECT_EQ(g_calls.expiry_checks, 2) << "both watched items asked once when one is due";
  EXPECT_FALSE(bag.find_item(204));
  EXPECT_EQ(bag.get_item_end_time(203), local_time(2026, 12, 22));
  // After 204 is gone the earliest end has to move on to that of item 203; if it stayed at t + 60,
  // each of these updates would ask again.
  for (int i = 0; i < 100; ++i) bag.update(0.1);
  EXPECT_EQ(g_calls.expiry_checks, 2) << "nothing due again before 203's end";
  set_clock(local_time(2026, 12, 22));
  bag.update(0.1);
  EXPECT_FALSE(bag.find_item(203));
  EXPECT_EQ(g_calls.expired, (std::vector<std::string>{"item 204", "item 203"}));
}

TEST_F(ItemBagUseTest, LoadSkipsAnUnknownCategoryAndExpiresAStoredPastEnd) {
  const time_t t = local_time(2026, 12, 15, 10, 0, 0);
  // Builds an element as the document holds it, with the end in milliseconds; an end of 0 stands
  // for none.
  auto item = [](int id, int count, time_t end) {
    return bson_doc()
        .add("item_id", id)
        .add("item_count", count)
        .add("end_time", bson_date{static_cast<int64_t>(end) * 1000});
  };
  bson_array_builder items;
  items.push(item(100, 3, 0))
      .push(item(201, 2, t - 60))     // watched, past: expires at the first update
      .push(item(203, 1, t + 3600))   // watched: the stored end holds
      .push(item(206, 1, t - 60))     // "ResetSettings" 0: never watched
      .push(item(299, 1, 0))          // unknown category
      .push(item(9999, 1, 0));        // no row
  // The document has to be there before on_enter, which is when the bag reads its items.
  world.put_game_doc(tbl_brinemor_player, bson_doc().add(fld_player_id, 3500).add_array("items", items.doc()));
  auto host = boost::make_shared<host::host_player>(3500, "p3500");
  // Entered without the fixture's helper, so the bag keeps its own kind maker and g_calls plays no
  // part in this test.
  auto player = logic_player::create();
  player->set_player(host);
  host->set_phandler(player);
  ASSERT_TRUE(player->on_enter(nullptr));
  logic_item_bag& bag = *player->get_item_bag();

  EXPECT_TRUE(world.log().has_error("create_item error mItemCategory:99 pid:3500"));
  // Of the lines that begin with "create_item", only ones about category 99 are accepted, so a
  // complaint about one of the known items would fail the test. SetUp has emptied the log, so the
  // lines come from this test.
  for (const std::string& line : world.log().error_lines()) {
    if (line.find("create_item") == 0) {
      EXPECT_NE(line.find("mItemCategory:99 "), std::string::npos) << line;
    }
  }
  EXPECT_FALSE(bag.find_item(299));
  EXPECT_FALSE(bag.find_item(9999));
  EXPECT_EQ(bag.get_item_count(100), 3);
  // The stored end is 11:00 the same day. A new item 203 would get 22 December, so the load must
  // not work the end out afresh.
  EXPECT_EQ(bag.get_item_end_time(203), t + 3600);

  bag.update(0.1);
  EXPECT_FALSE(bag.find_item(201)) << "a stored end already past";
  EXPECT_EQ(stored_items(3500).count(201), 0u);
  // Its stored end is a minute past as well, like that of item 201, but with "ResetSettings" 0
  // nobody asks about it and it stays.
  EXPECT_TRUE(bag.find_item(206)) << "not watched";
  EXPECT_TRUE(bag.find_item(203));
  set_clock(t + 3600);
  bag.update(0.1);
  EXPECT_FALSE(bag.find_item(203)) << "the stored end, not the one of a new item";
}

}  // namespace item_bag_use_test
