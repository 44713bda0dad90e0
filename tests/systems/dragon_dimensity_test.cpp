// The dragon palace's dimensity over room 5 of the grade rooms' fixture set: palace-fish
// kills through the scene's kill step (ordinary bullets with their boosts, dragon arrows,
// the flood dragon's hand-off), dimensity received as items and prizes, the scale
// exchanges with their prices and limits, the extra exchanges and the daily dimensity
// rewards. The fixture's palace rows weigh one outcome each: kind 51 picks 7, kind 52 (a
// boss of the play pool) 3, kind 705 9; arrow row 1 draws 9 with IntegralAddition 50 and
// arrow row 2 is missing; exchange row 1 always draws item 23 ×2, row 2's reward lists
// differ in length. The clock is set to a Tuesday noon.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "grade_rooms_fixture.h"
#include "host/host_records.h"
#include "module_world.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"
#include "task_counters.h"

namespace dragon_dimensity_test {
namespace {

using fish_dragon_grade::DragonGradeSys;
using fish_dragon_grade::DragonPlayer;
using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using module_test::number_of;

constexpr int kPalaceRoom = grade_rooms_test::kDragonRoom;
constexpr int32_t kPalaceFish = 51;
constexpr int32_t kPalaceBoss = 52;
constexpr int32_t kFloodDragon = 705;
constexpr int32_t kLongRoute = 3;
// Item 28 has two roles here: it is the entry that shows a kill's dimensity in the reward and the
// die message, and it is the exchange stone a player can hold and use.
constexpr int32_t kDimensity = 28;
constexpr int32_t kArrow = 88;
constexpr int32_t kRowlessArrow = 89;
constexpr int32_t kTopBoost = 229;
constexpr int32_t kBoost = 87;
constexpr int32_t kWeekPoints = 232;
constexpr int32_t kDimensityGoods = 233;  // ItemCategory 18
constexpr int32_t kExtraExchange = 41;
constexpr int32_t kScale = 23;
constexpr int32_t kDiscountA = 301;
constexpr int32_t kDiscountB = 302;
constexpr int32_t kDieMsg = fish_protocols::e_mst_l2c_bc_fish_die;
constexpr int32_t kAttrMsg = fish_protocols::e_mst_l2c_bc_change_attr;
// In seconds; a bson_date takes milliseconds, so a stored time is multiplied by 1000.
const int64_t kNoon = module_test::local_time(2026, 3, 10, 12);

// Seats players in the palace, kills fish through the scene and looks at the results in the
// reward, the record, the table's queued messages and the stored documents. Each test gets a new
// DragonGradeSys and a fixed clock; the task counters are shared by the suite and cleared for each
// test.
class DragonDimensity : public grade_rooms_test::GradeRoomsTest {
 protected:
  static void SetUpTestSuite() {
    GradeRoomsTest::SetUpTestSuite();
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }

  void SetUp() override {
    GradeRoomsTest::SetUp();
    // A function-local static runs its initializer once per process, so the systems are
    // initialised for the first test only. Later tests reuse them and replace just the dragon
    // system below.
    static const bool systems = [] {
      GlobalSysMgr::get_instance()->init();
      return true;
    }();
    (void)systems;
    // Set before the system is made and initialised, so times taken from here on come from the
    // fixed noon.
    clock_ = std::make_unique<module_test::ScopedClock>(kNoon);
    // The tests expect exact document counts and totals, so palace records and log rows of earlier
    // tests have to go first.
    world.clear_game(tbl_brinemorDragonPalacePlayer);
    for (const char* c : {"pumpDragonPalace", "pumpDragonPalacePlayer", "pumpExcute", "pumpExcuteDetail",
                          "pumpDimensitySlayer", "pumpPlayerItem"}) {
      world.clear_log(c);
    }
    GlobalSysMgr& all = *GlobalSysMgr::get_instance();
    // The registry may still hold the system of an earlier test with its cached records and
    // ranking; TearDown does not remove it.
    if (auto old = all.find_sys(DragonGradeSys::sys_type())) all.remove_sys(old);
    sys = boost::make_shared<DragonGradeSys>();
    all.regedit_sys(sys);
    DragonGradeSys::register_type_rules();
    sys->init();
    lobby->bind_rooms();
    // Cleared last, so whatever the set-up itself counted is gone before the test begins.
    tasks_->clear();
  }
  // The worker is detached from db_game before it is stopped and freed, so no database call can
  // reach a destroyed worker. The clock goes back to normal before the base fixture cleans up.
  void TearDown() override {
    if (worker_) {
      db_game::get_instance()->set_worker(nullptr);
      worker_->stop();
      worker_.reset();
    }
    clock_.reset();
    GradeRoomsTest::TearDown();
  }

