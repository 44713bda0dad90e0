// The giant-shark room's kills through the kill road: a player at table 1 of room 6 of the
// grade rooms' fixture set kills fish with bullets of chosen rates, and the system's
// fish-killed handler pumps the jackpot, drops keys by the rate band and scores the giant
// shark (hand, points, extra gold, reward item, best hand, room books, logs, tasks, card
// history). The fixture's hand rows weigh at one row per column (Min = Max), so every draw
// is fixed: gear 6 (a player without recharge) on kind 23 deals row 1.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/room_weight_mgr.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "game_brinemor/systems/armedshark_grade/shark_cards.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_giantsharkintegral.h"
#include "game_brinemor/tables/fish_giantsharklevel.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/enable_random.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "task_counters.h"

namespace shark_kills_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using grade_rooms_test::kOrdinaryRoom;
using grade_rooms_test::kSharkRoom;
using module_test::number_of;

constexpr int32_t kBaseShark = 23;
constexpr int32_t kSecondShark = 24;
// Its kills can drop keys: the key test expects 151, 152 or 153 from this kind, depending on the
// bullet's rate.
constexpr int32_t kKeyCarrier = 30;
constexpr int32_t kPlainFish = 31;
// The key test kills this kind at a rate that drops a key from kKeyCarrier, and expects none here.
constexpr int32_t kWorthlessCarrier = 32;
constexpr int32_t kLongRoute = 3;
constexpr int32_t kRewardItem = 600;
constexpr int32_t kExecuteRewardItem = 601;
constexpr int32_t kWeaponItem = 610;
// Gold that one execute kill takes from the player, whether or not a weapon item is held; the room
// books it as income.
constexpr int32_t kExecuteCost = 10000;
constexpr int32_t kFishDie = fish_protocols::e_mst_l2c_bc_fish_die;

