// The giant-shark palace's actions over room 6 of the grade rooms' fixture set: the key
// lottery (a prize out of the jackpot per key, history, minute counters, luck notice) and
// the bomb aircraft (payment by energy or by gold and a bomb order, the drawn gold and
// points with their bonuses, the day's best bomb, the scene's fish, notices and logs).
// The fixture's lottery and bomber rows weigh one outcome each (low = high), so every draw
// is fixed: key type 1 pays 1000, key type 2 pays 5000, key type 3 has no rows; bomb type
// 0 pays 300000 with 200 points (400 with a gift item), bomb type 1 pays 1000000 with 500
// points (600), bomb types 2 and 3 are broken rows. Contribution rows of bomb type 0: 0
// (+0), 100 (+0.5) and 500 (+1.0), each capped at 100000; a fifth bomb of the day adds
// 0.25; bomb type 1: a third bomb adds 1.0.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/tables/fish_giantsharkbomber.h"
#include "game_brinemor/tables/fish_giantsharkcardreward.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "sshare/tables/m_itemcfg.h"
#include "task_counters.h"

namespace armedshark_palace_test {
namespace {

using fish_armedshark_grade::SharkBombResult;
using grade_rooms_test::kOrdinaryRoom;
using grade_rooms_test::kSharkRoom;
using module_test::number_of;

// A key's type is its item id less 150, so 151 to 153 are types 1 to 3. The refusal test also
// holds 150 and 154, the ids on either side of that range.
constexpr int32_t kCopperKey = 151;
constexpr int32_t kSilverKey = 152;
constexpr int32_t kGoldKey = 153;
constexpr int32_t kEnergy = 73;
constexpr int32_t kBombOrder = 76;
// Parameter 10 is the gift percent: 600 points become 660, with 60 of them reported as gift
// points. The next item carries 20 in the same way, so 400 becomes 480.
constexpr int32_t kGift10 = 84;  // Parameter 10
constexpr int32_t kGift20 = 225;
constexpr int32_t kGift30 = 75;
constexpr int32_t kPlainFish = 31;
constexpr int32_t kLongRoute = 3;
constexpr int32_t kNormalBomb = 0;
constexpr int32_t kSuperBomb = 1;
// Row ids in the bomber table are the bomb type plus one, so these two broken types sit in rows 3
// and 4.
constexpr int32_t kShortFloatsBomb = 2;
constexpr int32_t kZeroWeightsBomb = 3;
constexpr int32_t kEnergyCall = 0;
constexpr int32_t kGoldCall = 1;
constexpr int32_t kNormalCost = 10000;
constexpr int32_t kNormalEnergy = 100;
constexpr int32_t kJackpotPacket = 15230;
// The first place takes the VIP prefix, which is empty for VIP 0 and "[Vip3]" for VIP 3. The
// others take the nickname, the name of the key or bomb, and the gold.
constexpr const char* kLuckText = "%1%%2%开启%3%获得%4%金币";
constexpr const char* kBombText = "%1%%2%发动%3%获得%4%金币";
// The items a refusal must leave as they were.
constexpr int32_t kWatchedItems[] = {150, 151, 152, 153, 154, kEnergy, kBombOrder, kGift10, kGift20, kGift30};

// The config tables are process-wide singletons that the tests edit in place, so the fixture
// copies four of them before each test and puts them back after it. Without that, a raised prize
// or an erased item row would leak into whichever test runs next.
class SharkPalace : public grade_rooms_test::SharkRoomTest {
 protected:
  void SetUp() override {
    SharkRoomTest::SetUp();
    // A fatal failure in the base only returns from its own SetUp, so it has to be checked here
    // before its objects are used.
    if (HasFatalFailure()) return;
    saved_rewards_ = Fish_GiantSharkCardReward::instance()->getMapData();
    saved_bombers_ = Fish_GiantSharkBomber::instance()->getMapData();
    saved_bonuses_ = Fish_RankPointParam::instance()->getMapData();
    saved_items_ = M_ItemCFG::instance()->getMapData();
    host.set_text("BCSharkLuck", kLuckText);
    host.set_text("BCSharkBomb", kBombText);
    // Tests count the documents in these collections, so each test must start with them empty.
    for (const std::string* c : {&tbl_pumpSharkRoomLottery, &tbl_pumpSharkRoomBomb, &tbl_pumpSharkRoomBombDetail,
                                 &tbl_pumpSharkRoomBombPoint}) {
      world.clear_log(*c);
    }
  }
  void TearDown() override {
    Fish_GiantSharkCardReward::instance()->getMapData() = saved_rewards_;
    Fish_GiantSharkBomber::instance()->getMapData() = saved_bombers_;
    Fish_RankPointParam::instance()->getMapData() = saved_bonuses_;
    M_ItemCFG::instance()->getMapData() = saved_items_;
    // Putting the tables back is not enough for the bonus rows: the system takes them in through
    // loadConfig, so it has to read the restored ones again.
    sys->loadConfig();
    GradeRoomsTest::TearDown();
  }

