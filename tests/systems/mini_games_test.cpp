// The mini games' draws over the grade rooms' world: the dice game in room 1 and in the
// dragon palace (room 5, RoomType 3), the kun egg and the flood dragon, each opened through
// its manager or the kill road and played through its requests, heartbeats and the table
// left. Outcomes are made certain through the tables set here: dice rows of Probability
// 100 (always won) or -1 (always lost), egg rows of equal minimum and maximum.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/systems/mini_games/dice_game_mgr.h"
#include "game_brinemor/systems/mini_games/egg_treasure_mgr.h"
#include "game_brinemor/systems/mini_games/flood_dragon_fly_mgr.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_dicefishcfg.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_jukuneggcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "grade_rooms_fixture.h"
#include "module_world.h"
#include "sshare/db/db_names.h"
#include "sshare/tables/m_itemcfg.h"

namespace mini_games_test {
namespace {

namespace fp = fish_protocols;
using fish_dragon_grade::DragonGradeSys;
using fish_legendaryfish_grade::LegendaryFishGradeSys;
using module_test::number_of;

constexpr int kRoom = grade_rooms_test::kOrdinaryRoom;
constexpr int kPalace = grade_rooms_test::kDragonRoom;
constexpr int32_t kDice = 309;
constexpr int32_t kFlood = 705;
constexpr int32_t kKunCoin = 93;
// Gold value of one kun coin in the item row SetUp writes; the egg test books a room with gold +
// coins × this, so 700 gold and 50 coins come to 800.
constexpr int32_t kCoinValue = 2;
constexpr int32_t kLongRoute = 3;
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);

// A table's rows for the suite, put back as they were after it.
template <class Table>
class kept_rows {
 public:
  // getMapData() hands out the live map, so the rows are copied here and assigned back whole by
  // the destructor. Rows a test adds, changes or clears are all undone that way.
  kept_rows() : rows_(Table::instance()->getMapData()) {}
  ~kept_rows() { Table::instance()->getMapData() = rows_; }

