// The settlement of one kill: the death effects, the kill tasks, the reward event, the
// warhead's settlement (refused or paid), the item an execute kill costs and the payment
// of a kill with item 114.
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fish_def.pb.h"
#include "fish_logic.pb.h"
#include "fish_protocol.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/torpedo/torpedo_sys.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "road_fixture.h"
#include "table_mirror.h"
#include "sshare/frame/event_manager.h"
#include "task_counters.h"
#include "host/host_records.h"

namespace hit_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using fish_space::logic_player;
using module_test::TaskCounters;
using module_test::task_map;

// Bullets made by settle carry this base rate, so a fish of score 30 pays 30 * 50 = 1500 gold.
constexpr int32_t kRate = 50;
constexpr int32_t kScreenBomb = 130;
constexpr int32_t kFreeze = 131;
constexpr int32_t kFreezeNoTime = 132;
constexpr int32_t kRosefinchExempt = 708;
constexpr int32_t kRosefinch = 114;
constexpr int kEventReward = 25;

// The room row's values for the life of the object.
class ScopedRoomRow {
 public:
  // The room hands its row out as const; the cast writes into the very row the room reads, so its
  // rules see the new values. The copy into saved_ has to come before the writes, and it relies on
  // row_ being declared first, because members are initialised in declaration order.
  ScopedRoomRow(const logic_room& room, int room_id, int room_type, int special_boss)
      : row_(const_cast<Fish_RoomCFGData*>(room.get_room_cfg())), saved_(*row_) {
    row_->mRoomID = room_id;
    row_->mRoomType = room_type;
    row_->mSpecialBoss = special_boss;
  }
  // Puts the whole row back, so a loop that makes one of these per pass starts each pass from the
  // table's own values.
  ~ScopedRoomRow() { *row_ = saved_; }

 private:
  // Not owned: it points into the room's table, so the room must outlive this object.
  Fish_RoomCFGData* row_;
  Fish_RoomCFGData saved_;
};

// Counts event 25 and keeps the gold of the last reward.
class RewardEvents {
 public:
  // The handler captures this, so the object has to stay where it was built until the destructor
  // unsubscribes it.
  RewardEvents() {
    handle_ = subscribeEvent(kEventReward, [this](CMemoryBuffer*, CEvent*, void*, void*, void* reward) {
      ++count;
      // The event passes its data as untyped pointers; the cast holds only while the last argument
      // is the settlement's HitRewardEventData.
      gold = static_cast<HitRewardEventData*>(reward)->gold;
    });
  }
  ~RewardEvents() { (void)unsubscribeEvent(kEventReward, handle_); }
  int count = 0;
  int32_t gold = 0;

 private:
  int handle_ = 0;
};

// Adds to the road fixture what the kill tests share: a suite-wide reader of task counters, a view
// of the queued packets without payment noise, and settle, which drives on_fish_die directly so
// that no hit roll is involved.
class KillTest : public RoadTest {
 public:
  static void SetUpTestSuite() {
    RoadTest::SetUpTestSuite();
    // One reader serves the whole suite, so tests compare a snapshot taken before a step with one
    // taken after it, and do not expect absolute counts.
    tasks_ = std::make_unique<TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }

 protected:
  // The player's task counters in the task cache.
  task_map task_progress() const { return tasks_->counters(player->get_player_id()); }
  // Gives only what grew between two snapshots. An entry such as {{7, 10, 0}, 1} reads as the
  // counter with key (7, 10, 0) having grown by 1.
  static task_map added_tasks(const task_map& before, const task_map& after) { return TaskCounters::added(before, after); }

  // The queued packet ids but the payments' attribute announcements.
  std::vector<int32_t> die_ids() const {
    std::vector<int32_t> out;
    for (int32_t id : queued_ids()) {
      // A payment also queues attribute changes; dropping them lets a test compare the exact order
      // of the death packets.
      if (id != fish_protocols::e_mst_l2c_bc_change_attr) out.push_back(id);
    }
    return out;
  }
  // Kills the fish through the settlement with a fresh bullet of the type.
  bool settle(const fish_space::fish_ptr& fish, int32_t type = logic_bullet::kOrdinary, int32_t ref_item = 0,
              HitRewardEventData* out = nullptr) {
    // A new bullet for every call keeps one kill's bullet state out of the next. A ref_item of 0
    // leaves the kill without an item.
    const auto bullet = make_bullet(type, kRate, ref_item);
    HitRewardEventData reward;
    const bool done = scene().on_fish_die(fish, bullet, *player, reward);
    // Copied out on a refusal too, so a caller can look at the reward whatever the result was.
    if (out) *out = reward;
    return done;
  }