  // Player `id` at table 1 of the palace, its record made.
  boost::shared_ptr<fish_space::logic_player> seat(int64_t id, const seating_test::player_setup& setup = {.gold = 1000000}) {
    add(id, setup);
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(lobby->join_room(static_cast<int32_t>(id), kPalaceRoom, 1), 1) << id;
    // Drops what the join queued, so queued() later shows only what the test's own steps caused.
    table(kPalaceRoom, 1).flush_msgs();
    return player(id);
  }
  logic_scene& scene() { return *table(kPalaceRoom, 1).get_scene(); }
  // Makes a fish of the kind and a bullet of the player, then runs the scene's kill step on them
  // directly, with no shot or hit roll. For an arrow, type is kExecute and ref_item the arrow's
  // item id; state goes in as the reward's buff_state. Returns the reward as the kill step left
  // it.
  HitRewardEventData kill(fish_space::logic_player& p, int32_t kind, int32_t rate,
                          int32_t type = logic_bullet::kOrdinary, int32_t ref_item = 0, uint8_t state = 0) {
    fish_space::fish_create_info info;
    info.kind_id = kind;
    info.route_id = kLongRoute;
    const fish_space::fish_ptr fish = scene().get_fish_mgr()->create_fish(info);
    // The counter gives each bullet of a test its own id.
    auto bullet = p.get_turret_mgr()->createBullet(next_bullet_++, type, rate);
    HitRewardEventData reward;
    EXPECT_TRUE(fish && bullet);
    // The EXPECT above has recorded the failure but does not stop the function; returning here
    // avoids using a null fish or bullet.
    if (!fish || !bullet) return reward;
    bullet->set_ref_item_id(ref_item);
    reward.buff_state = state;
    EXPECT_TRUE(scene().on_fish_die(fish, bullet, p, reward));
    // Read after the kill step and kept in a member, because the fish itself is not handed to the
    // test.
    fish_outlay_ = fish->get_outlay();
    return reward;
  }
  // Copies the table's waiting messages of one packet id and leaves them in the queue, so a test
  // flushes first when it wants only new ones. M has to be the message type that belongs to the
  // id: CopyFrom does not convert between types.
  template <class M>
  std::vector<M> queued(int32_t packet_id) {
    std::vector<M> out;
    for (const msg_packet_one& q : table(kPalaceRoom, 1).queued()) {
      if (q.packet_id != packet_id) continue;
      out.emplace_back();
      out.back().CopyFrom(*q.msg);
    }
    return out;
  }
  // Writes the addition straight into the current turret's base skills, then checks that the
  // player reads back exactly this value. An addition from another source would fail here and not
  // in a later points check.
  void set_skill_5(fish_space::logic_player& p, int addition) {
    const auto turrets = p.get_turret_mgr();
    turrets->get_turret_map()->findUnit(turrets->getCurTurretId())->base_skills[5] = addition;
    ASSERT_EQ(p.get_skill_addition(5), addition);
  }
  // Looks the record up without making one; null means that the system holds none for the player.
  boost::shared_ptr<DragonPlayer> record(int32_t id) { return sys->findPlayer(id); }
  int64_t held(fish_space::logic_player& p, int32_t item) { return p.get_item_count(item); }
  std::vector<bson_doc> docs(const char* collection, const bson_doc& query = bson_doc()) {
    return world.log_docs(collection, query);
  }
  // Call this before the player is added when the read has to stay open; answers then arrive only
  // when the test pumps.
  void start_worker() {
    worker_ = std::make_unique<db_worker>(*db_game::get_instance());
    worker_->start();
    db_game::get_instance()->set_worker(worker_.get());
  }

  static std::unique_ptr<module_test::TaskCounters> tasks_;
  std::unique_ptr<module_test::ScopedClock> clock_;
  std::unique_ptr<db_worker> worker_;
  boost::shared_ptr<DragonGradeSys> sys;
  int32_t next_bullet_ = 1;
  int32_t fish_outlay_ = 0;
};

std::unique_ptr<module_test::TaskCounters> DragonDimensity::tasks_;

// ---- kills -----------------------------------------------------------------------------

TEST_F(DragonDimensity, AnOrdinaryKillPaysRateTimesPickWithItsPointsAndBooksRecordRoomAndLogs) {
  auto p = seat(8101);
  logic_room& room = *lobby->get_room(kPalaceRoom);
  // The room's totals may already hold amounts from earlier play, so the test compares differences
  // against these two values.
  const int64_t outlay = room.fs<long long>(room_field::TotalOutlay).get();
  const int64_t trick = room.fs<long long>(room_field::TrickOutLay).get();
  const HitRewardEventData r = kill(*p, kPalaceFish, 100);
  EXPECT_EQ(r.dimensity, 7);
  EXPECT_EQ(r.dimensity_amount, 7);
  EXPECT_EQ(r.bonus_points, 0);
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0].item_id, kDimensity);
  EXPECT_EQ(r.items[0].count, 7);
  EXPECT_EQ(held(*p, kDimensity), 0) << "the shown dimensity is no exchange stone";
  // One dimensity is valued at 1000 gold in these checks: 7 make 7000 here, the boss's 3 make 3000
  // and an arrow's 9 make 9000.
  EXPECT_EQ(fish_outlay_ - r.gold, 7000) << "its payout holds the dimensity's gold value";
  // The room pays the kill's gold and the dimensity's value; a fish outside the play pool
  // leaves the trick outlay.
  EXPECT_EQ(room.fs<long long>(room_field::TotalOutlay).get() - outlay, 7000);
  EXPECT_EQ(room.fs<long long>(room_field::TrickOutLay).get(), trick);