 private:
  // decay_t strips the reference from getMapData()'s type. With a reference member the "copy"
  // would be the live map itself and the destructor would restore nothing.
  std::decay_t<decltype(Table::instance()->getMapData())> rows_;
};

// One dice row. The rotation is the number of the roll it governs (1 to 3), the magnification
// multiplies the prize when that roll is won, and the probability is 100 or below 0 wherever the
// outcome has to be certain.
Fish_DiceFishCFGData roll(int rotation, int magnification, int probability) {
  Fish_DiceFishCFGData row;
  row.mRotation = rotation;
  row.mMagnification = magnification;
  row.mProbability = probability;
  return row;
}

// One egg row with both ranges closed to a single value, so only the choice between rows can vary.
// The score is multiplied by the kill's rate for the gold, and the percent is taken of that rate
// for the coins.
Fish_JuKunEggCFGData egg_row(int id, int type, int score, int percent, int weight) {
  Fish_JuKunEggCFGData row;
  row.mID = id;
  row.mType = type;
  row.mMinimumScore = row.mMaximumScore = score;
  row.mRandomMinimum = row.mRandomMaximum = percent;
  row.mweight = weight;
  return row;
}

// Fixture of all the mini game tests. Each test gets newly made palace and legendary systems, a
// clock set to kNoon, and tables under which a room 1 game at rate 10 starts with a prize of 1000.
// Tests call the managers directly, then compare packets, money, records and room books with
// values read just before, since one test may run several cases over the same room.
class MiniGamesTest : public grade_rooms_test::GradeRoomsTest {
 protected:
  void SetUp() override {
    GradeRoomsTest::SetUp();
    // A function-local static, so the global init runs once per process although SetUp runs for
    // each test; a second init would repeat the subscriptions it makes.
    static const bool systems = [] {
      GlobalSysMgr::get_instance()->init();  // the players' subscriptions among them
      return true;
    }();
    (void)systems;
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    GlobalSysMgr& all = *GlobalSysMgr::get_instance();
    // An instance left registered is taken out first, so the system the managers look up is the
    // same object the test reads through `palace`. The legendary system below is replaced in the
    // same way.
    if (auto old = all.find_sys(DragonGradeSys::sys_type())) all.remove_sys(old);
    palace = boost::make_shared<DragonGradeSys>();
    all.regedit_sys(palace);
    DragonGradeSys::register_type_rules();
    palace->init();
    if (auto old = all.find_sys(LegendaryFishGradeSys::sys_type())) all.remove_sys(old);
    legendary = boost::make_shared<LegendaryFishGradeSys>();
    all.regedit_sys(legendary);
    legendary->init();
    // The rooms are bound only now, when both replaced systems are registered and initialised.
    lobby->bind_rooms();
    // Stored palace players and the two logs outlive a test in `world`. Clearing them lets tests
    // expect exact counts, such as a "win1" of 1.
    world.clear_game(tbl_brinemorDragonPalacePlayer);
    for (const char* c : {"pumpDiceGame", "pumpLegendaryFishRoomDetail"}) world.clear_log(c);

    // Scales the dice prize: rate × 100 in an ordinary room, so rate 10 gives 1000, and a further
    // × 0.001 in the palace, so rate 100 gives 10.
    Fish_BaseInfo::instance()->getMapData()["NagaScore"] = {"NagaScore", 100};
    set_rolls(100, 100, 100);
    Fish_FishCFGData dice_fish;
    // trigger() is given no fish id, so this row of the trigger type is what supplies the "dice
    // fish" expected in the winner's notice.
    dice_fish.mID = kDice;
    dice_fish.mFishName = "dice fish";
    dice_fish.mType = DiceGameMgr::kTriggerType;
    Fish_FishCFG::instance()->getMapData()[kDice] = dice_fish;
    M_ItemCFGData coin;
    coin.mItemId = kKunCoin;
    coin.mItemCategory = 4;
    coin.mItemGame = 1;
    coin.mGoldValue = kCoinValue;
    M_ItemCFG::instance()->getMapData()[kKunCoin] = coin;
    // The default egg: at rate 100 it pays 7 × 100 = 700 gold and, from 55 %, 50 coins.
    set_eggs({egg_row(1, EggTreasureMgr::kEggType, 7, 55, 1)});
  }
  void TearDown() override {
    // The legendary system and the clock go before the base fixture is torn down. The table rows
    // come back later still, when the kept_rows members are destroyed.
    GlobalSysMgr::get_instance()->remove_sys(legendary);
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Replaces the whole table, keyed by roll number. The magnifications are 2, 2 and 3, so a prize
  // of 1000 goes to 2000, 4000 and then 12000 over three wins; the arguments set only the chances.
  static void set_rolls(int first, int second, int third) {
    Fish_DiceFishCFG::instance()->getMapData() = {
        {1, roll(1, 2, first)}, {2, roll(2, 2, second)}, {3, roll(3, 3, third)}};
  }
  // Replaces the whole table, so no row of an earlier call can still be drawn. Rows are keyed by
  // mID, and of two with the same id the later one stays.
  static void set_eggs(const std::vector<Fish_JuKunEggCFGData>& rows) {
    auto& eggs = Fish_JuKunEggCFG::instance()->getMapData();
    eggs.clear();
    for (const auto& row : rows) eggs[row.mID] = row;
  }

  // Player `id` (open rate 100) at table 1 of `room`, the table's queue emptied; the
  // palace keeps a record of the players seated there.
  boost::shared_ptr<host::host_player> seat(int64_t id, int room = kRoom) {
    // The queue is emptied after joining because entering may put packets on it; what queued()
    // returns later then stems from the test's own steps. A failed join is reported with the
    // player's id but doesn't stop the test.
    auto host_player = add(id, {.gold = 1000000, .turret_level = 4});
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), room, 1), 1) << id;
    table(room, 1).flush_msgs();
    return host_player;
  }
  template <class M>
  std::vector<M> queued(int room = kRoom) {
    // Reads the queue without emptying it, so packets of earlier steps are seen again until the
    // test calls flush_msgs().
    std::vector<M> out;
    for (const msg_packet_one& q : table(room, 1).queued()) {
      // The id check must come before CopyFrom: protobuf aborts when a message is copied from one
      // of another type.
      if (q.packet_id != M::default_instance().packet_id()) continue;
      out.emplace_back();
      out.back().CopyFrom(*q.msg);
    }
    return out;
  }
  // What the host player was sent of M, from the `from`th packet sent on.
  template <class M>
  std::vector<M> sent(const host::host_player& p, std::size_t from = 0) {
    // Packets to a player are kept as serialised bytes and parsed here. Nothing empties that list,
    // so a test notes sent().size() before a step and passes it as `from` to see only that step's
    // answers.
    std::vector<M> out;
    for (std::size_t i = from; i < p.sent().size(); ++i) {
      const host::sent_packet& s = p.sent()[i];
      if (s.packet_id != M::default_instance().packet_id()) continue;
      out.emplace_back();
      EXPECT_TRUE(out.back().ParseFromString(s.body));
    }
    return out;
  }
  // A running total of the room that is not reset between cases, so tests compare it with a value
  // read before the payout.
  int64_t outlay(int room) { return lobby->get_room(room)->fs<long long>(room_field::TotalOutlay).get(); }
  // The field's number is how many rolls were won before the game was settled: "win0" for a prize
  // taken or timed out unrolled, "win3" after three wins. A room with no document yet counts as 0,
  // which lets before-and-after comparisons work from the first game on.
  double dice_wins(int room, int rolls) {
    const auto docs = world.log_docs("pumpDiceGame", bson_doc().add("roomId", room));
    return docs.empty() ? 0 : number_of(docs[0], "win" + std::to_string(rolls));
  }
  std::vector<bson_doc> details(int32_t fish) {
    return world.log_docs("pumpLegendaryFishRoomDetail", bson_doc().add("fishId", fish));
  }
  // Only for players who have been seated in the palace; for others there may be no record to
  // dereference. The record can still be read after the player has left the table.
  int32_t dimensity(int64_t id) { return palace->findPlayer(static_cast<int32_t>(id))->dimensity->get(); }
  DiceGameMgr& dice(int64_t id) { return *player(id)->get_sys<DiceGameMgr>(); }
  EggTreasureMgr& egg(int64_t id) { return *player(id)->get_sys<EggTreasureMgr>(); }
  FloodDragonFlyMgr& flood(int64_t id) { return *player(id)->get_sys<FloodDragonFlyMgr>(); }

  std::unique_ptr<module_test::ScopedClock> clock_;
  boost::shared_ptr<DragonGradeSys> palace;
  boost::shared_ptr<LegendaryFishGradeSys> legendary;

 private:
  // Members are constructed before SetUp runs and destroyed after TearDown, so these hold the rows
  // as they were before either SetUp changed them. A table the tests write to needs its own entry
  // here.
  kept_rows<Fish_BaseInfo> info_;
  kept_rows<Fish_DiceFishCFG> rolls_;
  kept_rows<Fish_FishCFG> fish_;
  kept_rows<Fish_JuKunEggCFG> eggs_;
  kept_rows<M_ItemCFG> items_;
};