// Each test seats a player, kills through kill(), then compares the reward, the player, the room,
// the logs and the system with values read before the kill. Most checks are differences because
// room totals, the jackpot and the card history run on from kill to kill.
class SharkKills : public grade_rooms_test::SharkRoomTest {
 protected:
  // The base set-up must come first, since it builds the world used below. A fatal failure inside
  // it only returns from that call, so it is tested here before going on. The two logs are emptied
  // because tests count their documents exactly.
  void SetUp() override {
    SharkRoomTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* c : {"pumpSharkRoomOutlay", "pumpSharkRoomDetail"}) world.clear_log(c);
    // The tables are singletons shared by the whole process, so whole copies are kept for
    // TearDown; tests may then edit rows freely through set_base and set_level.
    saved_levels_ = Fish_GiantSharkLevel::instance()->mMapData;
    saved_base_ = Fish_BaseInfo::instance()->mMapData;
  }
  // The tables go back first, then loadConfig makes the system take the restored values, and only
  // then is the base fixture torn down. With loadConfig first, the system would keep a test's
  // key-drop settings.
  void TearDown() override {
    Fish_GiantSharkLevel::instance()->getMapData() = saved_levels_;
    Fish_BaseInfo::instance()->getMapData() = saved_base_;
    sys->loadConfig();
    GradeRoomsTest::TearDown();
  }

  // Player `id` with gold for any execute, seated at table 1 of the room.
  boost::shared_ptr<fish_space::logic_player> seat(int64_t id, int room = kSharkRoom) {
    add(id, {.gold = 10000000});
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    // Drops the messages queued by joining, so that die_broadcasts starts from an empty queue.
    table(room, 1).flush_msgs();
    return player(id);
  }
  logic_scene& scene_of(int room) { return *table(room, 1).get_scene(); }
  // Returns the fish even when creation failed, because a fatal assertion cannot be used in a
  // function that returns a value; kill() checks for null.
  fish_space::fish_ptr make_fish(int room, int32_t kind) {
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kLongRoute;
    fish_space::fish_ptr fish = scene_of(room).get_fish_mgr()->create_fish(info);
    EXPECT_TRUE(fish) << kind;
    return fish;
  }
  // Kills a new fish of the kind with a bullet of the rate through the scene's settlement.
  HitRewardEventData kill(fish_space::logic_player& p, int32_t kind, int32_t rate,
                          int32_t type = logic_bullet::kOrdinary, int32_t ref_item = 0) {
    // The room is taken from the player, so the same helper serves the shark room and the ordinary
    // room.
    const int room = p.get_room_id();
    const fish_space::fish_ptr fish = make_fish(room, kind);
    // Every bullet of a test gets a new id from the running counter.
    auto bullet = p.get_turret_mgr()->createBullet(next_bullet_++, type, rate);
    EXPECT_TRUE(bullet);
    HitRewardEventData reward;
    // The expectations above do not stop the function, so a missing fish or bullet ends here with
    // an empty reward instead of a null dereference.
    if (!fish || !bullet) return reward;
    // For an execute this names the weapon item that the kill consumes; 0 means no item.
    bullet->set_ref_item_id(ref_item);
    // Cleared first so that a failed settlement cannot leave the previous kill's payout to be
    // read.
    last_fish_outlay_ = 0;
    EXPECT_TRUE(scene_of(room).on_fish_die(fish, bullet, p, reward));
    // Read after the settlement, which adds the extra gold to the fish's payout, and kept in a
    // member because the fish is local to this call.
    last_fish_outlay_ = fish->get_outlay();
    return reward;
  }
  // The queued die broadcasts of the room's table 1.
  std::vector<fish_protocols::packetl2c_bc_fish_die> die_broadcasts(int room = kSharkRoom) {
    // Returns every die broadcast since the last flush, oldest first, and leaves the queue as it
    // is. A test with several kills must flush between them or look at back().
    std::vector<fish_protocols::packetl2c_bc_fish_die> out;
    for (const msg_packet_one& q : table(room, 1).queued()) {
      if (q.packet_id != kFishDie) continue;
      out.emplace_back();
      // A deep copy, so the result stays valid after the caller flushes the table's messages.
      out.back().CopyFrom(*q.msg);
    }
    return out;
  }
  // Tells only whether the item is listed; its count is not looked at.
  static bool has_item(const HitRewardEventData& r, int32_t item) {
    for (const fish_space::reward_item& i : r.items) {
      if (i.item_id == item) return true;
    }
    return false;
  }
  // Adds the row or replaces it whole. The key-drop settings also need sys->loadConfig()
  // afterwards to take effect, while the gear test sets its allowances without that call.
  void set_base(const std::string& key, int32_t value) {
    Fish_BaseInfoData row;
    row.mKey = key;
    row.mValue = value;
    Fish_BaseInfo::instance()->getMapData()[key] = row;
  }
  // Changes level row 1 alone, the row that applies to the rate 100 used by the multiple test.
  void set_level(int brand_probability) {
    auto& rows = Fish_GiantSharkLevel::instance()->getMapData();
    rows[1].mBrandProbability = brand_probability;
  }

  int32_t next_bullet_ = 1;
  int32_t last_fish_outlay_ = 0;
  Fish_GiantSharkLevel::MapData saved_levels_;
  Fish_BaseInfo::MapData saved_base_;
};