  const auto kept = record(8101);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->dimensity->get(), 7);
  EXPECT_EQ(kept->todayDimensity->get(), 7);
  EXPECT_EQ(kept->weekDimensityHistory->get(), 7);
  EXPECT_EQ(kept->modifyTime->get(), kNoon);
  // No store is called and no time passes between the kill and this query, so the document must
  // have been written during the kill.
  const auto stored = world.game_docs(tbl_brinemorDragonPalacePlayer, bson_doc().add("playerId", 8101));
  ASSERT_EQ(stored.size(), 1u) << "stored at once";
  EXPECT_EQ(number_of(stored[0], "weekDimensityHistory"), 7.0);
  const auto& ranked = sys->getWeekRank(0);
  ASSERT_EQ(ranked.size(), 1u);
  EXPECT_EQ(ranked[0]->playerId, 8101);
  EXPECT_EQ(ranked[0]->points, 7);

  const auto die = queued<fish_protocols::packetl2c_bc_fish_die>(kDieMsg);
  ASSERT_EQ(die.size(), 1u);
  EXPECT_EQ(die[0].dimensity(), 7);
  ASSERT_EQ(die[0].items_size(), 1);
  EXPECT_EQ(die[0].items(0).item_id(), kDimensity);
  EXPECT_EQ(die[0].items(0).item_count(), 7);
  const auto attrs = queued<fish_protocols::packetl2c_bc_change_attr>(kAttrMsg);
  int32_t shown = 0;
  // The sum is compared, since the kill may queue several attribute messages and not each has to
  // carry dimensity.
  for (const auto& a : attrs) shown += a.change_dimensity();
  EXPECT_EQ(shown, 7) << "the change goes to the table";
  // The counter moves by the dimensity gained, 7, not by one per kill.
  EXPECT_EQ(tasks_->counters(8101)[module_test::task_key(104, 0, 0)], 7);

  const auto palace = docs("pumpDragonPalace", bson_doc().add("roomId", kPalaceRoom));
  ASSERT_EQ(palace.size(), 1u);
  EXPECT_EQ(number_of(palace[0], "killFish_51"), 1.0);
  EXPECT_EQ(number_of(palace[0], "dimensityOutlay"), 7.0);
  EXPECT_EQ(number_of(palace[0], "goldIncome"), 100.0) << "the bullet";
  EXPECT_EQ(number_of(palace[0], "goldOutlay"), static_cast<double>(r.gold + 7000));
  const auto detail = docs("pumpExcuteDetail", bson_doc().add("playerId", 8101));
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(number_of(detail[0], "gold"), 7000.0);
  EXPECT_EQ(number_of(detail[0], "fishId"), 51.0);
  EXPECT_EQ(number_of(detail[0], "bulletrate"), 100.0);
  EXPECT_TRUE(docs("pumpExcute").empty()) << "no arrow, no income";

  // A boss of the play pool books its kind's statistics, boss outlay and trick outlay.
  const HitRewardEventData boss = kill(*p, kPalaceBoss, 100);
  EXPECT_EQ(boss.dimensity, 3);
  // The earlier value still serves as the base, because the first kill was shown to leave the
  // trick outlay alone.
  EXPECT_EQ(room.fs<long long>(room_field::TrickOutLay).get() - trick, 3000);
  EXPECT_EQ(room.stats().boss(kPalaceBoss).release_dimensity, 3);
}