// ---- dice ------------------------------------------------------------------------------

TEST_F(MiniGamesTest, ADiceGameOpensWithTheLobbysWinnersAndTakingPaysItsBasePrizeOnce) {
  // Lists 0 and 1 are kept apart: the game in room 1 must show the two entries of list 0 and not
  // the palace's 900.
  lobby->add_dice_record(0, 41, "first", 500);
  lobby->add_dice_record(0, 42, "second", 700);
  lobby->add_dice_record(1, 43, "palace", 900);
  // Both passes expect the same two winners, which also shows that taking the base prize adds no
  // one to the list.
  for (const bool show_ids : {false, true}) {
    SCOPED_TRACE(show_ids);
    const int64_t id = show_ids ? 7102 : 7101;
    auto host_player = seat(id);
    host_player->set_show_id_flag(show_ids);
    auto p = player(id);
    dice(id).trigger(10, false);
    const auto opened = queued<fp::packetl2c_bc_trigger_dice_game>();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].playerid(), id);
    EXPECT_EQ(opened[0].basegold(), 1000);
    std::vector<std::pair<std::string, int>> list;
    for (const auto& e : opened[0].changelist()) list.emplace_back(e.nickname(), e.score());
    // With the show-id flag set, the winner's id stands where the nickname would; the scores are
    // the same.
    const std::vector<std::pair<std::string, int>> want =
        show_ids ? std::vector<std::pair<std::string, int>>{{"41", 500}, {"42", 700}}
                 : std::vector<std::pair<std::string, int>>{{"first", 500}, {"second", 700}};
    EXPECT_EQ(list, want);

    const int64_t gold = p->get_gold();
    // Read before the request, as are the gold and the packet count, so that the checks below see
    // the effect of this one settlement.
    const double taken = dice_wins(kRoom, 0);
    table(kRoom, 1).flush_msgs();
    const std::size_t before = host_player->sent().size();
    EXPECT_EQ(dice(id).lottery(DiceGameMgr::kTakePrize), 1);
    const auto result = sent<fp::packetl2c_req_lottery_dice_game_result>(*host_player, before);
    ASSERT_EQ(result.size(), 1u);
    // In order: accepted, the operation sent, the prize, and -1 for the face because no die was
    // rolled.
    EXPECT_EQ(std::vector<int>({result[0].result(), result[0].optype(), result[0].curgold(), result[0].resultnum()}),
              std::vector<int>({1, 3, 1000, -1}));
    const auto settled = queued<fp::packetl2c_bc_dice_game_lottery_result>();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].playerid(), id);
    EXPECT_EQ(settled[0].totalgold(), 1000);
    EXPECT_EQ(p->get_gold(), gold + 1000);
    EXPECT_EQ(dice_wins(kRoom, 0), taken + 1);

    // The game is over: a further request is refused in silence and pays nothing.
    table(kRoom, 1).flush_msgs();
    const std::size_t seen = host_player->sent().size();
    // 2 is the refusal. Both a take and a roll are tried, since either one paying again would
    // double the prize.
    EXPECT_EQ(dice(id).lottery(DiceGameMgr::kTakePrize), 2);
    EXPECT_EQ(dice(id).lottery(1), 2);
    EXPECT_EQ(host_player->sent().size(), seen);
    EXPECT_TRUE(table(kRoom, 1).queued().empty());
    EXPECT_EQ(p->get_gold(), gold + 1000);
  }
}