TEST_F(SharkKills, AGiantSharkKillScoresTheDrawnHandPaysItsGoldAndItemAndRanksTheBestHand) {
  auto p = seat(6101);
  // Balances and totals are read before the kill, so the checks below measure this kill alone.
  const int64_t gold_before = p->get_gold();
  const std::size_t history = sys->getCardHistory().size();
  logic_room& room = *lobby->get_room(kSharkRoom);
  const int64_t room_outlay = room.fs<long long>(room_field::TotalOutlay).get();
  const int64_t ticket_outlay = room.fs<long long>(room_field::TicketOutLay).get();
  // No recharge means gear 6, and with kind 23 the hand is row 1. Its multiple of 2 runs through
  // the rest: 100 × 2 gold and 3 × 2 reward items.
  const HitRewardEventData r = kill(*p, kBaseShark, 100);
  EXPECT_EQ(room.fs<long long>(room_field::TotalOutlay).get() - room_outlay, 200) << "the room pays the extra gold";
  EXPECT_EQ(room.fs<long long>(room_field::TicketOutLay).get(), ticket_outlay) << "only an execute's goes there";
  // Row 1 (gear 6, kind 23): three cards of rank 16, 1000 points + 50, gold 100 × 2.
  EXPECT_EQ(r.card.cardType, 1);
  const fish_armedshark_grade::shark_cards cards = fish_armedshark_grade::unpackSharkCards(r.card.cards);
  for (const auto& card : cards) EXPECT_EQ(card.value, 16);
  EXPECT_EQ(r.card.basePoints, 1000);
  EXPECT_EQ(r.card.exPoints, 50);
  EXPECT_EQ(r.card.count, 2) << "BrandProbability 0 takes BasicRewards";
  EXPECT_EQ(r.card.score, 200);
  EXPECT_EQ(r.card.giftPoints, 0);
  EXPECT_EQ(p->get_item_count(kRewardItem), 6) << "RewardCard 3 × count 2";
  // r.gold is the kill gold alone, so what remains of the fish's payout is the hand's 200.
  EXPECT_EQ(last_fish_outlay_ - r.gold, 200) << "the fish's payout holds the extra gold";
  EXPECT_EQ(p->get_gold() - gold_before, static_cast<int64_t>(r.gold) + 200) << "kill gold and extra gold";

  const auto broadcasts = die_broadcasts();
  // Fatal, because the lines below index the first broadcast.
  ASSERT_EQ(broadcasts.size(), 1u);
  // The two amounts travel apart: fishscore carries the hand's extra gold and score carries the
  // kill gold.
  EXPECT_EQ(broadcasts[0].fishscore(), 200) << "the extra gold";
  EXPECT_EQ(broadcasts[0].score(), r.gold);
  EXPECT_EQ(broadcasts[0].dailytopcardinfo().cards(), r.card.cards);
  EXPECT_EQ(broadcasts[0].dailytopcardinfo().cardtype(), 1);
  EXPECT_EQ(broadcasts[0].dailytopcardinfo().basepoints(), 1000);
  EXPECT_EQ(broadcasts[0].dailytopcardinfo().expoints(), 50);
  EXPECT_EQ(broadcasts[0].dailytopcardinfo().count(), 2);

  const auto record = sys->findPlayer(6101);
  ASSERT_TRUE(record);
  // A first hand always becomes the best one, and the total is base plus extra points: 1000 + 50 =
  // 1050. The gift points are not added again.
  EXPECT_EQ(record->dailyBasePoints->get(), 1000);
  EXPECT_EQ(record->dailyExPoints->get(), 50);
  EXPECT_EQ(record->dailyTotalPoints->get(), 1050);
  EXPECT_EQ(record->dailyTopCards->get(), r.card.cards);
  EXPECT_EQ(record->dailyTopCardType->get(), 1);
  EXPECT_EQ(record->dailyTopCardCount->get(), 2);
  EXPECT_GT(record->pointModifyTime->get(), 0);
  EXPECT_EQ(sys->getPlayerDailyRank(6101), 1);
  // The test asks for no save, so the document found here was written in the course of the kill.
  const auto stored = world.game_docs("brinemorArmedSharkPlayer", bson_doc().add("playerId", 6101));
  ASSERT_EQ(stored.size(), 1u) << "the best hand is stored";
  EXPECT_EQ(number_of(stored[0], "dailyTotalPoints"), 1050.0);
  EXPECT_EQ(number_of(stored[0], "dailyTopCardType"), 1.0);

  // Type 1 is the ordinary kill's record. Its index_1 grows by the hand's multiple, not by the
  // number of kills, so one kill leaves 2.
  const auto outlay = world.log_docs("pumpSharkRoomOutlay", bson_doc().add("fishid", kBaseShark).add("type", 1));
  ASSERT_EQ(outlay.size(), 1u);
  EXPECT_EQ(number_of(outlay[0], "index_1"), 2.0);
  EXPECT_EQ(number_of(outlay[0], "outlay"), 200.0);
  EXPECT_EQ(number_of(outlay[0], "income"), 0.0) << "the hit income is the fish's own record";
  const auto detail = world.log_docs("pumpSharkRoomDetail", bson_doc().add("playerId", 6101));
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(number_of(detail[0], "index"), 1.0);
  EXPECT_EQ(number_of(detail[0], "count"), 2.0);
  EXPECT_EQ(number_of(detail[0], "gold"), 200.0);
  EXPECT_EQ(number_of(detail[0], "bulletrate"), 100.0);

  const module_test::task_map t = tasks_of(6101);
  // at() throws when a counter is missing, so a task that was never counted fails the test instead
  // of reading as 0.
  EXPECT_EQ(t.at({55, 0, 0}), 1);
  EXPECT_EQ(t.at({57, 0, 0}), 1);
  EXPECT_EQ(t.at({65, 0, 0}), 16) << "the leopard's rank";
  // The history holds at most 20 entries and may already be full from earlier kills. With 20
  // before, the size stays 20, which is why the newest entry is checked through back() as well.
  ASSERT_EQ(sys->getCardHistory().size(), std::min<std::size_t>(history + 1, 20));
  const auto& last = sys->getCardHistory().back();
  EXPECT_EQ(last.playerId, 6101);
  EXPECT_EQ(last.fishId, kBaseShark);
  EXPECT_EQ(last.hand.packedCards, r.card.cards);
  EXPECT_EQ(last.hand.exGold, 200);
}