TEST_F(DragonDimensity, WeekPointsTakeSkillFiveAndTheFirstHeldBoostAndAKillBelowOneIsLoggedUnpaid) {
  struct Case {
    const char* name;
    int skill;
    std::vector<int32_t> boosts;
    bool drop_row;  // the first boost's M_ItemCFG row removed
    int32_t rate;
    int32_t amount;
    int32_t points;  // week points gained
    int32_t bonus;   // the kill's bonus points
  };
  // Points are the amount raised by the percentage and cut to a whole number: 7 × 1.2 = 8.4 gives
  // 8, 7 × 1.5 = 10.5 gives 10, 7 × 1.3 = 9.1 gives 9. Bonus is what exceeds the 7. With both
  // boosts held only the 50 counts; adding the 30 would give 12. A held boost without its row
  // costs all the points but leaves the dimensity. Rate 10 pays a tenth of 7, which cuts to 0.
  const Case cases[] = {
      {"skill 5 of 20", 20, {}, false, 100, 7, 8, 1},
      {"229 and 87 held: 229's 50 only", 0, {kBoost, kTopBoost}, false, 100, 7, 10, 3},
      {"87 alone: 30", 0, {kBoost}, false, 100, 7, 9, 2},
      {"a boost without its row", 0, {kBoost}, true, 100, 7, 0, 0},
      {"rate 10 × 7 below one", 0, {}, false, 10, 0, 0, 0},
  };
  // A new player for each case, so the record and the log rows start from nothing.
  int64_t id = 8200;
  auto& items = M_ItemCFG::instance()->getMapData();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = seat(++id);
    if (c.skill != 0) set_skill_5(*p, c.skill);
    for (int32_t boost : c.boosts) ASSERT_TRUE(p->add_item(boost, 1, 1, std::string()));
    // Copied before the erase below, because the reference from at() would dangle once the row is
    // gone.
    const std::optional<M_ItemCFGData> kept_row =
        c.drop_row ? std::optional<M_ItemCFGData>(items.at(c.boosts[0])) : std::nullopt;
    if (c.drop_row) items.erase(c.boosts[0]);
    table(kPalaceRoom, 1).flush_msgs();
    const HitRewardEventData r = kill(*p, kPalaceFish, c.rate);
    // Put back right after the kill and before the checks: a failing ASSERT returns from the test,
    // and the table is shared with other tests.
    if (kept_row) items[c.boosts[0]] = *kept_row;
    EXPECT_EQ(r.dimensity, c.amount);
    EXPECT_EQ(r.dimensity_amount, c.amount);
    EXPECT_EQ(r.bonus_points, c.bonus);
    const auto kept = record(static_cast<int32_t>(id));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->dimensity->get(), c.amount);
    EXPECT_EQ(kept->weekDimensityHistory->get(), c.points);
    const auto die = queued<fish_protocols::packetl2c_bc_fish_die>(kDieMsg);
    ASSERT_EQ(die.size(), 1u);
    // A zero amount leaves the message's field unset instead of sending 0.
    EXPECT_EQ(die[0].has_dimensity(), c.amount != 0);
    EXPECT_EQ(docs("pumpExcuteDetail", bson_doc().add("playerId", static_cast<int>(id))).size(), 1u)
        << "every kill is logged";
    // The cases share table 1, so each player gives up his seat before the next one joins.
    lobby->player_leave(id);
  }
}

TEST_F(DragonDimensity, AnArrowKillTakesItsGoldAndOneArrowOnceAndScoresItsDraw) {
  plug_log_systems();
  // SetUp's list does not include this collection, so it is cleared here before its rows are
  // counted.
  world.clear_log("pumpPlayerMoney");
  auto p = seat(8301, {.gold = 1000000});
  set_skill_5(*p, 20);
  ASSERT_TRUE(p->add_item(kArrow, 2, 1, std::string()));
  ASSERT_TRUE(p->add_item(kTopBoost, 1, 1, std::string()));
  logic_room& room = *lobby->get_room(kPalaceRoom);
  const int64_t outlay = room.fs<long long>(room_field::TotalOutlay).get();
  // Taken after the items were added, so the difference below holds only the kill's gold and the
  // arrow's price.
  const int64_t gold = p->get_gold();
  const HitRewardEventData r = kill(*p, kPalaceFish, 100, logic_bullet::kExecute, kArrow);
  EXPECT_EQ(held(*p, kArrow), 1) << "one arrow, once";
  EXPECT_EQ(p->get_gold() - gold, static_cast<int64_t>(r.gold) - 500) << "Consume in gold";
  const auto cost = docs("pumpPlayerMoney", bson_doc().add("playerId", 8301).add("reason", 114));
  ASSERT_EQ(cost.size(), 1u) << "the arrow's gold under its reason";
  EXPECT_EQ(number_of(cost[0], "addValue"), -500.0) << cost[0].to_json();
  EXPECT_EQ(r.dimensity, 9);
  // 9 × 1.5 (IntegralAddition 50) = 13, × 1.2 (skill 5) = 15; item 229 adds nothing.
  EXPECT_EQ(r.bonus_points, 15 - 9);
  // The cut after each step matters: 9 × 1.5 × 1.2 in one go is 16.2 and would give 16, not 15.
  EXPECT_EQ(record(8301)->weekDimensityHistory->get(), 15);
  EXPECT_EQ(room.fs<long long>(room_field::TotalOutlay).get(), outlay) << "an arrow's dimensity is no room outlay";
  const auto palace = docs("pumpDragonPalace", bson_doc().add("roomId", kPalaceRoom));
  ASSERT_EQ(palace.size(), 1u);
  EXPECT_EQ(number_of(palace[0], "excuteincome"), 500.0);
  // The draw of 9 at 1000 gold each; the income above is the arrow's price of 500, not the
  // bullet's rate.
  EXPECT_EQ(number_of(palace[0], "excuteoutlay"), 9000.0);
  EXPECT_FALSE(palace[0].has_field("killFish_51")) << "a boosted gain has no payout statistics";
  const auto counts = docs("pumpExcute", bson_doc().add("fishid", kPalaceFish));
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(number_of(counts[0], "income"), 500.0);
  EXPECT_EQ(number_of(counts[0], "outlay"), 9000.0);

  // Arrow 89 has no row: an ordinary bullet's score, no gold taken.
  ASSERT_TRUE(p->add_item(kRowlessArrow, 1, 1, std::string()));
  const int64_t before = p->get_gold();
  const HitRewardEventData plain = kill(*p, kPalaceFish, 100, logic_bullet::kExecute, kRowlessArrow);
  // The fish's own pick of 7 and not an arrow's draw. The player's gold then rises by the full
  // reward, so no price was taken.
  EXPECT_EQ(plain.dimensity, 7);
  EXPECT_EQ(p->get_gold() - before, static_cast<int64_t>(plain.gold));
  // Without an arrow in the bag: the same.
  const int64_t last = p->get_gold();
  // A negative count takes items away. One of the two arrows went with the first kill, so this
  // empties the stack.
  ASSERT_TRUE(p->add_item(kArrow, -1, 1, std::string()));
  const HitRewardEventData empty = kill(*p, kPalaceFish, 100, logic_bullet::kExecute, kArrow);
  EXPECT_EQ(empty.dimensity, 7);
  EXPECT_EQ(p->get_gold() - last, static_cast<int64_t>(empty.gold));
}