// Walks one game per case with the outcome forced by the rows. Operation 1 bets on the high half
// (4 to 6) and 2 on the low half (1 to 3); a win shows a face of the chosen half, a loss one of
// the opposite half, and any other operation shows 0.
TEST_F(MiniGamesTest, RollsShowTheirFacesMultiplyOrLoseThePrizeAndThreeWinsMakeANoticeAndAWinner) {
  struct roll_case {
    const char* name;
    std::vector<int> probabilities;  // rows 1 to 3; an empty list drops the rows
    std::vector<int32_t> op_types;   // one roll each
    int32_t paid;
    int face_low;
    int face_high;
    double records;  // "win3" records written
  };
  const roll_case cases[] = {
      {"three wins on the low half", {100, 100, 100}, {2, 2, 2}, 12000, 1, 3, 1},
      {"three wins on the high half", {100, 100, 100}, {1, 1, 1}, 12000, 4, 6, 1},
      {"a win of another opType shows 0", {100, 100, 100}, {5, 5, 5}, 12000, 0, 0, 1},
      {"a loss on the high half shows a low face", {-1, 100, 100}, {1}, 0, 1, 3, 0},
      {"a loss on the low half shows a high face", {-1, 100, 100}, {2}, 0, 4, 6, 0},
      {"a loss of another opType shows 0", {-1, 100, 100}, {7}, 0, 0, 0, 0},
      {"a missing row is a loss", {}, {1}, 0, 1, 3, 0},
  };
  int64_t id = 7200;
  for (const roll_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.probabilities.empty()) {
      // With no rows at all the first roll finds nothing to win by and is settled as a loss.
      Fish_DiceFishCFG::instance()->getMapData().clear();
    } else {
      set_rolls(c.probabilities[0], c.probabilities[1], c.probabilities[2]);
    }
    auto host_player = seat(++id);
    // The pattern prints all seven arguments with bars between them, so the notice check below
    // covers each argument and its position.
    host_player->set_notice_pattern("BCDiceFish", "%1%|%2%|%3%|%4%|%5%|%6%|%7%");
    auto p = player(id);
    const int64_t gold = p->get_gold();
    const double records = dice_wins(kRoom, 3);
    const std::size_t winners = lobby->get_dice_records(0).size();
    dice(id).trigger(10, false);
    // 1 means the request was handled, not that the roll was won; a losing roll returns it too.
    for (int32_t op : c.op_types) EXPECT_EQ(dice(id).lottery(op), 1);

    const auto results = sent<fp::packetl2c_req_lottery_dice_game_result>(*host_player);
    ASSERT_EQ(results.size(), c.op_types.size());
    std::vector<int32_t> prizes;
    // The face is checked as a range because only its half is determined. Of the prizes, the last
    // is the one compared: 12000 after three wins, 0 after a loss.
    for (const auto& r : results) {
      EXPECT_GE(r.resultnum(), c.face_low);
      EXPECT_LE(r.resultnum(), c.face_high);
      prizes.push_back(r.curgold());
    }
    EXPECT_EQ(prizes.back(), c.paid);
    // Neither a third win nor a loss leaves anything to decide, so the game must close itself,
    // with no kTakePrize request.
    EXPECT_EQ(dice(id).count_down(), 0.0) << "settled without a further request";
    EXPECT_EQ(p->get_gold(), gold + c.paid);
    const auto settled = queued<fp::packetl2c_bc_dice_game_lottery_result>();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].totalgold(), c.paid);
    EXPECT_EQ(dice_wins(kRoom, 3), records + c.records);
    const auto& notices = host_player->notices();
    if (c.paid > 0) {
      ASSERT_EQ(notices.size(), 1u);
      // The first argument is empty, hence the leading bar; then come the player, the room, the
      // rate 10, the fish, the prize and the currency.
      EXPECT_EQ(notices[0].first, "|p" + std::to_string(id) + "|" + Fish_RoomCFG::instance()->getData(kRoom)->mRoomName +
                                      "|10|dice fish|12000|金币");
      EXPECT_EQ(notices[0].second, 198);
      ASSERT_FALSE(lobby->get_dice_records(0).empty());
      EXPECT_EQ(lobby->get_dice_records(0).back().player_id, id);
      EXPECT_EQ(lobby->get_dice_records(0).back().value, 12000);
    } else {
      EXPECT_TRUE(notices.empty());
      // A lost game must leave the list as long as it was, though earlier cases have already added
      // winners to it.
      EXPECT_EQ(lobby->get_dice_records(0).size(), winners);
    }
    lobby->player_leave(id);  // room 1 has one table
  }
}