// Brand probability 0 gives multiple 2 and 101 gives 5, so the extra gold is 200 or 500. Five
// kills per case show that the result does not vary from draw to draw at either value.
TEST_F(SharkKills, TheMultipleFollowsBrandProbability) {
  struct Case {
    int brand;
    int32_t count;
  } cases[] = {{0, 2}, {101, 5}};
  int64_t id = 6110;
  for (const Case& c : cases) {
    set_level(c.brand);
    auto p = seat(++id);
    for (int i = 0; i < 5; ++i) {
      const HitRewardEventData r = kill(*p, kBaseShark, 100);
      EXPECT_EQ(r.card.count, c.count) << c.brand;
      EXPECT_EQ(r.card.score, 100 * c.count) << c.brand;
    }
    // The player leaves the table before the next case seats a new one there.
    p->leave_table(false);
  }
}

// The order is 225, then 84, then 75, whatever the order of adding and whatever the percent: 84
// wins over 75 though it gives less. The percent raises both base and extra points, and the gift
// points are the sum of the two rises. With 10%, 1000 becomes 1100 and 50 becomes 55, so the gift
// is 100 + 5 = 105.
TEST_F(SharkKills, GiftPointsTakeTheFirstHeldItemsPercent) {
  struct Case {
    const char* name;
    std::vector<int32_t> held;
    int32_t base, gift, extra;
  } cases[] = {
      {"none", {}, 1000, 0, 50},
      {"84 (10%)", {84}, 1100, 105, 55},
      {"84 and 75: 84", {84, 75}, 1100, 105, 55},
      {"225 first (20%)", {75, 84, 225}, 1200, 210, 60},
      {"75 alone (30%)", {75}, 1300, 315, 65},
  };
  int64_t id = 6120;
  for (const Case& c : cases) {
    auto p = seat(++id);
    // The items must be held before the kill, since the percent is applied while the hand is
    // scored.
    for (int32_t item : c.held) ASSERT_TRUE(p->add_item(item, 1, 0, std::string())) << c.name;
    const HitRewardEventData r = kill(*p, kBaseShark, 100);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.card.basePoints, c.base);
    EXPECT_EQ(r.card.giftPoints, c.gift);
    EXPECT_EQ(r.card.exPoints, c.extra);
    p->leave_table(false);
  }
}

// The first hand totals 1300 + 65 = 1365 and the second 1000 + 50 = 1050, so the second must leave
// the stored best alone while its gold, items, log and history entry still come through.
TEST_F(SharkKills, AWeakerHandChangesNoRecordFieldButIsPaidLoggedAndListed) {
  auto p = seat(6130);
  ASSERT_TRUE(p->add_item(75, 1, 0, std::string()));  // 30% on the first hand
  const HitRewardEventData best = kill(*p, kBaseShark, 100);
  ASSERT_EQ(best.card.basePoints, 1300);
  auto record = sys->findPlayer(6130);
  ASSERT_TRUE(record);
  const int32_t total = record->dailyTotalPoints->get();
  const int64_t modified = record->pointModifyTime->get();
  // Using up the item takes the 30% away, which is what makes the next hand weaker.
  ASSERT_EQ(p->use_item(75, 1, 0), 1);
  const std::size_t history = sys->getCardHistory().size();
  const int64_t items = p->get_item_count(kRewardItem);
  const HitRewardEventData weaker = kill(*p, kBaseShark, 100);
  EXPECT_EQ(weaker.card.basePoints, 1000);
  EXPECT_EQ(record->dailyTotalPoints->get(), total);
  EXPECT_EQ(record->dailyBasePoints->get(), 1300);
  EXPECT_EQ(record->pointModifyTime->get(), modified);
  // Beyond the equal value, the field must not be marked as changed by the weaker hand.
  EXPECT_FALSE(record->dailyBasePoints->is_changed());
  EXPECT_EQ(weaker.card.score, 200) << "still paid";
  EXPECT_EQ(p->get_item_count(kRewardItem) - items, 6);
  EXPECT_EQ(world.log_docs("pumpSharkRoomDetail", bson_doc().add("playerId", 6130)).size(), 2u);
  EXPECT_EQ(sys->getCardHistory().size(), std::min<std::size_t>(history + 1, 20));
}