  // Player `id` seated at table 1 of the room, holding the items.
  boost::shared_ptr<fish_space::logic_player> seat(int64_t id, const std::map<int32_t, int64_t>& items = {},
                                                   seating_test::player_setup setup = {.gold = 10000000},
                                                   int room = kSharkRoom) {
    // The player is added, then joined to the table, and only then given items. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value, so a failed join is
    // reported but the helper still carries on.
    add(id, setup);
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    table(room, 1).flush_msgs();
    auto p = player(id);
    for (const auto& [item, count] : items) EXPECT_TRUE(p->add_item(item, count, 0, std::string())) << item;
    // Gold changes made while seating and handing out items are dropped, so gold_changes_of later
    // shows just what the action under test did.
    host.find_player(id)->clear_changes();
    return p;
  }
  std::vector<std::pair<std::string, int32_t>> notices_of(int64_t id) { return host.find_player(id)->notices(); }
  // Keeps the order of the changes, so a paid gold bomb reads as the cost first and the prize
  // second. The last value of an expected change is 103 for a lottery prize and 102 for both the
  // bomb's cost and its gold.
  std::vector<host::host_change> gold_changes_of(int64_t id) {
    std::vector<host::host_change> out;
    for (const host::host_change& c : host.find_player(id)->changes()) {
      if (c.operation == "change_gold") out.push_back(c);
    }
    return out;
  }
  // Flushes the minute counters gathered so far and forgets their record.
  void flush_minute() {
    // Half a second past the minute is enough for the system to write its counters and start them
    // again from zero. The record this produces is then cleared, so the next one holds only what
    // the test did.
    sys->heartbeat(60.5);
    world.clear_log(tbl_pumpSharkRoomLottery);
  }
  // Returns the live row, and the next draw uses an edit without loadConfig. Key type 1 pays from
  // row 1 and key type 2 from row 3. Set low and high together, or the prize is no longer fixed.
  Fish_GiantSharkCardRewardData& reward_row(int id) { return Fish_GiantSharkCardReward::instance()->getMapData()[id]; }
  // Returns the live row of a bomb type; edits to its gold list count at the next bomb without
  // loadConfig.
  Fish_GiantSharkBomberData& bomber_row(int bomb_type) {
    return Fish_GiantSharkBomber::instance()->getMapData()[bomb_type + 1];
  }
  // Puts a fish into the scene of table 1 in the shark room. The result may be null after a failed
  // EXPECT, so callers check it before using it.
  fish_space::fish_ptr make_fish(int32_t kind) {
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kLongRoute;
    fish_space::fish_ptr fish = table(kSharkRoom, 1).get_scene()->get_fish_mgr()->create_fish(info);
    EXPECT_TRUE(fish) << kind;
    return fish;
  }

  // What a refusal must leave unchanged, taken before and compared after.
  struct snapshot {
    std::map<int32_t, int64_t> items;
    int64_t gold = 0;
    int64_t jackpot = 0;
    std::size_t history = 0;
    // The history stops growing at 15 entries, so its size alone would not show a new win once it
    // is full; the gold of the last entry helps to show it.
    int32_t history_back_gold = 0;
    std::vector<int32_t> outlays;
    std::vector<uint16_t> keys_received;
    module_test::task_map tasks;
    int32_t normal_bombs = 0;
    int32_t super_bombs = 0;
    // Empty while the player has no grade record, so a refused call that created one would also
    // show up as a difference.
    std::optional<int32_t> top_bomb;
    std::optional<int32_t> total;
    // The defaulted comparison covers each member, so a new member is compared without further
    // work, but take() must fill it or the comparison proves nothing.
    bool operator==(const snapshot&) const = default;
  };
  // Reads everything through the same getters before and after a call, so two snapshots of one
  // player differ only if the call changed something they watch.
  snapshot take(int64_t id) {
    snapshot s;
    auto p = player(id);
    for (int32_t item : kWatchedItems) s.items[item] = p->get_item_count(item);
    s.gold = p->get_gold();
    s.jackpot = sys->get_jackpot();
    s.history = sys->getLotteryHistory().size();
    s.history_back_gold = s.history ? sys->getLotteryHistory().back().gold : 0;
    // These getters count from 0 while key types count from 1: index 0 belongs to key 151, and
    // index 1 is the value logged as "outlay2".
    for (std::size_t k = 0; k < 3; ++k) {
      s.outlays.push_back(sys->get_outlay(k));
      s.keys_received.push_back(sys->get_received_item(k));
    }
    s.tasks = tasks_of(id);
    s.normal_bombs = p->SharkNormalBombDailyTimes().get();
    s.super_bombs = p->SharkSuperBombDailyTimes().get();
    if (auto record = sys->findPlayer(static_cast<int32_t>(id))) {
      s.top_bomb = record->dailyTopBomb->get();
      s.total = record->dailyTotalPoints->get();
    }
    return s;
  }