// The list holds 15. Ids 101 to 115 fill it, the new winner 7301 goes to the back and 101 drops
// off the front, which leaves 102 as the oldest.
TEST_F(MiniGamesTest, TheSixteenthWinnerPushesOutTheOldest) {
  for (int i = 1; i <= 15; ++i) lobby->add_dice_record(0, 100 + i, "w" + std::to_string(i), i);
  seat(7301);
  dice(7301).trigger(1, false);
  for (int op : {1, 1, 1}) EXPECT_EQ(dice(7301).lottery(op), 1);
  const auto& winners = lobby->get_dice_records(0);
  ASSERT_EQ(winners.size(), 15u);
  EXPECT_EQ(winners.front().player_id, 102u);
  EXPECT_EQ(winners.back().player_id, 7301u);
}

TEST_F(MiniGamesTest, InThePalaceThePrizeIsDimensityBookedAtAThousandAndTheWinnersAreListOne) {
  auto host_player = seat(7401, kPalace);
  host_player->set_notice_pattern("BCDiceFish", "%6%%7%");
  // Scaled down to 1 so that the palace prize falls below one: 999 × 0.001 = 0.999, which is cut
  // to 0 and not rounded up.
  Fish_BaseInfo::instance()->getMapData()["NagaScore"] = {"NagaScore", 1};
  // init() is called after each change of the NagaScore row so that the manager works with the new
  // value.
  dice(7401).init();
  dice(7401).trigger(999, false);
  EXPECT_EQ(dice(7401).prize_gold(), 0) << "999 × 0.001 × 1, truncated";

  Fish_BaseInfo::instance()->getMapData()["NagaScore"] = {"NagaScore", 100};
  dice(7401).init();
  table(kPalace, 1).flush_msgs();
  dice(7401).trigger(100, false);
  EXPECT_EQ(dice(7401).prize_gold(), 10);
  const int64_t gold = player(7401)->get_gold();
  const int64_t books = outlay(kPalace);
  const int32_t held = dimensity(7401);
  for (int op : {1, 1, 1}) EXPECT_EQ(dice(7401).lottery(op), 1);
  // The prize of 10 goes through the three magnifications: 10 × 2 × 2 × 3 = 120 dimensity.
  EXPECT_EQ(dimensity(7401), held + 120);
  EXPECT_EQ(player(7401)->get_gold(), gold) << "no gold in the palace";
  // The room's books are in gold, at 1000 for each dimensity, so 120 is booked as 120000.
  EXPECT_EQ(outlay(kPalace), books + 120 * 1000);
  ASSERT_EQ(lobby->get_dice_records(1).size(), 1u);
  EXPECT_EQ(lobby->get_dice_records(1).back().value, 120);
  EXPECT_TRUE(lobby->get_dice_records(0).empty());
  ASSERT_EQ(host_player->notices().size(), 1u);
  EXPECT_EQ(host_player->notices()[0].first, "120魔石") << "the palace's currency, as UTF-8";
}

TEST_F(MiniGamesTest, APointKillGameLowersTheScorePoolByThePrize) {
  // The stored pool has to be in place before the player is seated, as it is read back right after
  // that. Its times are in milliseconds: it ends an hour after the test's clock and was last
  // changed a minute before it.
  world.put_game_doc(tbl_brinemorKsScore, bson_doc()
                                              .add("playerId", 7501)
                                              .add("moneyType", 1)
                                              .add("playerScorePool", 5000)
                                              .add("deadTime", bson_date{(kNoon + 3600) * 1000})
                                              .add("LastModifyTime", bson_date{(kNoon - 60) * 1000}));
  seat(7501);
  const auto pool = player(7501)->get_sys<KillAndSendScoreMgr>();
  ASSERT_TRUE(pool->score_pool().enabled);
  ASSERT_EQ(pool->score_pool().pool.get(), 5000);
  // The second argument marks a point kill's game. Its prize of 10 × 100 = 1000 comes out of the
  // pool, 5000 to 4000; the same game opened with false leaves 4000 alone.
  dice(7501).trigger(10, true);
  EXPECT_EQ(dice(7501).lottery(DiceGameMgr::kTakePrize), 1);
  EXPECT_EQ(pool->score_pool().pool.get(), 4000);
  dice(7501).trigger(10, false);
  EXPECT_EQ(dice(7501).lottery(DiceGameMgr::kTakePrize), 1);
  EXPECT_EQ(pool->score_pool().pool.get(), 4000) << "an ordinary kill's game leaves the pool";
}