 private:
  static std::unique_ptr<TaskCounters> tasks_;
};
// Empty until SetUpTestSuite fills it, so it must not be read during static initialisation.
std::unique_ptr<TaskCounters> KillTest::tasks_;

// The row's last list selects the death effect: 3 here sweeps the screen, while the freeze rows
// below start theirs with 4. The two kAlways fish are there to be swept, the kUnbombable one to
// survive.
TEST_F(KillTest, AWholeScreenBombPaysItsOwnScoreAndLeavesNoBombableFish) {
  seat(kPlainRoom);
  add_kind({kScreenBomb, 5, 30, 1000000, true, false, 0, {3}});
  const fish_space::fish_ptr bomb = make_fish(kScreenBomb);
  (void)make_fish(kAlways);
  (void)make_fish(kAlways);
  const fish_space::fish_ptr spared = make_fish(kUnbombable);
  // Read before the kill, because the broadcast must carry the place where the bomb died.
  const fish_space::logic_pos at = bomb->get_position();
  // Creating fish queues broadcasts as well; without this flush they would stand in front of the
  // death packets compared below.
  table().flush_msgs();
  const int64_t gold = player->get_gold();
  ASSERT_TRUE(settle(bomb));
  // Order matters: the sweep of the screen is announced before the bomb's own death.
  EXPECT_EQ(die_ids(), (std::vector<int32_t>{fish_protocols::e_mst_l2c_bc_fishs_die,
                                              fish_protocols::e_mst_l2c_bc_fish_die}));
  const auto screen = queued<fish_protocols::packetl2c_bc_fishs_die>(fish_protocols::e_mst_l2c_bc_fishs_die);
  ASSERT_EQ(screen.size(), 1u);
  EXPECT_EQ(screen[0]->die_type(), 2);
  // The parameters are the bomb's id followed by its x and y, cut down to whole numbers.
  EXPECT_EQ(std::vector<int32_t>(screen[0]->die_params().begin(), screen[0]->die_params().end()),
            (std::vector<int32_t>{static_cast<int32_t>(bomb->get_id()), static_cast<int32_t>(at.x),
                                  static_cast<int32_t>(at.y)}));
  // 30 * 50 = 1500 is the bomb's score alone. The two swept fish are worth 10 each, so counting
  // them in would give 1500 + 2 * 500 = 2500.
  EXPECT_EQ(screen[0]->total_score(), 30 * kRate);
  EXPECT_EQ(screen[0]->base_rate(), kRate);
  EXPECT_EQ(screen[0]->fishcfgid(), kScreenBomb);
  EXPECT_EQ(queued<fish_protocols::packetl2c_bc_fish_die>(fish_protocols::e_mst_l2c_bc_fish_die)[0]->score(),
            30 * kRate);
  EXPECT_EQ(player->get_gold() - gold, 30 * kRate);
  ASSERT_EQ(scene().get_fish_mgr()->get_fish_count(), 1);
  EXPECT_TRUE(scene().get_fish_mgr()->find_fish(spared->get_id()));
}