  Fish_GiantSharkCardReward::MapData saved_rewards_;
  Fish_GiantSharkBomber::MapData saved_bombers_;
  Fish_RankPointParam::MapData saved_bonuses_;
  M_ItemCFG::MapData saved_items_;
};

// ---- key lottery -----------------------------------------------------------------------

TEST_F(SharkPalace, AKeyPaysItsPrizeOutOfTheJackpotOnceAndRecordsTheWin) {
  auto p = seat(7001, {{kSilverKey, 1}});
  flush_minute();
  // The jackpot equals the prize, which is the highest prize it can still cover. The refusal test
  // takes the other side of the bound with a prize of 5001 against 5000.
  sys->jackpot_field()->set(5000);
  const int64_t gold = p->get_gold();
  int32_t won = 0;
  EXPECT_EQ(sys->keyLottery(p.get(), kSilverKey, won), 1);
  EXPECT_EQ(won, 5000);
  EXPECT_EQ(p->get_gold() - gold, 5000);
  // Comparing the whole list proves there was a single gold change, which a check of the balance
  // alone could not.
  EXPECT_EQ(gold_changes_of(7001), (std::vector<host::host_change>{{"change_gold", 5000, 103}}));
  EXPECT_EQ(sys->get_jackpot(), 0) << "the whole jackpot may be paid";
  EXPECT_TRUE(sys->jackpot_field()->is_changed());
  EXPECT_EQ(p->get_item_count(kSilverKey), 0);
  ASSERT_FALSE(sys->getLotteryHistory().empty());
  const auto& entry = sys->getLotteryHistory().back();
  EXPECT_EQ(entry.nickName, p->get_nickname());
  EXPECT_EQ(entry.playerId, 7001);
  EXPECT_EQ(entry.keyId, kSilverKey);
  EXPECT_EQ(entry.gold, 5000);
  EXPECT_EQ(tasks_of(7001).at({72, 0, 0}), 1);
  EXPECT_TRUE(notices_of(7001).empty());

  sys->heartbeat(60.5);
  const auto minute = world.log_docs(tbl_pumpSharkRoomLottery);
  ASSERT_EQ(minute.size(), 1u);
  EXPECT_EQ(number_of(minute[0], "outlay2"), 5000.0);
  // number_of gives NaN for a field the document does not have, so this checks for absence and not
  // for a stored zero.
  EXPECT_TRUE(std::isnan(number_of(minute[0], "outlay1"))) << "zero counters are left out";

  // The key is spent: a second try is refused and changes nothing.
  const snapshot before = take(7001);
  // Cleared first, so that the 5000 of the first win cannot pass for a value written by the
  // refused call.
  won = 0;
  EXPECT_EQ(sys->keyLottery(p.get(), kSilverKey, won), 86);
  EXPECT_EQ(won, 0);
  EXPECT_EQ(take(7001), before);
}

TEST_F(SharkPalace, ThePaidPrizeLowersTheJackpotTheRoomSendsAtItsNextPeriod) {
  auto p = seat(7010, {{kSilverKey, 1}});
  // The prize is 5000, so 8000 leaves 3000, which the room must report at once through its getter
  // and later in its packet.
  sys->jackpot_field()->set(8000);
  int32_t won = 0;
  ASSERT_EQ(sys->keyLottery(p.get(), kSilverKey, won), 1);
  EXPECT_EQ(lobby->get_room(kSharkRoom)->get_jackpot(), 3000);
  // Packets sent before this point, for instance on joining, are skipped by index, so only those
  // from the heartbeat below are read.
  const std::size_t before = host.find_player(7010)->sent().size();
  // The time is built from the room id and the recompute offset, with 1.0 on top so that the
  // period has been passed.
  lobby->get_room(kSharkRoom)->heartbeat(kSharkRoom + logic_room::kRecomputeOffset + 1.0);
  std::vector<int64_t> sent;
  const std::vector<host::sent_packet>& packets = host.find_player(7010)->sent();
  for (std::size_t i = before; i < packets.size(); ++i) {
    if (packets[i].packet_id != kJackpotPacket) continue;
    fish_protocols::packetl2c_bc_change_jackpot msg;
    ASSERT_TRUE(msg.ParseFromString(packets[i].body));
    sent.push_back(msg.curpool());
  }
  // The one-element list also fixes the number of packets: a second jackpot packet in the same
  // heartbeat would fail here.
  EXPECT_EQ(sent, std::vector<int64_t>{3000}) << "the room's period sends the lowered jackpot";
}

// Each case takes a snapshot, tries a lottery that must be refused, and compares. The codes differ
// by cause: 124 for a prize above the jackpot, 28 for an item id that is no key, 86 for a key not
// held, and 2 for the rest.
TEST_F(SharkPalace, EveryLotteryRefusalLeavesKeysGoldJackpotHistoryAndCountersAsTheyWere) {
  struct Case {
    const char* name;
    int32_t key;
    std::map<int32_t, int64_t> held;
    int32_t prize;  // key type 2's row pays this
    int room;
    bool without_gold_row;
    int expected;
    // The drawn prize is written out before the jackpot check and the gold payment, so two
    // refusals still give 5001 or 5000 here. Callers must go by the return code; a value above
    // zero does not mean that gold was paid.
    int32_t out;  // the out value after the call (0 untouched)
  } cases[] = {
      {"prize above the jackpot", kSilverKey, {{kSilverKey, 1}}, 5001, kSharkRoom, false, 124, 5001},
      {"key id 150, held", 150, {{150, 1}}, 5000, kSharkRoom, false, 28, 0},
      {"key id 154, held", 154, {{154, 1}}, 5000, kSharkRoom, false, 28, 0},
      {"a key type without rows", kGoldKey, {{kGoldKey, 1}}, 5000, kSharkRoom, false, 2, 0},
      {"the key not held", kSilverKey, {{kCopperKey, 1}}, 5000, kSharkRoom, false, 86, 0},
      {"outside room 6", kSilverKey, {{kSilverKey, 1}}, 5000, kOrdinaryRoom, false, 2, 0},
      {"gold refused (no item 1 row)", kSilverKey, {{kSilverKey, 1}}, 5000, kSharkRoom, true, 2, 5000},
  };
  int64_t id = 7100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = seat(++id, c.held, {.gold = 10000000}, c.room);
    // Written in every case, since the 5001 of the first one would otherwise stay in the row and
    // turn the later cases into jackpot refusals.
    reward_row(3).mMinGold = reward_row(3).mMaxGold = c.prize;
    // Without the row of item 1 the gold cannot be granted, so the lottery fails after the draw.
    // The snapshot then proves that the key and the jackpot are still as they were.
    if (c.without_gold_row) M_ItemCFG::instance()->getMapData().erase(1);
    sys->jackpot_field()->set(5000);
    const snapshot before = take(id);
    int32_t won = 0;
    EXPECT_EQ(sys->keyLottery(p.get(), c.key, won), c.expected);
    EXPECT_EQ(won, c.out);
    EXPECT_EQ(take(id), before);
    EXPECT_TRUE(gold_changes_of(id).empty());
    // The erased row has to be back before the next case seats a player and pays.
    M_ItemCFG::instance()->getMapData() = saved_items_;
    p->leave_table(false);
  }
  int32_t won = 0;
  EXPECT_EQ(sys->keyLottery(nullptr, kSilverKey, won), 2);
}

TEST_F(SharkPalace, ALuckNoticeFromTwoMillionNamesTheKey) {
  // The notice starts at exactly 2000000, so the first two cases stand one gold apart on either
  // side of the bound.
  struct Case {
    int32_t prize;
    int32_t vip;
    std::vector<std::pair<std::string, int32_t>> notices;
  } cases[] = {
      {1999999, 0, {}},
      {2000000, 0, {{"p7201开启银钥匙获得2000000金币", 198}}},
      {2000000, 3, {{"[Vip3]p7202开启银钥匙获得2000000金币", 198}}},
  };
  // The id goes up by one after each case, and the expected texts contain nicknames made from it:
  // the second case plays as p7201 and the third as p7202. Moving or adding a case means changing
  // those names.
  int64_t id = 7200;
  for (const Case& c : cases) {
    auto p = seat(id, {{kSilverKey, 1}}, {.gold = 10000000, .vip = c.vip});
    reward_row(3).mMinGold = reward_row(3).mMaxGold = c.prize;
    sys->jackpot_field()->set(10000000);
    int32_t won = 0;
    EXPECT_EQ(sys->keyLottery(p.get(), kSilverKey, won), 1) << c.prize;
    EXPECT_EQ(notices_of(id), c.notices) << c.prize;
    p->leave_table(false);
    ++id;
  }
}

TEST_F(SharkPalace, TheSixteenthLotteryPushesTheOldestEntryOut) {
  // One key per round. The sixteen prizes add up to 16136, far below the jackpot, so no round is
  // refused for lack of funds.
  auto p = seat(7300, {{kCopperKey, 16}});
  sys->jackpot_field()->set(10000000);
  for (int32_t i = 1; i <= 16; ++i) {
    // Each win gets its own amount, 1001 to 1016, so the amounts tell which entry was dropped:
    // with 15 kept, the front must be the second win, 1002.
    reward_row(1).mMinGold = reward_row(1).mMaxGold = 1000 + i;
    int32_t won = 0;
    ASSERT_EQ(sys->keyLottery(p.get(), kCopperKey, won), 1) << i;
  }
  const auto& history = sys->getLotteryHistory();
  ASSERT_EQ(history.size(), 15u);
  EXPECT_EQ(history.front().gold, 1002) << "the first win went";
  EXPECT_EQ(history.back().gold, 1016);
  EXPECT_EQ(p->get_item_count(kCopperKey), 0);
}

// ---- bomber: payment -------------------------------------------------------------------

TEST_F(SharkPalace, TheBomberIsPaidByGoldAndABombOrderOrByEnergyAndRefusesBeforeTakingAnything) {
  // A gold call needs the cost in gold, one bomb order and a gift item; the order is used up and
  // the gift item stays. An energy call needs only the energy. The case without a gift item holds
  // 500 energy as well, which shows that a gold call does not fall back on energy.
  struct Case {
    const char* name;
    int32_t call;
    int32_t bomb;
    std::map<int32_t, int64_t> held;
    int64_t gold;
    int room;
    int expected;
    std::map<int32_t, int64_t> left;  // items after a paid call
    // For the paid gold call the balance starts at exactly 10000, drops to 0 and ends at 300000.
    // Refused cases expect an empty list, so taking the cost and giving it back would fail too.
    std::vector<host::host_change> gold_changes;
  } cases[] = {
      {"gold, item 76 and a gift item", kGoldCall, kNormalBomb, {{kBombOrder, 1}, {kGift10, 1}}, kNormalCost,
       kSharkRoom, 1, {{kBombOrder, 0}, {kGift10, 1}},
       {{"change_gold", -kNormalCost, 102}, {"change_gold", 300000, 102}}},
      {"gold one below the cost", kGoldCall, kNormalBomb, {{kBombOrder, 1}, {kGift10, 1}}, kNormalCost - 1,
       kSharkRoom, 10, {}, {}},
      {"without item 76", kGoldCall, kNormalBomb, {{kGift10, 1}}, 1000000, kSharkRoom, 2, {}, {}},
      {"without a gift item", kGoldCall, kNormalBomb, {{kBombOrder, 1}, {kEnergy, 500}}, 1000000, kSharkRoom, 2,
       {}, {}},
      {"exactly the energy", kEnergyCall, kNormalBomb, {{kEnergy, kNormalEnergy}}, 0, kSharkRoom, 1,
       {{kEnergy, 0}}, {{"change_gold", 300000, 102}}},
      {"one energy fewer", kEnergyCall, kNormalBomb, {{kEnergy, kNormalEnergy - 1}}, 1000000, kSharkRoom, 123, {},
       {}},
      {"a bomb type without a row", kEnergyCall, 9, {{kEnergy, 1000}}, 1000000, kSharkRoom, 2, {}, {}},
      {"a bomb type whose row id overflows", kEnergyCall, std::numeric_limits<int32_t>::max(), {{kEnergy, 1000}},
       1000000, kSharkRoom, 2, {}, {}},
      {"a float list short of two values per weight", kEnergyCall, kShortFloatsBomb, {{kEnergy, 1000}}, 1000000,
       kSharkRoom, 2, {}, {}},
      {"weights that draw no index", kGoldCall, kZeroWeightsBomb, {{kBombOrder, 1}, {kGift10, 1}}, 1000000,
       kSharkRoom, 2, {}, {}},
      {"outside room 6", kEnergyCall, kNormalBomb, {{kEnergy, 1000}}, 1000000, kOrdinaryRoom, 2, {}, {}},
  };
  int64_t id = 7400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = seat(++id, c.held, {.gold = c.gold}, c.room);
    // The error check at the end of the loop must see only what this case logged.
    world.log().clear();
    const snapshot before = take(id);
    SharkBombResult result;
    EXPECT_EQ(sys->callBomb(p.get(), c.call, c.bomb, {}, result), c.expected);
    EXPECT_EQ(gold_changes_of(id), c.gold_changes);
    if (c.expected == 1) {
      for (const auto& [item, count] : c.left) EXPECT_EQ(p->get_item_count(item), count) << item;
      EXPECT_EQ(result.wonGold, 300000);
    } else {
      // This holds for the broken rows as well, so a draw that fails must leave the gold, the
      // order and the energy with the player.
      EXPECT_EQ(take(id), before);
      EXPECT_EQ(result.wonGold, 0);
      EXPECT_EQ(result.bombPoints, 0);
      EXPECT_TRUE(result.killedFishIds.empty());
      // Earlier cases paid and left their own documents in this collection, so the query is
      // narrowed to this player.
      EXPECT_TRUE(world.log_docs(tbl_pumpSharkRoomBombDetail, bson_doc().add("playerId", static_cast<int32_t>(id)))
                      .empty());
    }
    // Only rows that exist but are malformed log an error naming the table. A missing row, or a
    // type whose row id would pass the int32 maximum, gives the same code 2 without that error.
    const bool table_fault = c.bomb == kShortFloatsBomb || c.bomb == kZeroWeightsBomb;
    EXPECT_EQ(world.log().has_error("Fish_GiantSharkBomber"), table_fault);
    p->leave_table(false);
  }
  SharkBombResult result;
  EXPECT_EQ(sys->callBomb(nullptr, kEnergyCall, kNormalBomb, {}, result), 2);
}