// Covers the two ways a game ends without the player's request. Both pay the prize as it stands,
// so 1000 when nothing was rolled and 2000 after one win.
TEST_F(MiniGamesTest, FifteenSecondsOrLeavingTheTableSettleAnOpenGame) {
  auto host_player = seat(7601);
  auto p = player(7601);
  const int64_t gold = p->get_gold();
  dice(7601).trigger(10, false);
  // Fourteen seconds must leave the game open and the fifteenth settle it, which pins the limit to
  // the exact tick.
  tick(1.0, 14);
  EXPECT_GT(dice(7601).count_down(), 0.0);
  const double timeouts = dice_wins(kRoom, 0);
  tick(1.0, 1);
  EXPECT_EQ(dice(7601).count_down(), 0.0);
  EXPECT_EQ(p->get_gold(), gold + 1000);
  EXPECT_EQ(dice_wins(kRoom, 0), timeouts + 1) << "a timeout is recorded";

  // A won roll restarts the 15 s; leaving the table pays the doubled prize at once.
  dice(7601).trigger(10, false);
  tick(1.0, 10);
  // Ten of the 15 seconds are used up by now, so a countdown back at kWaitSeconds can only come
  // from the won roll.
  EXPECT_EQ(dice(7601).lottery(1), 1);
  EXPECT_EQ(dice(7601).count_down(), DiceGameMgr::kWaitSeconds);
  p->leave_table(false);
  EXPECT_EQ(dice(7601).count_down(), 0.0);
  EXPECT_EQ(p->get_gold(), gold + 1000 + 2000);
  // An exact 1 is right here because SetUp cleared the log and no other game of this test ended
  // after one win.
  EXPECT_EQ(dice_wins(kRoom, 1), 1);

  // Away from a table nothing opens and every request is refused in silence.
  const std::size_t seen = host_player->sent().size();
  dice(7601).trigger(10, false);
  EXPECT_EQ(dice(7601).count_down(), 0.0);
  EXPECT_EQ(dice(7601).lottery(DiceGameMgr::kTakePrize), 2);
  EXPECT_EQ(host_player->sent().size(), seen);
}

// ---- egg -------------------------------------------------------------------------------

TEST_F(MiniGamesTest, AnEggPaysGoldAndKunCoinsByTheRatesAndBooksTheRoomAndTheCounters) {
  struct egg_case {
    const char* name;
    int32_t kill_rate;
    int percent;
    int32_t gold;
    int32_t coin;
  };
  // Gold is 7 × the kill's rate. Coins are the percent of that rate: 5 % of 100 is 5 and 55 % of
  // 10 is 5.5, both under 10, so none are paid.
  const egg_case cases[] = {
      {"55 % of rate 100 is 55 coins, cut to 50", 100, 55, 700, 50},
      {"coins below 10 are none", 100, 5, 700, 0},
      {"a kill at rate 10 pays by 10, not the maximum 100", 10, 55, 70, 0},
  };
  int64_t id = 7700;
  for (const egg_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_eggs({egg_row(1, EggTreasureMgr::kEggType, 7, c.percent, 1)});
    seat(++id);
    auto p = player(id);
    const int64_t gold = p->get_gold();
    const int64_t books = outlay(kRoom);
    // This counter grows by the number of coins, whereas the room's outlay below grows by their
    // gold value: 50 against 100 in the first case.
    const int64_t counted = legendary->counters().fishCoinOutlay;
    egg(id).trigger(c.kill_rate, false);
    const auto shown = queued<fp::packetl2c_bc_trigger_egg_treasure>();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].playerid(), id);
    EXPECT_EQ(shown[0].turrerrate(), c.kill_rate);
    EXPECT_EQ(egg(id).egg_id(), 1);

    // The argument is the egg the player picked. It comes back as the result's index and has no
    // part in the expected amounts.
    EXPECT_EQ(egg(id).lottery(3), 1);
    const auto opened = queued<fp::packetl2c_egg_treasure_lottery_result>();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::vector<int>({opened[0].playerid(), opened[0].result(), opened[0].index(), opened[0].gold(),
                                opened[0].coin()}),
              std::vector<int>({static_cast<int>(id), 1, 3, c.gold, c.coin}));
    EXPECT_EQ(p->get_gold(), gold + c.gold);
    EXPECT_EQ(p->get_item_count(kKunCoin), c.coin);
    EXPECT_EQ(legendary->counters().fishCoinOutlay, counted + c.coin);
    EXPECT_EQ(outlay(kRoom), books + c.gold + c.coin * kCoinValue);
    // Looked up by player, and each case seats a new one, so exactly one document is expected
    // although the log keeps those of earlier cases.
    const auto docs = world.log_docs("pumpLegendaryFishRoomDetail", bson_doc().add("playerId", static_cast<int>(id)));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(number_of(docs[0], "bulletRate"), c.kill_rate);
    EXPECT_EQ(number_of(docs[0], "fishId"), 26);
    EXPECT_EQ(number_of(docs[0], "gold"), c.gold);
    EXPECT_EQ(number_of(docs[0], "coin"), c.coin);
    EXPECT_EQ(egg(id).egg_id(), 0);
    EXPECT_EQ(egg(id).lottery(3), 2) << "opened once";
  }
}