// The drawn row's number comes back as the card type, so each of the twelve gear and kind pairs
// shows which weight column was used.
TEST_F(SharkKills, EachGearAndKindDrawsItsOwnColumnsHand) {
  // Gears reached through the player's weight manager: 6 without recharge; with recharge
  // 100: 1 (new-player gift: one gift item received, allowance left), 2 (new player,
  // allowance left), 3 (a gift item, outlay over the limit), 4 (a gift item), 5 (none).
  struct Case {
    int32_t gear;
    int32_t recharge;
    bool gift_item;
    int32_t new_weight, new_gift_weight, com;  // the allowances and the outlay limit
  } cases[] = {
      {6, 0, false, 0, 0, 100},    {5, 100, false, 0, 0, 100}, {4, 100, true, 0, 0, 100},
      {3, 100, true, 0, 0, -1},    {2, 100, false, 0, 5, 100}, {1, 100, true, 5, 0, 100},
  };
  int64_t id = 6140;
  for (const Case& c : cases) {
    set_base("GiantSharkNewWeight", c.new_weight);
    set_base("GiantSharkNewGiftWeight", c.new_gift_weight);
    set_base("GiantSharkCom", c.com);
    // A new player is made for each kind, because the gear follows from the player's own recharge
    // and gift items, which an earlier kill or gift could alter.
    for (int32_t kind : {kBaseShark, kSecondShark}) {
      ++id;
      host.clear_records();
      // Built by hand instead of through seat(), because the recharge has to be set before the
      // player enters the lobby.
      auto hp = boost::make_shared<host::host_player>(id, "p" + std::to_string(id));
      hp->set_attribute(host::attr_gold, 10000000);
      hp->set_attribute(host::attr_turret_level, 3);
      hp->set_recharge(1, c.recharge);
      host.add_player(hp);
      ASSERT_TRUE(lobby->player_enter(hp));
      ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kSharkRoom, 1), 1);
      auto p = player(id);
      // Item 84 does two things here: it counts as a received gift item when the gear is chosen,
      // and it adds 10% to the base points.
      if (c.gift_item) { ASSERT_TRUE(p->add_item(84, 1, 0, std::string())); }
      const HitRewardEventData r = kill(*p, kind, 100);
      // The fixture's rows: gear 6 → rows 1 (kind 23) and 2, gear 5 → 3 and 4, ... gear 1 → 11 and 12.
      const int32_t row = (6 - c.gear) * 2 + (kind == kBaseShark ? 1 : 2);
      EXPECT_EQ(r.card.cardType, row) << "gear " << c.gear << " kind " << kind;
      EXPECT_EQ(r.card.basePoints, 1000 * row + (c.gift_item ? 100 * row : 0)) << "gear " << c.gear;
      p->leave_table(false);
    }
  }
}