// ---- bomber: points --------------------------------------------------------------------

TEST_F(SharkPalace, BombPointsTakeTheContributionAndCountBonusesTheCapAndTheGiftPercent) {
  // Points are the drawn points raised by the bonuses, then capped, then raised by the gift
  // percent. With contribution 300 and a gift item, 400 * 1.5 = 600 and 10% adds 60, giving 660.
  // With the cap at 250, the same 600 is cut to 250 and the gift adds 25, giving 275, so the gift
  // part may go past the cap.
  struct Case {
    const char* name;
    int32_t bomb;
    double contribution;
    int32_t normal_before, super_before;  // the day's bombs so far
    int32_t gift_item;                    // 0: none
    int32_t cap;                          // the 100 row's Max; 0: as in the fixture
    // The points already include the gift part: 275 is 250 plus 25.
    int32_t points, gift;
  } cases[] = {
      {"contribution 300: the 100 row", kNormalBomb, 300.0, 0, 0, 0, 0, 300, 0},
      {"contribution 99: the 0 row", kNormalBomb, 99.9, 0, 0, 0, 0, 200, 0},
      {"contribution 500: the 500 row", kNormalBomb, 500.0, 0, 0, 0, 0, 400, 0},
      {"capped by the 100 row's Max", kNormalBomb, 300.0, 0, 0, 0, 250, 250, 0},
      {"capped, then 10% gift", kNormalBomb, 300.0, 0, 0, kGift10, 250, 275, 25},
      {"gift lists and 10%", kNormalBomb, 300.0, 0, 0, kGift10, 0, 660, 60},
      {"the first of 225, 84, 75 held", kNormalBomb, 0.0, 0, 0, kGift20, 0, 480, 80},
      {"the fifth normal bomb", kNormalBomb, 0.0, 4, 0, 0, 0, 250, 0},
      {"the fourth normal bomb", kNormalBomb, 0.0, 3, 9, 0, 0, 200, 0},
      {"the third super bomb", kSuperBomb, 0.0, 0, 2, 0, 0, 1000, 0},
      {"super bombs count super times", kSuperBomb, 0.0, 9, 1, 0, 0, 500, 0},
  };
  int64_t id = 7500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the untouched rows, so the cap of 250 from one case does not hold down the next.
    Fish_RankPointParam::instance()->getMapData() = saved_bonuses_;
    if (c.cap != 0) Fish_RankPointParam::instance()->getMapData()[3].mMax = c.cap;
    // Must follow the edit above, since the system takes bonus rows in through loadConfig.
    sys->loadConfig();
    std::map<int32_t, int64_t> held = {{kEnergy, 1000}};
    if (c.gift_item != 0) held[c.gift_item] = 1;
    // Holding both gift items tests which one counts. Item 225 wins with 20%, so 400 gives 480;
    // had item 84 been used, the result would be 440.
    if (c.gift_item == kGift20) held[kGift10] = 1;
    auto p = seat(++id, held);
    p->ContributionValue().set(c.contribution);
    // The counts hold the bombs before this one, so 4 makes this the fifth normal bomb: 200 * 1.25
    // = 250. With 3 the bonus is not reached, even though 9 super bombs were dropped that day.
    p->SharkNormalBombDailyTimes().set(c.normal_before);
    p->SharkSuperBombDailyTimes().set(c.super_before);
    SharkBombResult result;
    ASSERT_EQ(sys->callBomb(p.get(), kEnergyCall, c.bomb, {}, result), 1);
    EXPECT_EQ(result.bombPoints, c.points);
    EXPECT_EQ(result.bombGiftPoints, c.gift);
    const auto record = sys->findPlayer(static_cast<int32_t>(id));
    ASSERT_TRUE(record);
    // This is the player's first recorded bomb and there are no other points, so the best bomb and
    // the day's total both equal its points.
    EXPECT_EQ(record->dailyTopBomb->get(), c.points);
    EXPECT_EQ(record->dailyTotalPoints->get(), c.points);
    EXPECT_EQ(c.bomb == kSuperBomb ? p->SharkSuperBombDailyTimes().get() : p->SharkNormalBombDailyTimes().get(),
              (c.bomb == kSuperBomb ? c.super_before : c.normal_before) + 1);
    EXPECT_EQ(c.bomb == kSuperBomb ? p->SharkNormalBombDailyTimes().get() : p->SharkSuperBombDailyTimes().get(),
              c.bomb == kSuperBomb ? c.normal_before : c.super_before)
        << "the other count stays";
    p->leave_table(false);
  }
}