// The table's group-death broadcasts, relayed to a robot as the table's flush relays them,
// leave in the robots' mirror exactly the fish the table keeps: a bomb settlement of three
// (its killed list) and a whole-screen bomb (the bomb fish and every bombable one).
TEST_F(KillTest, TheMirrorKeepsTheFishTheTablesBombsLeave) {
  seat(kPlainRoom);
  add_kind({kScreenBomb, 5, 30, 1000000, true, false, 0, {3}});
  struct bomb_case {
    const char* name;
    bool screen_bomb;
  } cases[] = {{"a bomb settlement of three", false}, {"a whole-screen bomb", true}};
  for (const bomb_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the scene and the queue are emptied, so the new mirror hears nothing left over from the
    // case before.
    scene().get_fish_mgr()->clear();
    table().flush_msgs();
    table_mirror mirror(table());
    std::vector<fish_space::fish_ptr> fish;
    // Indexes 0, 1, 2 and 4 can be bombed, 3 and 5 cannot. The settlement kills 0, 2 and 4 and
    // leaves three fish; the screen bomb leaves only 3 and 5.
    for (int32_t kind : {kAlways, kAlways, kAlways, kUnbombable, kAlways, kUnbombable}) fish.push_back(make_fish(kind));
    const fish_space::fish_ptr bomb = c.screen_bomb ? make_fish(kScreenBomb) : fish_space::fish_ptr();
    mirror.relay();
    // Without this check a mirror that never received the fish could pass for one that removed
    // them.
    ASSERT_EQ(mirror.fish_ids(), mirror.table_fish_ids()) << "the creations mirrored";
    if (c.screen_bomb) {
      ASSERT_TRUE(settle(bomb));
    } else {
      const auto bullet = make_bullet(logic_bullet::kOrdinary, kRate);
      // The cap lies far above the three fish's own worth of 3 * 10 * 50 = 1500.
      bullet->set_score_cap(1000000);
      // hit_fishs gets only zeros beside the killed list, so the player has to name the pending
      // bullet before the call.
      player->set_pending_bomb_bullet(bullet->get_bullet_id());
      const std::vector<int32_t> killed = {static_cast<int32_t>(fish[0]->get_id()), static_cast<int32_t>(fish[2]->get_id()),
                                           static_cast<int32_t>(fish[4]->get_id())};
      scene().hit_fishs(*player, 0, 0, killed, 0);
      // The bullet is taken out of the turret manager so that it does not stay behind for the next
      // case.
      player->get_turret_mgr()->removeBullet(bullet->get_bullet_id());
    }
    const std::vector<int32_t> kept = mirror.table_fish_ids();
    // The count is checked on its own, since two equal lists would also result from a bomb that
    // killed nothing.
    ASSERT_EQ(kept.size(), c.screen_bomb ? 2u : 3u) << "the table's own outcome";
    mirror.relay();
    EXPECT_EQ(mirror.fish_ids(), kept);
  }
}

// The first row gives the freeze its time, 3000, and the second leaves it out. Both fish are made
// before the first flush, so neither creation shows up among the death packets.
TEST_F(KillTest, AFreezeFishFreezesOnceAndIsAnnouncedOnce) {
  seat(kPlainRoom);
  add_kind({kFreeze, 1, 10, 1000000, true, false, 0, {4, 3000}});
  add_kind({kFreezeNoTime, 1, 10, 1000000, true, false, 0, {4}});
  const fish_space::fish_ptr freeze = make_fish(kFreeze);
  const fish_space::fish_ptr broken = make_fish(kFreezeNoTime);
  table().flush_msgs();
  ASSERT_TRUE(settle(freeze));
  EXPECT_EQ(die_ids(), (std::vector<int32_t>{fish_protocols::e_mst_l2c_bc_freeze,
                                              fish_protocols::e_mst_l2c_bc_fish_die}));
  const auto frozen = queued<fish_protocols::packetl2c_bc_freeze>(fish_protocols::e_mst_l2c_bc_freeze);
  // The row's 3000 is in milliseconds, while the packet and the fish manager both hold seconds:
  // 3000 / 1000 = 3.
  EXPECT_EQ(frozen[0]->freeze_time(), 3);
  EXPECT_TRUE(frozen[0]->is_show());
  EXPECT_DOUBLE_EQ(scene().get_fish_mgr()->get_freeze_time(), 3.0);

  table().flush_msgs();
  // Cleared so that an error found below can only come from the second kill.
  world.log().clear();
  ASSERT_TRUE(settle(broken));
  EXPECT_EQ(die_ids(), (std::vector<int32_t>{fish_protocols::e_mst_l2c_bc_fish_die}))
      << "a freeze without its time is a table error; the kill is still settled";
  EXPECT_TRUE(world.log().has_error("ServerDieParam"));
}