void seen_flood_dragon(play::flood_dragon_killed& e);
std::vector<std::vector<int32_t>> g_flood_dragons;
// Copies the values out as ints, since the event is only a reference for the length of the call
// and the test compares them later.
void seen_flood_dragon(play::flood_dragon_killed& e) {
  g_flood_dragons.push_back({static_cast<int32_t>(e.player.get_player_id()), e.dimensity, e.bullet_rate, e.point_kill});
}

TEST_F(DragonDimensity, AFloodDragonOpensItsLotteryAndPaysNoDimensity) {
  auto p = seat(8401);
  g_flood_dragons.clear();
  play::subscription listening = play::subscribe(&seen_flood_dragon);
  // The final 8 goes in as the reward's buff_state; the handler is expected to see point_kill 1.
  const HitRewardEventData r = kill(*p, kFloodDragon, 100, logic_bullet::kOrdinary, 0, 8);
  // Player, the dragon's pick of 9, the bullet's rate and the point-kill mark. The 9 goes to the
  // listener, and the reward and the record below stay at zero.
  EXPECT_EQ(g_flood_dragons, (std::vector<std::vector<int32_t>>{{8401, 9, 100, 1}}));
  EXPECT_EQ(r.dimensity, 0);
  EXPECT_TRUE(r.items.empty());
  EXPECT_EQ(record(8401)->dimensity->get(), 0);
}

// ---- other gains -----------------------------------------------------------------------

TEST_F(DragonDimensity, DimensityItemsWeekPointItemsAndPrizesReachTheRecordAndNeverTheBag) {
  auto p = seat(8501);
  ASSERT_TRUE(p->add_item(kDimensityGoods, 5, 1, std::string()));
  auto kept = record(8501);
  EXPECT_EQ(kept->dimensity->get(), 5);
  EXPECT_EQ(kept->todayDimensity->get(), 5);
  EXPECT_EQ(kept->weekDimensityHistory->get(), 5);
  EXPECT_EQ(held(*p, kDimensityGoods), 0);
  // Week points have their own path: the week's total goes from 5 to 11, while the spendable and
  // the daily dimensity stay at 5.
  ASSERT_TRUE(p->add_item(kWeekPoints, 6, 1, std::string()));
  EXPECT_EQ(kept->dimensity->get(), 5) << "week points only";
  EXPECT_EQ(kept->todayDimensity->get(), 5);
  EXPECT_EQ(kept->weekDimensityHistory->get(), 11);
  EXPECT_EQ(held(*p, kWeekPoints), 0);

  // A prize through the palace's door: the flood dragon's (146) sends no table notice.
  table(kPalaceRoom, 1).flush_msgs();
  // Passed by address, so the call may change it; without boosts it comes back as 4.
  int32_t points = 4;
  play::add_palace_dimensity(p->get_host_player(), 4, &points, fish_dragon_grade::kFloodDragonSource, 146);
  EXPECT_EQ(kept->dimensity->get(), 9);
  EXPECT_EQ(points, 4);
  EXPECT_TRUE(queued<fish_protocols::packetl2c_bc_change_attr>(kAttrMsg).empty());
  points = 2;
  // The same door with another source and reason: here the table does get its notice, and the
  // record goes from 9 to 11.
  play::add_palace_dimensity(p->get_host_player(), 2, &points, 0, 30);
  EXPECT_EQ(queued<fish_protocols::packetl2c_bc_change_attr>(kAttrMsg).size(), 1u);
  EXPECT_EQ(kept->dimensity->get(), 11);
}

// ---- exchanges -------------------------------------------------------------------------