// The kill count runs 1, 2 and back to 0 on the third execute, which draws from the leopard
// column; the fourth starts again at 1. Three weapon items are held for four kills, so the last
// one also shows a kill with none left.
TEST_F(SharkKills, ExecuteKillsTakeTheWeaponAndTheCostAndEveryThirdDrawsTheLeopard) {
  auto p = seat(6160);
  ASSERT_TRUE(p->add_item(kWeaponItem, 3, 0, std::string()));
  logic_room& room = *lobby->get_room(kSharkRoom);
  struct Step {
    int32_t type;  // ImmediateDecapitation row drawn: 8 (dismantling) or 2 (leopard)
    int kill_count;
  } steps[] = {{8, 1}, {8, 2}, {2, 0}, {8, 1}};
  int64_t ticket_outlay = room.fs<long long>(room_field::TicketOutLay).get();
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("execute " + std::to_string(i + 1));
    const int64_t gold = p->get_gold();
    const int64_t weapons = p->get_item_count(kWeaponItem);
    const int64_t income = room.fs<long long>(room_field::TotalIncome).get();
    const HitRewardEventData r = kill(*p, kBaseShark, 100, logic_bullet::kExecute, kWeaponItem);
    EXPECT_EQ(r.card.cardType, steps[i].type);
    EXPECT_EQ(r.card.count, 1);
    EXPECT_EQ(r.card.exPoints, 0);
    EXPECT_EQ(r.card.basePoints, 500 * steps[i].type);
    // Type 8 pays 70 × 8 = 560 and type 2 pays 140; the multiple is 1 for executes here.
    EXPECT_EQ(r.card.score, 70 * steps[i].type);
    EXPECT_EQ(p->sharkKillCount().get(), steps[i].kill_count);
    EXPECT_EQ(weapons - p->get_item_count(kWeaponItem), weapons > 0 ? 1 : 0) << "one weapon item per kill";
    EXPECT_EQ(p->get_gold() - gold, static_cast<int64_t>(r.gold) + r.card.score - kExecuteCost);
    // A lower bound only: the cost must be in the room's income, and more may be booked beside it.
    EXPECT_GE(room.fs<long long>(room_field::TotalIncome).get() - income, kExecuteCost);
    EXPECT_EQ(room.fs<long long>(room_field::TicketOutLay).get() - ticket_outlay, r.card.score);
    // Read again so that the next step measures its own payout, not the sum so far.
    ticket_outlay = room.fs<long long>(room_field::TicketOutLay).get();
  }
  EXPECT_EQ(p->get_item_count(kWeaponItem), 0);
  EXPECT_EQ(p->get_item_count(kExecuteRewardItem), 8) << "RewardCard 2 × count 1, four kills";
  // The four kills share one type 2 document: three hands of type 8, one of type 2, income 4 ×
  // 10000 = 40000 and outlay 1680 + 140 = 1820.
  const auto execute = world.log_docs("pumpSharkRoomOutlay", bson_doc().add("fishid", kBaseShark).add("type", 2));
  ASSERT_EQ(execute.size(), 1u);
  EXPECT_EQ(number_of(execute[0], "index_8"), 3.0);
  EXPECT_EQ(number_of(execute[0], "index_2"), 1.0);
  EXPECT_EQ(number_of(execute[0], "income"), 4.0 * kExecuteCost);
  EXPECT_EQ(number_of(execute[0], "outlay"), 3.0 * 560 + 140);
  const auto plain = world.log_docs("pumpSharkRoomOutlay", bson_doc().add("fishid", kBaseShark).add("type", 1));
  ASSERT_EQ(plain.size(), 1u) << "the second record of an execute kill";
  EXPECT_EQ(world.log_docs("pumpSharkRoomDetail", bson_doc().add("playerId", 6160)).size(), 4u);
}

// This is the player's first execute, so it draws type 8, and the balance moves by the kill gold
// plus 560 minus 10000 with no item to take.
TEST_F(SharkKills, AnExecuteWithoutTheWeaponItemStillTakesTheGold) {
  auto p = seat(6170);
  const int64_t gold = p->get_gold();
  const HitRewardEventData r = kill(*p, kBaseShark, 100, logic_bullet::kExecute, kWeaponItem);
  EXPECT_EQ(r.card.cardType, 8);
  EXPECT_EQ(p->get_gold() - gold, static_cast<int64_t>(r.gold) + r.card.score - kExecuteCost);
}