TEST_F(SharkPalace, ABetterBombRaisesTheDaysTotalStoredAndRankedAndAWeakerOneChangesNoRecordField) {
  auto p = seat(7600, {{kEnergy, 1000}});
  const auto record = sys->getPlayer(p->get_host_player());
  ASSERT_TRUE(record);
  // The total is set by hand to match its parts, 1000 + 50, so that the bomb's share can be seen
  // on top of it.
  record->dailyBasePoints->set(1000);
  record->dailyExPoints->set(50);
  record->dailyTotalPoints->set(1050);
  p->ContributionValue().set(300.0);
  SharkBombResult best;
  ASSERT_EQ(sys->callBomb(p.get(), kEnergyCall, kNormalBomb, {}, best), 1);
  ASSERT_EQ(best.bombPoints, 300);
  EXPECT_EQ(record->dailyTopBomb->get(), 300);
  // 1000 + 50 + 300 = 1350: the best bomb of the day is one part of the total beside the base and
  // extra points.
  EXPECT_EQ(record->dailyTotalPoints->get(), 1350);
  EXPECT_GT(record->pointModifyTime->get(), 0);
  // Read from the database without any heartbeat in between, so the raised record must have been
  // written by the call itself.
  const auto stored = world.game_docs(tbl_brinemorArmedSharkPlayer, bson_doc().add("playerId", 7600));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(number_of(stored[0], "dailyTopBomb"), 300.0);
  EXPECT_EQ(number_of(stored[0], "dailyTotalPoints"), 1350.0);
  EXPECT_EQ(sys->getPlayerDailyRank(7600), 1);

  // Back to the 0 row, so the next bomb is worth 200, below the 300 on record.
  p->ContributionValue().set(0.0);
  const int64_t modified = record->pointModifyTime->get();
  const int64_t gold = p->get_gold();
  SharkBombResult weaker;
  ASSERT_EQ(sys->callBomb(p.get(), kEnergyCall, kNormalBomb, {}, weaker), 1);
  EXPECT_EQ(weaker.bombPoints, 200);
  EXPECT_EQ(record->dailyTopBomb->get(), 300);
  EXPECT_EQ(record->dailyTotalPoints->get(), 1350);
  EXPECT_EQ(record->pointModifyTime->get(), modified);
  // The better bomb's values were already stored, so a raised flag here would mean that the weaker
  // bomb wrote to the field again, even if the value stayed the same.
  for (const auto* field : {record->dailyTopBomb.get(), record->dailyTotalPoints.get()}) {
    EXPECT_FALSE(field->is_changed()) << field->get_name();
  }
  EXPECT_FALSE(record->pointModifyTime->is_changed());
  EXPECT_EQ(p->get_gold() - gold, 300000) << "still paid";
  EXPECT_EQ(p->SharkNormalBombDailyTimes().get(), 2);
}