TEST_F(DragonDimensity, ExchangesCostTheirDiscountLevelsAndPayTheirDraws) {
  struct Case {
    const char* name;
    std::vector<int32_t> held;
    std::vector<int> times;  // one exchange call each
    std::vector<int> costs;
    int level;
  };
  // The undiscounted price is 50, as the last case shows. With item 301, single exchanges cost 10,
  // 20, 30 and 40 while the level climbs by one each time and stops at 3. Three in one call are
  // all priced at the starting level, 3 × 10 = 30, and only then does the level move to 3. Item
  // 302 alone also gives 10 but stops at level 1.
  const Case cases[] = {
      {"single exchanges with DiscountGift[0]", {kDiscountA}, {1, 1, 1, 1}, {10, 20, 30, 40}, 3},
      {"three at level 0", {kDiscountA}, {3}, {30}, 3},
      {"DiscountGift[1] alone", {kDiscountB}, {1}, {10}, 1},
      {"a third entry is never read", {kExtraExchange}, {1}, {50}, 0},
  };
  int64_t id = 8600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = seat(++id, {.gold = 1000000, .vip = 1});
    for (int32_t item : c.held) ASSERT_TRUE(p->add_item(item, 1, 1, std::string()));
    auto kept = sys->getPlayer(p->get_host_player());
    // Both amounts are set straight to the same value, so the checks below can tell spending,
    // which lowers one, from the day's gain, which it must not touch.
    kept->dimensity->set(1000);
    kept->todayDimensity->set(1000);
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      std::map<int, int> rewards;
      // A value no exchange costs, so a call that leaves the cost unwritten fails the comparison.
      int cost = -1;
      EXPECT_EQ(sys->exchangeScales(p.get(), 1, c.times[i], &rewards, &cost), 1);
      EXPECT_EQ(cost, c.costs[i]) << i;
    }
    EXPECT_EQ(kept->todayExchangeCountLv->get(), c.level);
    int spent = 0;
    for (int cost : c.costs) spent += cost;
    EXPECT_EQ(kept->dimensity->get(), 1000 - spent);
    EXPECT_EQ(kept->todayDimensity->get(), 1000) << "spending keeps today's gain";
    lobby->player_leave(id);
  }
}

TEST_F(DragonDimensity, AnExchangePaysOneCallPerItemWritesItsStatisticsAndRefusalsChangeNothing) {
  plug_log_systems();
  auto p = seat(8701);  // VIP 0: four exchanges a day
  auto kept = sys->getPlayer(p->get_host_player());
  kept->dimensity->set(500);
  // The map starts with one scale on purpose: two draws of 2 make it 5, while the bag gets only
  // the 4 that were drawn.
  std::map<int, int> rewards{{kScale, 1}};
  int cost = 0;
  ASSERT_EQ(sys->exchangeScales(p.get(), 1, 2, &rewards, &cost), 1);
  EXPECT_EQ(cost, 100);
  EXPECT_EQ((rewards), (std::map<int, int>{{kScale, 5}})) << "added to what the map held";
  EXPECT_EQ(held(*p, kScale), 4);
  const auto paid = docs("pumpPlayerItem", bson_doc().add("playerId", 8701).add("itemId", kScale));
  ASSERT_EQ(paid.size(), 1u) << "two draws of one item, one payment";
  EXPECT_EQ(number_of(paid[0], "reason"), 82.0);
  EXPECT_EQ(number_of(paid[0], "addCount"), 4.0);
  // The key names exchange row 1 and the two times asked for.
  EXPECT_EQ(paid[0].get("syncKey")->utf8(), "exchangeId:1 2");
  const auto per_player = docs("pumpDragonPalacePlayer", bson_doc().add("playerId", 8701));
  ASSERT_EQ(per_player.size(), 1u);
  // This statistic follows the map's total of 5, including the scale the caller had put in, unlike
  // the item log's 4.
  EXPECT_EQ(number_of(per_player[0], "exchangeItem_23"), 5.0);
  const auto per_room = docs("pumpDragonPalace", bson_doc().add("roomId", kPalaceRoom));
  ASSERT_EQ(per_room.size(), 1u);
  EXPECT_EQ(number_of(per_room[0], "exchangeCount"), 2.0);
  EXPECT_EQ(kept->modifyTime->get(), kNoon);
  EXPECT_EQ(number_of(world.game_docs(tbl_brinemorDragonPalacePlayer, bson_doc().add("playerId", 8701))[0],
                      "dimensity"),
            400.0);

  struct Refusal {
    const char* name;
    int exchange;
    int times;
    int dimensity;
    int answer;
  };
  // Two of the day's four exchanges are already used. Three more would make five, answer 19; two
  // more fit, but cost 100 against 99, answer 86. The largest int must also end at 19, so the
  // count may not wrap round when the two used ones are added. Malformed times and unusable rows
  // answer 0.
  const Refusal refusals[] = {
      {"times 0", 1, 0, 400, 0},
      {"times -1", 1, -1, 400, 0},
      {"times 2147483647", 1, 2147483647, 400, 19},
      {"past the day's four", 1, 3, 400, 19},
      {"too little dimensity", 1, 2, 99, 86},
      {"reward lists of different lengths", 2, 1, 400, 0},
      {"no row", 9, 1, 400, 0},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    kept->dimensity->set(r.dimensity);
    std::map<int, int> none;
    EXPECT_EQ(sys->exchangeScales(p.get(), r.exchange, r.times, &none, &cost), r.answer);
    // With the checks that follow, this shows that a refusal happens before anything is taken,
    // counted or paid.
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(kept->dimensity->get(), r.dimensity);
    EXPECT_EQ(kept->todayExchangeCount->get(), 2);
    EXPECT_EQ(held(*p, kScale), 4);
  }
  // A missing row is priced at 99999 instead of 0, so it cannot pass for a free exchange; the last
  // argument may be null.
  EXPECT_EQ(sys->getExchangeCost(p.get(), 9, nullptr), 99999);

  // A VIP level without a row allows only the extra exchanges.
  auto rich = seat(8702, {.gold = 1000000, .vip = 2});
  auto extra = sys->getPlayer(rich->get_host_player());
  extra->dimensity->set(500);
  std::map<int, int> got;
  // He has 500 dimensity, so it is the count that refuses: without a VIP row his daily limit is
  // zero.
  EXPECT_EQ(sys->exchangeScales(rich.get(), 1, 1, &got, &cost), 19);
  // One extra exchange raises the limit from zero to one, and the same call then succeeds.
  extra->addExchangeCountEx();
  EXPECT_EQ(sys->exchangeScales(rich.get(), 1, 1, &got, &cost), 1);
}