// The pumped amount is rate × fish points / 100: 1000 × 30 / 100 = 300. The second case multiplies
// to 3000000000, more than a signed 32-bit integer holds, and must still give 30000000.
TEST_F(SharkKills, EveryKillInTheRoomPumpsTheJackpotIn64Bits) {
  auto p = seat(6180);
  struct Case {
    int32_t kind;
    int32_t rate;
    int32_t fish_points;
    int64_t pumped;
  } cases[] = {
      {kPlainFish, 1000, 30, 300},
      // 2^31 < 1000000 × 3000: the 64-bit product over pump 100.
      {kPlainFish, 1000000, 3000, 30000000},
  };
  for (const Case& c : cases) {
    // getData hands out a const row of the shared table, so the cast edits it in place for kills
    // that follow.
    const_cast<Fish_FishCFGData*>(Fish_FishCFG::instance()->getData(c.kind))->mFishPoints = c.fish_points;
    const int64_t before = sys->get_jackpot();
    (void)kill(*p, c.kind, c.rate);
    EXPECT_EQ(sys->get_jackpot() - before, c.pumped) << c.rate;
  }
  // This fixture's TearDown puts back only the level and base tables, so the test restores the
  // fish row itself.
  const_cast<Fish_FishCFGData*>(Fish_FishCFG::instance()->getData(kPlainFish))->mFishPoints = 30;
  EXPECT_EQ(lobby->get_room(kSharkRoom)->get_jackpot(), sys->get_jackpot()) << "the room shows the system's jackpot";
}

TEST_F(SharkKills, TheJackpotIsSavedWithTheRoomAndBoundAgain) {
  // Emptied so that the single document found later is the one this test stores.
  world.clear_game(tbl_brinemor_room);
  auto p = seat(6185);
  (void)kill(*p, kPlainFish, 1000);
  const int64_t jackpot = sys->get_jackpot();
  logic_room& room = *lobby->get_room(kSharkRoom);
  ASSERT_TRUE(room.store_game_object(false));
  const auto stored = world.game_docs(tbl_brinemor_room, bson_doc().add("room_id", kSharkRoom));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(number_of(stored[0], "jackpot"), static_cast<double>(jackpot));
  // The room built again from its document and bound again, as a restart does.
  sys->jackpot_field()->set(1);
  logic_room again(*Fish_RoomCFG::instance()->getData(kSharkRoom), nullptr, logic_table::factory());
  // Binding ties the system's jackpot to the new room's field, so both getters must now give the
  // stored amount.
  again.bind_rules();
  EXPECT_EQ(sys->get_jackpot(), jackpot);
  EXPECT_EQ(again.get_jackpot(), jackpot);
}

// The cases sit on the edges of the bands: 2500 to 3000 drops 151, 3001 to 5000 drops 152 and 6000
// to 20000 drops 153. Rates 2499, 5500 and 20001 lie outside and drop nothing.
TEST_F(SharkKills, KeysDropByTheRateBandAndAreGivenAndCounted) {
  // A chance capped high (every rate of a band drops) and one of 0 (never).
  set_base("SharkJackLimit", 1000);
  set_base("CopperKeyDropValue", 1);
  set_base("SilverKeyDropValue", 1);
  set_base("GoldKeyDropValue", 1);
  // The new chances count only after this call, so it has to follow the set_base lines.
  sys->loadConfig();
  struct Case {
    int32_t rate;
    int32_t key;  // 0: none
  } cases[] = {{2499, 0}, {2500, 151}, {3000, 151}, {3001, 152}, {5000, 152},
               {5500, 0}, {6000, 153}, {20000, 153}, {20001, 0}};
  auto p = seat(6190);
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.rate));
    const uint16_t counted[3] = {sys->get_received_item(0), sys->get_received_item(1), sys->get_received_item(2)};
    std::map<int32_t, int64_t> held;
    for (int32_t key : {151, 152, 153}) held[key] = p->get_item_count(key);
    const HitRewardEventData r = kill(*p, kKeyCarrier, c.rate);
    for (int32_t key : {151, 152, 153}) {
      const bool dropped = key == c.key;
      EXPECT_EQ(has_item(r, key), dropped) << key;
      EXPECT_EQ(p->get_item_count(key) - held[key], dropped ? 1 : 0) << key;
      // The system's counters are indexed from 0 in key order, so key 153 is counter 153 - 151 =
      // 2.
      EXPECT_EQ(sys->get_received_item(static_cast<std::size_t>(key - 151)) - counted[key - 151], dropped ? 1 : 0)
          << key << ": counted for the next minute record";
    }
    const auto shown = die_broadcasts();
    // Flushed after each case, so back() in the next one can only be that case's kill.
    table(kSharkRoom, 1).flush_msgs();
    ASSERT_FALSE(shown.empty());
    bool listed = false;
    for (const auto& item : shown.back().items()) listed = listed || item.item_id() == c.key;
    EXPECT_EQ(listed, c.key != 0) << "shown with the kill";
  }
  // Rate 3000 lies in the band that drops 151, so the missing key comes from this kind's own
  // chance and not from the rate. Fifty kills make a rare drop likely to show.
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(has_item(kill(*p, kWorthlessCarrier, 3000), 151)) << "chance 0";
}