// Checks that values past 2147483647 stop at that bound and do not wrap to a negative number, for
// a bomb's points, the player's totals and the minute counter in turn.
TEST_F(SharkPalace, HugePointsTotalsAndPrizeSumsHoldAtTheInt32Bound) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // A super bomb of 2000000000 points doubled by the third bomb, its cap row lifted.
  bomber_row(kSuperBomb).mPointFloat = {2000000000, 2000000000};
  // Row 6 holds the cap for the super bomb's count bonus. At its usual 100000 it would cut the
  // points long before the int32 bound came into play.
  Fish_RankPointParam::instance()->getMapData()[6].mMax = kMax;
  sys->loadConfig();
  auto p = seat(7650, {{kEnergy, 1000}, {kCopperKey, 2}});
  const auto record = sys->getPlayer(p->get_host_player());
  ASSERT_TRUE(record);
  record->dailyBasePoints->set(1000);
  record->dailyTotalPoints->set(1000);
  // Two bombs before this one make it the third, whose bonus of 1.0 doubles 2000000000 to
  // 4000000000, beyond int32.
  p->SharkSuperBombDailyTimes().set(2);
  SharkBombResult result;
  ASSERT_EQ(sys->callBomb(p.get(), kEnergyCall, kSuperBomb, {}, result), 1);
  EXPECT_EQ(result.bombPoints, kMax);
  EXPECT_EQ(record->dailyTopBomb->get(), kMax);
  // The 1000 base points on top of a best bomb already at the maximum would overflow, so the total
  // must stop at the bound as well.
  EXPECT_EQ(record->dailyTotalPoints->get(), kMax);

  // Two prizes of 2000000000 within one minute.
  flush_minute();
  const int32_t outlay = sys->get_outlay(0);
  reward_row(1).mMinGold = reward_row(1).mMaxGold = 2000000000;
  // The jackpot is 64-bit and must cover both prizes, which come to 4000000000.
  sys->jackpot_field()->set(5000000000LL);
  for (int i = 0; i < 2; ++i) {
    int32_t won = 0;
    ASSERT_EQ(sys->keyLottery(p.get(), kCopperKey, won), 1) << i;
  }
  EXPECT_EQ(outlay, 0);
  // The counter stops at the int32 bound, while the jackpot below still loses the full 4000000000
  // and keeps 1000000000.
  EXPECT_EQ(sys->get_outlay(0), kMax);
  EXPECT_EQ(sys->get_jackpot(), 1000000000LL);
}