// Calls update_kill_quests with a row built on the spot, so no fish with these ids has to exist in
// the scene or in the fish table.
TEST_F(KillTest, KillTasksFollowTheFishAndTheRoom) {
  seat(kPlainRoom);
  struct quest_case {
    const char* name;
    int room_id, room_type, special_boss;
    int32_t fish_id, score, show_type;
    bool boss;
    task_map tasks;
  };
  // Outside RoomType 6 a kill adds to (7, score, 0) and (59, room, fish). A boss adds (11, 0, 0)
  // and show type 2 adds (22, 0, 0). The special boss is matched by its id, 40, with the boss flag
  // off. RoomType 6 counts nothing, even for a boss with show type 2.
  const quest_case cases[] = {
      {"a plain fish", 1, 1, 0, 101, 10, 0, false, {{{7, 10, 0}, 1}, {{59, 1, 101}, 1}}},
      {"a boss", 1, 1, 0, 109, 100, 0, true, {{{7, 100, 0}, 1}, {{59, 1, 109}, 1}, {{11, 0, 0}, 1}}},
      {"a golden fish", 1, 1, 0, 106, 10, 2, false, {{{7, 10, 0}, 1}, {{59, 1, 106}, 1}, {{22, 0, 0}, 1}}},
      {"fish 351 in room 2", 2, 1, 0, 351, 10, 0, false, {{{7, 10, 0}, 1}, {{59, 2, 351}, 1}, {{15, 2, 0}, 1}}},
      {"fish 720 in room 2", 2, 1, 0, 720, 10, 0, false, {{{7, 10, 0}, 1}, {{59, 2, 720}, 1}, {{23, 0, 0}, 1}}},
      {"the special boss in room 3", 3, 1, 40, 40, 100, 0, false,
       {{{7, 100, 0}, 1}, {{59, 3, 40}, 1}, {{24, 0, 0}, 1}}},
      {"fish 351 in room 3", 3, 1, 40, 351, 10, 0, false, {{{7, 10, 0}, 1}, {{59, 3, 351}, 1}}},
      {"RoomType 6", 1, 6, 0, 109, 100, 2, true, {}},
  };
  for (const quest_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must stay alive across update_kill_quests, which reads the room's number, type and special
    // boss from the row.
    const ScopedRoomRow row(room(), c.room_id, c.room_type, c.special_boss);
    Fish_FishCFGData fish;
    fish.mID = c.fish_id;
    fish.mScore = c.score;
    fish.mShowType = c.show_type;
    fish.mIsBOSS = c.boss;
    const task_map before = task_progress();
    scene().update_kill_quests(*player, fish);
    EXPECT_EQ(added_tasks(before, task_progress()), c.tasks);
  }
}

TEST_F(KillTest, AKillRaisesTheRewardEventForARealPlayerOnly) {
  seat(kPlainRoom);
  // Subscribed before the first kill. Its count runs on through the test, so staying at 1 after
  // the second kill means that kill fired nothing.
  RewardEvents events;
  const task_map before = task_progress();
  ASSERT_TRUE(settle(make_fish(kAlways)));
  EXPECT_EQ(events.count, 1);
  EXPECT_EQ(added_tasks(before, task_progress()),
            (task_map{{{7, 10, 0}, 1}, {{59, kPlainRoom, kAlways}, 1}}));
  // The flag is set on the host's player, not on the module's one. The kill is still settled; just
  // the event is left out.
  host_player->set_robot(true);
  ASSERT_TRUE(settle(make_fish(kAlways)));
  EXPECT_EQ(events.count, 1) << "no event for a robot";
  host_player->set_robot(false);
}

TEST_F(KillTest, NoRewardEventInAChipRoom) {
  seat(kChipRoom);
  RewardEvents events;
  // The settlement itself succeeds here, so the missing event comes from the room and not from a
  // refused kill.
  ASSERT_TRUE(settle(make_fish(kAlways)));
  EXPECT_EQ(events.count, 0);
}