TEST_F(DragonDimensity, ExtraExchangesTakeItem41AndTheStoneAddsOneToACachedRecord) {
  auto p = seat(8801);
  ASSERT_TRUE(p->add_item(kExtraExchange, 2, 1, std::string()));
  auto kept = record(8801);
  // Three are asked for with two items held. The answer is 86 and nothing is taken, not even the
  // two he has.
  EXPECT_EQ(sys->addExchangeCount(p.get(), 3), 86);
  // Zero and negative counts are refused before the bag is touched; a negative one would otherwise
  // add items and lower the extra count.
  for (int count : {0, -2}) EXPECT_EQ(sys->addExchangeCount(p.get(), count), 0) << count;
  EXPECT_EQ(held(*p, kExtraExchange), 2);
  EXPECT_EQ(kept->m_todayExchangeCountEx->get(), 0);
  ASSERT_TRUE(p->add_item(kExtraExchange, 1, 1, std::string()));
  EXPECT_EQ(sys->addExchangeCount(p.get(), 3), 1);
  EXPECT_EQ(held(*p, kExtraExchange), 0);
  EXPECT_EQ(kept->m_todayExchangeCountEx->get(), 3);

  // The exchange stone (item 28): one more with a cached record, a failed use without.
  ASSERT_TRUE(p->add_item(kDimensity, 1, 1, std::string()));
  int32_t used = 0;
  fish_space::use_item_context context;
  EXPECT_EQ(p->get_item_use().handle_use_item(kDimensity, &used, &context), 1);
  EXPECT_EQ(kept->m_todayExchangeCountEx->get(), 4);
  EXPECT_EQ(held(*p, kDimensity), 0) << "the stone is used up";
  // Added to the lobby but never seated in the palace, so no record is cached and using the stone
  // answers 2.
  add(8802);
  ASSERT_TRUE(player(8802)->add_item(kDimensity, 1, 1, std::string()));
  EXPECT_FALSE(record(8802));
  EXPECT_EQ(player(8802)->get_item_use().handle_use_item(kDimensity, &used, &context), 2);
}

TEST_F(DragonDimensity, WhileARecordIsReadSpendingAnswersZeroAndAKillGainIsKept) {
  // The document carries the fixed clock's week index and day, so its daily and weekly amounts are
  // still current when it is read and are not reset.
  world.put_game_doc(tbl_brinemorDragonPalacePlayer,
                     bson_doc()
                         .add("playerId", 8901)
                         .add("weekCount", static_cast<int>(ToolHelper::get_instance()->getWeekIndex()))
                         .add("genTime", bson_date{module_test::local_time(2026, 3, 10) * 1000})
                         .add("dimensity", 300)
                         .add("todayDimensity", 300)
                         .add("weekDimensityHistory", 40));
  // Started before the player is added, so his read stays open through the seat and all the calls
  // before pump().
  start_worker();
  add(8901);
  ASSERT_TRUE(player(8901)->add_item(kExtraExchange, 1, 1, std::string()));
  ASSERT_EQ(lobby->join_room(8901, kPalaceRoom, 1), 1);
  auto p = player(8901);
  ASSERT_TRUE(sys->reading(8901));
  std::map<int, int> rewards;
  int cost = 0;
  std::vector<mail_item> paid;
  // While the read is open the stored 300 is not known, so spending is refused with 0 and neither
  // the map nor the bag changes.
  EXPECT_EQ(sys->exchangeScales(p.get(), 1, 1, &rewards, &cost), 0);
  EXPECT_EQ(sys->addExchangeCount(p.get(), 1), 0);
  EXPECT_EQ(sys->dailyDimensityExchange(p.get(), &paid), 0);
  EXPECT_TRUE(paid.empty());
  EXPECT_EQ(held(*p, kExtraExchange), 1);
  // The exchange stone too: its exchange would be lost at the answer.
  ASSERT_TRUE(p->add_item(kDimensity, 1, 1, std::string()));
  int32_t used = 0;
  fish_space::use_item_context context;
  EXPECT_EQ(p->get_item_use().handle_use_item(kDimensity, &used, &context), 2);
  EXPECT_EQ(held(*p, kDimensity), 1);
  (void)kill(*p, kPalaceFish, 100);
  // settle_all() waits for the worker; the answer reaches the system only with pump() on this
  // thread, so the reading state ends there.
  ASSERT_TRUE(worker_->settle_all(std::chrono::seconds(20)));
  worker_->pump();
  EXPECT_FALSE(sys->reading(8901));
  // The kill's 7 gained during the read is added to the document's amounts: 300 + 7 here, and 40 +
  // 7 for the week.
  EXPECT_EQ(record(8901)->dimensity->get(), 307);
  EXPECT_EQ(record(8901)->weekDimensityHistory->get(), 47);
  EXPECT_EQ(p->get_item_use().handle_use_item(kDimensity, &used, &context), 1) << "after the answer";
  // Exactly one: the use refused during the read left nothing behind, and only the use after the
  // answer counts.
  EXPECT_EQ(record(8901)->m_todayExchangeCountEx->get(), 1);
}