// ---- bomber: effects -------------------------------------------------------------------

TEST_F(SharkPalace, ABombCountsItsTaskAndWritesItsLogs) {
  struct Case {
    int32_t bomb;
    int32_t call;
    int32_t gold;
    int32_t points;
    bool point_record;
  } cases[] = {
      {kNormalBomb, kEnergyCall, 300000, 200, false},
      {kSuperBomb, kGoldCall, 1000000, 660, true},  // the gift lists: 600 + 10%
  };
  int64_t id = 7700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bomb);
    // The energy case adds the gift item with a count of 0, which add_item must accept because
    // seat() expects success for each entry.
    auto p = seat(++id, {{kEnergy, 1000}, {kBombOrder, 1}, {kGift10, c.call == kGoldCall ? 1 : 0}});
    SharkBombResult result;
    ASSERT_EQ(sys->callBomb(p.get(), c.call, c.bomb, {}, result), 1);
    EXPECT_EQ(result.wonGold, c.gold);
    EXPECT_EQ(result.bombPoints, c.points);
    EXPECT_EQ(tasks_of(id).at({77, c.bomb, 0}), 1);
    // The counting document is looked up by call and bomb type. The two cases use different pairs,
    // so each finds a count of 1 and an outlay equal to its own bomb's gold.
    const bson_doc day = bson_doc().add("type", c.call).add("bombtype", c.bomb);
    const auto counts = world.log_docs(tbl_pumpSharkRoomBomb, day);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(number_of(counts[0], "count"), 1.0);
    EXPECT_EQ(number_of(counts[0], "outlay"), static_cast<double>(c.gold));
    const auto detail =
        world.log_docs(tbl_pumpSharkRoomBombDetail, bson_doc().add("playerId", static_cast<int32_t>(id)));
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(number_of(detail[0], "type"), static_cast<double>(c.call));
    EXPECT_EQ(number_of(detail[0], "bombtype"), static_cast<double>(c.bomb));
    const auto point =
        world.log_docs(tbl_pumpSharkRoomBombPoint, bson_doc().add("playerId", static_cast<int32_t>(id)));
    ASSERT_EQ(point.size(), c.point_record ? 1u : 0u);
    if (c.point_record) { EXPECT_EQ(number_of(point[0], "point"), static_cast<double>(c.points)); }
    p->leave_table(false);
  }
}