TEST_F(MiniGamesTest, ASecondEggReplacesTheFirstAndAnEggOfNoTypeOneRowIsRefused) {
  seat(7801);
  auto p = player(7801);
  const int64_t gold = p->get_gold();
  // A weight of 0 keeps a row from being drawn, so row 1 is certain here; swapping the weights
  // below makes row 2 certain.
  set_eggs({egg_row(1, EggTreasureMgr::kEggType, 7, 10, 1), egg_row(2, EggTreasureMgr::kEggType, 3, 10, 0)});
  egg(7801).trigger(100, false);
  EXPECT_EQ(egg(7801).egg_id(), 1);
  set_eggs({egg_row(1, EggTreasureMgr::kEggType, 7, 10, 0), egg_row(2, EggTreasureMgr::kEggType, 3, 10, 1)});
  egg(7801).trigger(100, false);
  EXPECT_EQ(egg(7801).egg_id(), 2);
  EXPECT_EQ(egg(7801).lottery(1), 1);
  // 3 × 100 = 300. Had the replaced egg been paid as well, the gain would be 1000.
  EXPECT_EQ(p->get_gold(), gold + 300) << "only the second egg is paid";

  // Both rows have weight but not kEggType, so there is nothing to draw from and no egg becomes
  // pending.
  set_eggs({egg_row(1, 2, 7, 10, 5), egg_row(2, 3, 3, 10, 5)});
  table(kRoom, 1).flush_msgs();
  egg(7801).trigger(100, false);
  EXPECT_EQ(queued<fp::packetl2c_bc_trigger_egg_treasure>().size(), 1u) << "the egg fish's kill is still shown";
  EXPECT_EQ(egg(7801).lottery(1), 2);
  EXPECT_TRUE(queued<fp::packetl2c_egg_treasure_lottery_result>().empty());
}

TEST_F(MiniGamesTest, LeavingTheTableOpensAPendingEggAndAwayFromATableItIsPaidUnshown) {
  seat(7901);
  auto p = player(7901);
  const int64_t gold = p->get_gold();
  egg(7901).trigger(100, false);
  // Leaving opens the pending egg as a request would, with the full 700 gold and 50 coins.
  p->leave_table(false);
  EXPECT_EQ(egg(7901).egg_id(), 0);
  EXPECT_EQ(p->get_gold(), gold + 700);
  EXPECT_EQ(p->get_item_count(kKunCoin), 50);

  // Away from a table: paid and recorded, nothing shown and no room booked.
  const int64_t books = outlay(kRoom);
  table(kRoom, 1).flush_msgs();
  egg(7901).trigger(10, false);
  EXPECT_EQ(egg(7901).lottery(2), 1);
  EXPECT_TRUE(table(kRoom, 1).queued().empty());
  EXPECT_EQ(p->get_gold(), gold + 700 + 70);
  EXPECT_EQ(outlay(kRoom), books);
  // Two documents: one for the egg opened by leaving and one for the egg opened away from the
  // table.
  EXPECT_EQ(world.log_docs("pumpLegendaryFishRoomDetail", bson_doc().add("playerId", 7901)).size(), 2u);
}

// ---- flood dragon ----------------------------------------------------------------------