TEST_F(DragonDimensity, ARobotsKillShowsItsDimensityButMakesNoRecord) {
  auto robot = seat(8951, {.gold = 1000000, .robot = true});
  const HitRewardEventData r = kill(*robot, kPalaceFish, 100);
  // The reward still carries the amount; what a robot lacks is the record, and with it a place in
  // the week's ranking.
  EXPECT_EQ(r.dimensity, 7);
  EXPECT_FALSE(record(8951));
  EXPECT_TRUE(sys->getWeekRank(0).empty());
}

// ---- daily rewards ---------------------------------------------------------------------

TEST_F(DragonDimensity, ADailyRewardIsPaidOnceADayWithItsCheckAndCounter) {
  // The item payments are looked up in pumpPlayerItem below, so the log systems have to be plugged
  // in before the first reward is paid.
  plug_log_systems();
  auto p = seat(9001);
  auto kept = record(9001);
  (void)kill(*p, kPalaceFish, 100);
  std::vector<mail_item> paid;
  EXPECT_EQ(sys->dailyDimensityExchange(p.get(), &paid), 1);
  ASSERT_EQ(paid.size(), 1u) << "7 reaches row 1 (5) only";
  EXPECT_EQ(paid[0].item_id, kScale);
  EXPECT_EQ(held(*p, kScale), 1);
  const auto logged = docs("pumpPlayerItem", bson_doc().add("playerId", 9001).add("itemId", kScale));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(number_of(logged[0], "reason"), 143.0);
  // The check is kept under the reward row's number and is what stops row 1 from paying again
  // later the same day.
  EXPECT_EQ(kept->checks().get_check(1), 1);
  const auto stored = world.game_docs(tbl_brinemorDragonPalacePlayer, bson_doc().add("playerId", 9001));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].to_json().find("check_value"), std::string::npos) << "the check is written at once";
  auto counted = docs("pumpDimensitySlayer", bson_doc().add("playerId", 9001));
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(number_of(counted[0], "index_1"), 1.0);

  // Emptied by the test, so an empty list afterwards proves that the second call added nothing.
  // The call still answers 1 when no reward is due.
  paid.clear();
  EXPECT_EQ(sys->dailyDimensityExchange(p.get(), &paid), 1);
  EXPECT_TRUE(paid.empty()) << "paid once a day";
  EXPECT_EQ(held(*p, kScale), 1);

  (void)kill(*p, kPalaceFish, 100);  // 14 today: row 2 (10) comes due
  EXPECT_EQ(sys->dailyDimensityExchange(p.get(), &paid), 1);
  // Row 1 is still reached at 14, but its check is set, so only row 2 pays.
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(paid[0].item_id, kArrow);
  EXPECT_EQ(paid[0].count, 2);
  EXPECT_EQ(held(*p, kArrow), 2);

  // The reset clears the day's gain as well as the checks: the next kill brings the day to 7 and
  // not 21, so row 1 pays again and row 2 does not.
  kept->resetDaily();
  (void)kill(*p, kPalaceFish, 100);
  paid.clear();
  EXPECT_EQ(sys->dailyDimensityExchange(p.get(), &paid), 1);
  ASSERT_EQ(paid.size(), 1u) << "after the daily reset it pays again";
  EXPECT_EQ(held(*p, kScale), 2);
  counted = docs("pumpDimensitySlayer", bson_doc().add("playerId", 9001));
  // The clock has not moved, so the counts keep adding up in the same document: row 1 twice, row 2
  // once.
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(number_of(counted[0], "index_1"), 2.0);
  EXPECT_EQ(number_of(counted[0], "index_2"), 1.0);
}

}  // namespace
}  // namespace dragon_dimensity_test