TEST_F(SharkPalace, ABigBombIsAnnouncedByItsTypesName) {
  // Each bomb type has its own bound, 300000 for the normal bomb and 1000000 for the super bomb,
  // and is tried at the bound and one gold below it.
  struct Case {
    int32_t bomb;
    int32_t gold;
    int32_t vip;
    std::vector<std::pair<std::string, int32_t>> notices;
  } cases[] = {
      {kNormalBomb, 300000, 0, {{"p7801发动普通轰炸获得300000金币", 198}}},
      {kNormalBomb, 299999, 0, {}},
      {kSuperBomb, 1000000, 2, {{"[Vip2]p7803发动超级轰炸获得1000000金币", 198}}},
      {kSuperBomb, 999999, 0, {}},
  };
  // Raised before each seat, so the cases play as 7801 to 7804. The expected texts contain those
  // names and depend on the order of the cases.
  int64_t id = 7800;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gold);
    std::vector<int>& floats = bomber_row(c.bomb).mGoldFloat;
    // The list holds low and high values in pairs, so giving them all one amount fixes the gold
    // whichever pair is drawn.
    floats.assign(floats.size(), c.gold);
    auto p = seat(++id, {{kEnergy, 1000}}, {.gold = 10000000, .vip = c.vip});
    SharkBombResult result;
    ASSERT_EQ(sys->callBomb(p.get(), kEnergyCall, c.bomb, {}, result), 1);
    EXPECT_EQ(result.wonGold, c.gold);
    EXPECT_EQ(notices_of(id), c.notices);
    p->leave_table(false);
  }
}

TEST_F(SharkPalace, TheBombCountsEachRequestedFishOfTheSceneOnceAndLeavesThemAll) {
  auto p = seat(7900, {{kEnergy, 1000}});
  const fish_space::fish_ptr first = make_fish(kPlainFish);
  const fish_space::fish_ptr second = make_fish(kPlainFish);
  // Stays out of the request, so its absence from the result shows that the bomb counts what was
  // asked for and not the whole scene.
  const fish_space::fish_ptr spared = make_fish(kPlainFish);
  // Stops the test here if a fish could not be made, before the pointers are used below.
  ASSERT_TRUE(first && second && spared);
  const auto a = static_cast<int32_t>(first->get_id());
  const auto b = static_cast<int32_t>(second->get_id());
  const fish_space::fish_mgr& fishes = *table(kSharkRoom, 1).get_scene()->get_fish_mgr();
  const int32_t count = fishes.get_fish_count();
  const int64_t gold = p->get_gold();
  SharkBombResult result;
  // The request is out of order, names one fish twice and adds two ids that no fish in the scene
  // has. The call still succeeds: the repeat and the unknown ids are left out and are no reason to
  // refuse.
  ASSERT_EQ(sys->callBomb(p.get(), kEnergyCall, kNormalBomb, {b, a, b, 999999, -1}, result), 1);
  EXPECT_EQ(result.killedFishIds, (std::vector<int32_t>{a, b})) << "in the scene's order, each once";
  // The quest counter is keyed by room and fish kind. Both fish are of one kind, so they share a
  // counter, and the repeated id must not bring it to 3.
  EXPECT_EQ(tasks_of(7900).at({59, kSharkRoom, kPlainFish}), 2) << "one kill quest per fish";
  EXPECT_EQ(fishes.get_fish_count(), count) << "every fish stays";
  EXPECT_EQ(p->get_gold() - gold, 300000) << "the bomb's gold only: the fish pay nothing";
}

}  // namespace
}  // namespace armedshark_palace_test