TEST_F(KillTest, ARefusedWarheadSettlementLeavesTheFishAliveAndAPaidOneTakesOneWarhead) {
  constexpr int32_t kShortBuffWarhead = 26;  // its daily buff list is short: never settled
  constexpr int32_t kDailyBuffItem = 166;
  seat(kPlainRoom);
  give_item(kWarheadItem, 2);
  give_item(kShortBuffWarhead, 1);
  give_item(kDailyBuffItem, 1);
  // One fish serves both halves: the refusal must leave it in the scene for the paid kill to take.
  const fish_space::fish_ptr fish = make_fish(kAlways);
  table().flush_msgs();
  // These snapshots serve both halves. They still hold for the paid kill because the refusal is
  // shown to change none of them.
  const int64_t gold = player->get_gold();
  const task_map tasks = task_progress();
  const std::size_t sent = host_player->sent().size();

  EXPECT_FALSE(settle(fish, logic_bullet::kWarhead, kShortBuffWarhead));
  EXPECT_TRUE(scene().get_fish_mgr()->find_fish(fish->get_id()));
  EXPECT_TRUE(table().queued().empty());
  EXPECT_EQ(player->get_item_bag()->get_item_count(kShortBuffWarhead), 1);
  EXPECT_EQ(player->get_item_bag()->get_item_count(kDailyBuffItem), 1) << "the refusal keeps the daily buff item";
  EXPECT_EQ(player->get_gold(), gold);
  EXPECT_EQ(task_progress(), tasks);
  EXPECT_EQ(host_player->sent().size(), sent);

  HitRewardEventData reward;
  EXPECT_TRUE(settle(fish, logic_bullet::kWarhead, kWarheadItem, &reward));
  EXPECT_FALSE(scene().get_fish_mgr()->find_fish(fish->get_id()));
  EXPECT_EQ(player->get_item_bag()->get_item_count(kWarheadItem), 1) << "one kill takes one warhead";
  EXPECT_EQ(player->get_gold(), gold + 700) << "the torpedo system pays a warhead kill at once";
  // Exactly one death packet is expected, as the refusal queued nothing and the queue was not
  // flushed in between.
  const auto die = queued<fish_protocols::packetl2c_bc_fish_die>(fish_protocols::e_mst_l2c_bc_fish_die);
  ASSERT_EQ(die.size(), 1u);
  EXPECT_EQ(die[0]->score(), 700);
  EXPECT_EQ(die[0]->refitemid(), kWarheadItem);
  // The paid kill sends the player one direct packet, the result of using the item, on top of what
  // is broadcast to the table.
  ASSERT_EQ(host_player->sent().size(), sent + 1);
  fish_protocols::packetl2c_use_item_result used;
  ASSERT_TRUE(used.ParseFromString(host_player->sent().back().body));
  EXPECT_EQ(used.item_id(), kWarheadItem);
  EXPECT_EQ(used.item_count(), 1);
  EXPECT_EQ(used.result(), msg_type_def::e_rmt_success);
  const task_map added = added_tasks(tasks, task_progress());
  // A missing key makes at() throw and fails the test, while further counters may grow unnoticed.
  EXPECT_EQ(added.at({1, kWarheadItem, 0}), 1);
  // This counter grows by the gold paid, 700, and not by one per kill.
  EXPECT_EQ(added.at({101, 0, 0}), 700);
}

// The reward data remembers that its kill has already taken the item. Starting from two items, the
// settled kill leaves 1, asking again with the same reward leaves 1, a fresh reward leaves 0, and
// a third finds none.
TEST_F(KillTest, AnExecuteKillTakesOneItemHoweverManyAskForIt) {
  seat(kPlainRoom);
  give_item(kBagItem, 2);
  host_player->set_notice_pattern("BCExcute", "%1%%2%|%3%|%4%|%5%");
  HitRewardEventData reward;
  ASSERT_TRUE(settle(make_fish(kAlways), logic_bullet::kExecute, kBagItem, &reward));
  ASSERT_EQ(host_player->notices().size(), 1u) << "an execute kill sends its notice once it is paid";
  EXPECT_EQ(host_player->notices()[0].second, 198);
  EXPECT_EQ(player->get_item_bag()->get_item_count(kBagItem), 1);
  // Succeeds without taking anything: the mark came along when settle copied the reward out.
  EXPECT_TRUE(player->take_kill_item(kBagItem, 104, reward)) << "the same kill asks again";
  EXPECT_EQ(player->get_item_bag()->get_item_count(kBagItem), 1);
  // A fresh reward stands for another kill, so this call takes the last item.
  HitRewardEventData next;
  EXPECT_TRUE(player->take_kill_item(kBagItem, 104, next));
  EXPECT_EQ(player->get_item_bag()->get_item_count(kBagItem), 0);
  HitRewardEventData short_of_it;
  EXPECT_FALSE(player->take_kill_item(kBagItem, 104, short_of_it));
}

TEST_F(KillTest, AKillWithItem114IsPaidAtOnceExceptOnFish708) {
  seat(kPlainRoom);
  add_kind({kRosefinchExempt, 1, 10, 1000000});
  struct pay_case {
    const char* name;
    int32_t kind;
    bool at_once;
  };
  const pay_case cases[] = {{"fish 101", kAlways, true}, {"fish 708", kRosefinchExempt, false}};
  for (const pay_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the first case's direct payment, which would otherwise be found in the fish 708 case.
    host_player->clear_changes();
    const int64_t gold = player->get_gold();
    ASSERT_TRUE(settle(make_fish(c.kind), logic_bullet::kOrdinary, kRosefinch));
    // Both fish pay 10 * 50 = 500; the cases differ just in whether the host's player records a
    // change_gold call.
    EXPECT_EQ(player->get_gold() - gold, 10 * kRate);
    if (c.at_once) {
      EXPECT_EQ(host_player->changes(), (std::vector<host::host_change>{{"change_gold", 10 * kRate, 127}}));
    } else {
      EXPECT_TRUE(host_player->changes().empty()) << "paid through the proxy with the kill reason";
    }
  }
}

}  // namespace
}  // namespace hit_test