TEST_F(MiniGamesTest, AFloodDragonIsDrawnAsDimensityThroughThePalace) {
  struct draw_case {
    const char* name;
    int32_t value;
    int32_t rate;
    int32_t points;
  };
  // Points are value × rate / 100, cut to a whole number: 150 × 1000 / 100 = 1500, while 1 × 50 /
  // 100 = 0.5 becomes 0. A draw worth 0 must still be broadcast and logged.
  const draw_case cases[] = {{"150 at rate 1000", 150, 1000, 1500}, {"1 at rate 50 is still reported", 1, 50, 0}};
  int64_t id = 8000;
  for (const draw_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host_player = seat(++id, kPalace);
    const int64_t books = outlay(kPalace);
    const int32_t held = dimensity(id);
    flood(id).trigger(c.value, c.rate, false);
    const auto flies = queued<fp::packetl2c_bc_trigger_flood_dragon_fly>(kPalace);
    ASSERT_EQ(flies.size(), 1u);
    EXPECT_EQ(flies[0].playerid(), id);
    EXPECT_EQ(flood(id).lottery(), 1);
    const auto drawn = queued<fp::packetl2c_flood_dragon_fly_lottery_result>(kPalace);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(std::vector<int>({drawn[0].result(), drawn[0].playerid(), drawn[0].score(), drawn[0].bulletrate(),
                                drawn[0].points(), drawn[0].addpoints()}),
              std::vector<int>({1, static_cast<int>(id), c.value, c.rate, c.points, 0}));
    EXPECT_EQ(dimensity(id), held + c.points);
    // Booked in gold at 1000 for each point, as the dice prize is in the palace: 1500 points add
    // 1500000.
    EXPECT_EQ(outlay(kPalace), books + int64_t{c.points} * 1000);
    const auto docs = world.log_docs("pumpLegendaryFishRoomDetail", bson_doc().add("playerId", static_cast<int>(id)));
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(number_of(docs[0], "fishId"), kFlood);
    EXPECT_EQ(number_of(docs[0], "gold"), 0);
    // The log has no column of its own for dimensity here: the points stand under "coin", and
    // "gold" stays 0.
    EXPECT_EQ(number_of(docs[0], "coin"), c.points);

    // Nothing pending: refused in silence.
    table(kPalace, 1).flush_msgs();
    const std::size_t seen = host_player->sent().size();
    EXPECT_EQ(flood(id).lottery(), 2);
    EXPECT_TRUE(table(kPalace, 1).queued().empty());
    EXPECT_EQ(host_player->sent().size(), seen);
  }
}

TEST_F(MiniGamesTest, ASecondFloodDragonRestartsTheCountdownAndLeavingDrawsAtOnce) {
  seat(8101, kPalace);
  const int32_t held = dimensity(8101);
  flood(8101).trigger(150, 100, false);
  // Ten seconds pass before the second dragon. If its countdown didn't restart, the draw would
  // come 5 seconds later and the "still pending" check after 14 would fail.
  tick(1.0, 10);
  flood(8101).trigger(20, 100, false);
  EXPECT_EQ(flood(8101).count_down(), FloodDragonFlyMgr::kWaitSeconds);
  EXPECT_EQ(flood(8101).dimensity_score(), 20);
  tick(1.0, 14);
  EXPECT_EQ(dimensity(8101), held) << "still pending";
  tick(1.0, 1);
  // 20 × 100 / 100 = 20. The first dragon's 150 is replaced, not added, so it never reaches the
  // player.
  EXPECT_EQ(dimensity(8101), held + 20) << "the second value, drawn at the end of its 15 s";

  flood(8101).trigger(300, 100, false);
  player(8101)->leave_table(false);
  EXPECT_EQ(flood(8101).dimensity_score(), 0);
  EXPECT_EQ(dimensity(8101), held + 20 + 300);
}

// Takes the kill road instead of calling trigger(): a fish and a bullet are made in the palace's
// scene and on_fish_die has to open the draw by itself.
TEST_F(MiniGamesTest, AFloodDragonKilledInThePalacePaysNoDimensityAndOpensItsDraw) {
  seat(8201, kPalace);
  auto p = player(8201);
  logic_scene& scene = *table(kPalace, 1).get_scene();
  fish_space::fish_create_info info;
  info.kind_id = kFlood;
  info.route_id = kLongRoute;
  const fish_space::fish_ptr fish = scene.get_fish_mgr()->create_fish(info);
  // The last argument is the bullet's rate, which the draw must keep, as the bullet_rate() check
  // below shows.
  auto bullet = p->get_turret_mgr()->createBullet(1, fish_space::logic_bullet::kOrdinary, 100);
  ASSERT_TRUE(fish && bullet);
  fish_space::HitRewardEventData reward;
  const int32_t held = dimensity(8201);
  ASSERT_TRUE(scene.on_fish_die(fish, bullet, *p, reward));
  // The kill itself must give nothing, neither in the reward data nor in the player's record. The
  // value waits in the manager, and paying it here as well would pay it twice.
  EXPECT_EQ(reward.dimensity, 0);
  EXPECT_EQ(dimensity(8201), held);
  EXPECT_EQ(flood(8201).dimensity_score(), 9) << "the fixture's one Dimensity pick";
  EXPECT_EQ(flood(8201).bullet_rate(), 100);
  EXPECT_EQ(queued<fp::packetl2c_bc_trigger_flood_dragon_fly>(kPalace).size(), 1u);
  EXPECT_EQ(flood(8201).lottery(), 1);
  // Only the draw pays: 9 × 100 / 100 = 9.
  EXPECT_EQ(dimensity(8201), held + 9);
}

}  // namespace
}  // namespace mini_games_test