// The key drop goes by the type in the table and the scoring by the type the fish took when it was
// made. The steps of kill() are written out here because the row must change between making the
// fish and settling it.
TEST_F(SharkKills, AKindOfType8WhoseOwnTypeIsNotMayDropAKeyButIsNotScored) {
  set_base("SharkJackLimit", 1000);
  set_base("CopperKeyDropValue", 1);
  sys->loadConfig();
  auto p = seat(6200);
  const fish_space::fish_ptr fish = make_fish(kSharkRoom, kPlainFish);
  ASSERT_TRUE(fish);
  auto* row = const_cast<Fish_FishCFGData*>(Fish_FishCFG::instance()->getData(kPlainFish));
  row->mType = 8;  // the table changed after the fish was made: the fish keeps type 1
  auto bullet = p->get_turret_mgr()->createBullet(next_bullet_++, logic_bullet::kOrdinary, 3000);
  HitRewardEventData r;
  EXPECT_TRUE(scene_of(kSharkRoom).on_fish_die(fish, bullet, *p, r));
  // Put back before the checks, so the shared row is right for later tests whatever they find.
  row->mType = 1;
  EXPECT_TRUE(has_item(r, 151));
  EXPECT_EQ(r.card.cardType, 0);
  EXPECT_EQ(r.card.score, 0);
  // Passes both when the player has no record and when a record exists with 0 points.
  EXPECT_FALSE(sys->findPlayer(6200) && sys->findPlayer(6200)->dailyTotalPoints->get() != 0);
}

// The same kind would be scored in room 6. Here the jackpot, items and history stay as they were,
// and not even a player record is created.
TEST_F(SharkKills, KillsOutsideRoom6ChangeNothing) {
  auto p = seat(6210, kOrdinaryRoom);
  const int64_t jackpot = sys->get_jackpot();
  const std::size_t history = sys->getCardHistory().size();
  const HitRewardEventData r = kill(*p, kBaseShark, 3000);
  EXPECT_EQ(sys->get_jackpot(), jackpot);
  EXPECT_EQ(r.card.score, 0);
  EXPECT_TRUE(r.items.empty());
  EXPECT_EQ(p->get_item_count(kRewardItem), 0);
  EXPECT_EQ(sys->getCardHistory().size(), history);
  EXPECT_FALSE(sys->findPlayer(6210));
}

TEST_F(SharkKills, ARateWithoutALevelRowOrWeightsThatDrawNothingScoresNothing) {
  auto p = seat(6220);
  // Emptied before each kill, so an error found afterwards belongs to that kill.
  world.log().clear();
  HitRewardEventData r = kill(*p, kBaseShark, 20001);
  EXPECT_TRUE(world.log().has_error("Fish_GiantSharkLevel 炮倍[20001] 未找到"));
  EXPECT_EQ(r.card.score, 0);
  EXPECT_EQ(r.card.cardType, 0);
  // Every weight 0 in the column gear 6 draws from for kind 23.
  auto& rows = Fish_GiantSharkIntegral::instance()->getMapData();
  const int saved = rows[1].mOnListWeight;
  // In this column only row 1 has weight for the draw, so zeroing it leaves nothing to choose. The
  // draw then gives no row, an error is logged and no hand is paid.
  rows[1].mOnListWeight = 0;
  world.log().clear();
  r = kill(*p, kBaseShark, 100);
  // The fixture keeps no copy of this table, so the weight goes back right after the kill, before
  // any check.
  rows[1].mOnListWeight = saved;
  (void)Fish_GiantSharkIntegral::instance()->getMapData();
  EXPECT_TRUE(world.log().has_error("Fish_GiantSharkIntegral"));
  EXPECT_EQ(r.card.score, 0);
  EXPECT_EQ(p->get_item_count(kRewardItem), 0);
  // Covers both kills above: neither left a detail record.
  EXPECT_TRUE(world.log_docs("pumpSharkRoomDetail", bson_doc().add("playerId", 6220)).empty());
}

}  // namespace
}  // namespace shark_kills_test
