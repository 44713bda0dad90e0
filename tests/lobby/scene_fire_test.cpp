// One shot from the player's fire through the scene at a real table: its cost by shot
// kind, the bullets it makes, the fire broadcast, every refusal leaving gold and bullets
// as they were, the item shots, and the default proxy a player gets back on leaving a
// mode room.
#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/systems/red_envelope/red_envelope_mgr.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_turretwingcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "seating_fixture.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_itemcfg.h"
#include "task_counters.h"

namespace seating_test {
namespace scene_fire_test {

using fish_space::fire_info;
using fish_space::FishPlayerProxyBase;
using fish_space::logic_bullet;
using fish_space::logic_player;
using fish_space::TurretMgr;

constexpr int kRoom = 3;  // RoomType 4, rates 1, 10, 100
constexpr int32_t kRate = 10;
constexpr int32_t kRoomRate = 5;
constexpr uint8_t kPower = 2;
constexpr int32_t kTripleWing = 91;  // a wing whose skill 11 makes violent shots count 3
constexpr int32_t kBagItem = 801;
constexpr int32_t kGreatShark = 74;
constexpr int32_t kRosefinch = 114;
constexpr int32_t kDrill = 525;
constexpr int32_t kItemReason = 5;

// The room's RoomType for the life of the object.
class ScopedRoomType {
 public:
  ScopedRoomType(const logic_room& room, int type)
      : row_(const_cast<Fish_RoomCFGData*>(room.get_room_cfg())), saved_(row_->mRoomType) {
    row_->mRoomType = type;
  }
  ~ScopedRoomType() { row_->mRoomType = saved_; }

 private:
  Fish_RoomCFGData* row_;
  int saved_;
};

class FireTest : public SeatingTest {
 protected:
  void SetUp() override {
    SeatingTest::SetUp();
    auto& items = M_ItemCFG::instance()->getMapData();
    for (int id : {kBagItem, kGreatShark, kRosefinch, kDrill}) {
      M_ItemCFGData row;
      row.mItemId = id;
      row.mItemCategory = 25;  // a held item needs a kind
      row.mItemGame = 1;
      items[id] = row;
    }
    for (int currency : {1, 2}) {
      M_ItemCFGData row;
      row.mItemId = currency;
      row.mItemCategory = currency;
      items[currency] = row;
    }
    auto& base = M_BaseInfoCFG::instance()->getMapData();
    for (const auto& [key, value] : {std::pair<const char*, int>{"Greatsharksaredeterminedtoconsumegoldcoins", 3000},
                                     std::pair<const char*, int>{"RosefinchTreasure", 4000}}) {
      M_BaseInfoCFGData row;
      row.mKey = key;
      row.mValue = value;
      base[key] = row;
    }
    Fish_TurretWingCFGData wing;
    wing.mID = kTripleWing;
    Fish_TurretWingCFG::instance()->getMapData()[kTripleWing] = wing;
    // The room holds red envelopes with a target no shot here reaches, so every gold-charged
    // shot counts toward it.
    auto* row = const_cast<Fish_RoomCFGData*>(Fish_RoomCFG::instance()->getData(kRoom));
    ASSERT_NE(row, nullptr);
    kept_envelopes_ = {row->mRedPackage, row->mRedQuantity};
    row->mRedPackage = 1;
    row->mRedQuantity = {1000000000};
  }
  void TearDown() override {
    if (auto* row = const_cast<Fish_RoomCFGData*>(Fish_RoomCFG::instance()->getData(kRoom))) {
      row->mRedPackage = kept_envelopes_.first;
      row->mRedQuantity = kept_envelopes_.second;
    }
    auto& items = M_ItemCFG::instance()->getMapData();
    for (int id : {1, 2, kBagItem, kGreatShark, kRosefinch, kDrill}) items.erase(id);
    M_BaseInfoCFG::instance()->getMapData().clear();
    Fish_TurretWingCFG::instance()->getMapData().erase(kTripleWing);
    SeatingTest::TearDown();
  }

  // A player seated in the room with room rate 5 and power 2, the table's queue empty.
  boost::shared_ptr<logic_player> seat(int64_t id, const player_setup& setup = {4000, 0, 10, 4, false},
                                       int room = kRoom) {
    add(id, setup);
    EXPECT_EQ(lobby->join_room(id, room, 1), 1);
    boost::shared_ptr<logic_player> p = player(id);
    p->RoomRate().set(kRoomRate);
    p->BulletPower().set(static_cast<signed char>(kPower));
    table(room, 1).flush_msgs();
    world.log().clear();
    return p;
  }
  static fire_info shot(int32_t bullet_id, int32_t rate = kRate) {
    fire_info f;
    f.bullet_id = bullet_id;
    f.bullet_type = logic_bullet::kOrdinary;
    f.bullet_rate = rate;
    f.room_rate = kRoomRate;
    f.bullet_power = kPower;
    return f;
  }
  static void give_triple_violence(logic_player& p) {
    const boost::shared_ptr<TurretMgr> t = p.get_turret_mgr();
    ASSERT_TRUE(t->addWing(kTripleWing, 0, kItemReason));
    t->setCurWing(kTripleWing);
    t->get_wing_map()->findUnit(kTripleWing)->base_skills[11] = 1;
    ASSERT_NE(t->getSkillAddition(11), 0);
  }
  static int64_t fired_gold(const logic_player& p) { return p.get_sys<RedEnvelopeMgr>()->getPendingAcc(); }
  bool logged(const std::string& line) const {
    for (const std::string& l : world.log().info_lines()) {
      if (l == line) return true;
    }
    return false;
  }
  std::pair<int32_t, std::vector<int32_t>> kept_envelopes_;
  std::vector<boost::shared_ptr<fish_protocols::packetl2c_bc_manual_fire>> fire_broadcasts(int room = kRoom) {
    std::vector<boost::shared_ptr<fish_protocols::packetl2c_bc_manual_fire>> out;
    for (const msg_packet_one& q : table(room, 1).queued()) {
      if (q.packet_id == fish_protocols::e_mst_l2c_bc_manual_fire) {
        out.push_back(boost::static_pointer_cast<fish_protocols::packetl2c_bc_manual_fire>(q.msg));
      }
    }
    return out;
  }
};

TEST_F(FireTest, AnOrdinaryShotCostsRateTimesRoomRateTimesPowerTimesItsKind) {
  struct cost_case {
    const char* name;
    bool multi, violent, triple;
    int64_t cost;
  };
  const cost_case cases[] = {
      {"single", false, false, false, 100},
      {"multi", true, false, false, 300},
      {"violent", false, true, false, 200},
      {"violent with skill 11", false, true, true, 300},
      {"multi and violent", true, true, false, 600},
      {"multi and violent with skill 11", true, true, true, 900},
  };
  int64_t id = 9600;
  for (const cost_case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::shared_ptr<logic_player> p = seat(++id);
    const boost::shared_ptr<TurretMgr> t = p->get_turret_mgr();
    if (c.violent) {
      ASSERT_TRUE(t->updateSkillState({17, 0, false}));
    }
    if (c.triple) give_triple_violence(*p);
    const int64_t gold = p->get_gold();
    const int64_t outlay = p->PlayerGoldOutlay().get();
    fire_info f = shot(7);
    f.is_multi = c.multi;
    f.is_violent = c.violent;
    p->fire(f);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(gold - p->get_gold(), c.cost);
    EXPECT_EQ(p->PlayerGoldOutlay().get() - outlay, c.cost);
    EXPECT_EQ(fired_gold(*p), c.cost) << "the red-envelope counter takes the cost";
    const int32_t first = 7, last = c.multi ? 9 : 7;
    for (int32_t b = first; b <= last; ++b) {
      const boost::shared_ptr<logic_bullet>& bullet = t->findBullet(b);
      ASSERT_TRUE(bullet) << b;
      EXPECT_EQ(bullet->get_rate(), kRate * kRoomRate);
      EXPECT_EQ(bullet->get_power(), c.multi ? 1 : kPower) << "a multi shot's bullets keep power 1";
      EXPECT_EQ(bullet->is_violent(), c.violent && !c.multi);
    }
    EXPECT_FALSE(t->findBullet(last + 1));
    p->leave_table(false);
  }
}

TEST_F(FireTest, OnlyAPaidShotIsToldToTheBalanceHook) {
  constexpr int32_t kAttrCreateTime = 37;
  constexpr long long kFirstShotsStep = 0x2;
  struct hook_case {
    const char* name;
    int room_type;
    long long bits;
  };
  const hook_case cases[] = {
      {"a paid shot of a player registered today", 4, kFirstShotsStep},
      {"an ordinary shot in RoomType 6", 6, 0},
  };
  int64_t id = 9690;
  for (const hook_case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::shared_ptr<logic_player> p = seat(++id);
    host.find_player(id)->set_attribute(kAttrCreateTime, static_cast<int64_t>(ToolHelper::get_instance()->getTime()));
    ScopedRoomType type(*lobby->get_room(kRoom), c.room_type);
    fire_info f = shot(7);
    p->fire(f);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(p->NewPlayerCheckMap().get() & kFirstShotsStep, c.bits);
    p->leave_table(false);
  }
}

TEST_F(FireTest, AMultiShotTakesThreeIdsAndTheBroadcastCarriesTheNext) {
  boost::shared_ptr<logic_player> p = seat(9610);
  fire_info f = shot(7);
  f.is_multi = true;
  f.bullet_angle = 33;
  p->fire(f);
  EXPECT_EQ(f.bullet_id, 10);
  for (int32_t b : {7, 8, 9}) EXPECT_TRUE(p->get_turret_mgr()->findBullet(b)) << b;
  const auto shots = fire_broadcasts();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->bullet_id(), 10);
  EXPECT_EQ(shots[0]->player_id(), 9610);
  EXPECT_EQ(shots[0]->bullet_angle(), 33);
  EXPECT_EQ(shots[0]->result(), 1);
  EXPECT_EQ(shots[0]->bulletrate(), kRate * kRoomRate);
  EXPECT_EQ(shots[0]->bulletpower(), kPower);
  EXPECT_EQ(shots[0]->gold(), 4000 - 300);
  EXPECT_FALSE(shots[0]->has_bullet_type()) << "type 1 is the default";
}

TEST_F(FireTest, ARefusedShotLeavesGoldAndBulletsAsTheyWere) {
  struct refusal {
    const char* name;
    int64_t gold;
    int turret_level;
    fire_info shot;
    int32_t result;
    std::string line;  // the info line, with the player id for %d; empty: not checked
  };
  auto violent = shot(20);
  violent.is_violent = true;
  auto reused = shot(5);
  auto reused_multi = shot(3);
  reused_multi.is_multi = true;
  auto above_player = shot(20, 100);
  auto zero_rate = shot(20, 0);
  auto negative_rate = shot(20, -10);
  auto execute_gold = shot(20);
  execute_gold.bullet_type = logic_bullet::kExecute;
  execute_gold.refItemId = 2;
  auto execute_unheld = shot(20);
  execute_unheld.bullet_type = logic_bullet::kExecute;
  auto unheld_item = shot(20);
  unheld_item.refItemId = kBagItem;
  const refusal cases[] = {
      {"violent without skill 17", 4000, 4, violent, 2, "子弹发射失败 狂暴结束 pid:%d"},
      {"gold below the cost", 50, 4, shot(20), 10, "子弹发射失败 金币不足 cost_gold:100 pid:%d"},
      {"the id of a live bullet", 4000, 4, reused, 2, ""},
      {"a multi shot over a live bullet", 4000, 4, reused_multi, 2, ""},
      {"a rate above the player's", 4000, 3, above_player, 2, ""},
      {"rate 0 without a rate list", 4000, 4, zero_rate, 2, ""},
      {"a negative rate", 4000, 4, negative_rate, 2, ""},
      {"an execute shot paid in diamonds", 4000, 4, execute_gold, 86, ""},
      {"an execute shot without an item", 4000, 4, execute_unheld, 86, ""},
      {"an item shot without the item", 4000, 4, unheld_item, 86, ""},
  };
  int64_t id = 9620;
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.name);
    boost::shared_ptr<logic_player> p = seat(++id, {c.gold, 0, 10, c.turret_level, false});
    const boost::shared_ptr<TurretMgr> t = p->get_turret_mgr();
    ASSERT_TRUE(t->createBullet(5, logic_bullet::kOrdinary, 1));
    const int64_t gold = p->get_gold();
    fire_info f = c.shot;
    p->fire(f);
    EXPECT_EQ(f.result, c.result);
    EXPECT_EQ(p->get_gold(), gold);
    EXPECT_EQ(p->PlayerGoldOutlay().get(), 0);
    EXPECT_EQ(fired_gold(*p), 0);
    EXPECT_EQ(t->findBullet(5)->get_rate(), 1) << "the live bullet stays";
    for (int32_t b : {3, 4, 20, 21}) EXPECT_FALSE(t->findBullet(b)) << b;
    if (!c.line.empty()) {
      char line[128];
      std::snprintf(line, sizeof line, c.line.c_str(), static_cast<int>(id));
      EXPECT_TRUE(logged(line)) << line;
    }
    const auto shots = fire_broadcasts();
    ASSERT_EQ(shots.size(), 1u) << "a refused shot is broadcast with its result";
    EXPECT_EQ(shots[0]->result(), c.result);
    p->leave_table(false);
  }
}

TEST_F(FireTest, TheShotKeepsTheWholeIdOfItsPlayer) {
  struct id_case {
    const char* name;
    int64_t id;
  };
  const id_case cases[] = {
      {"31 bits", 9640},
      {"2^31 + 9641", (int64_t{1} << 31) + 9641},
      {"2^32 + 9642", (int64_t{1} << 32) + 9642},
  };
  for (const id_case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::shared_ptr<logic_player> p = seat(c.id);
    ASSERT_TRUE(p);
    fire_info f = shot(7);
    p->fire(f);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(p->get_gold(), 4000 - 100);
    const boost::shared_ptr<logic_bullet>& bullet = p->get_turret_mgr()->findBullet(7);
    ASSERT_TRUE(bullet);
    EXPECT_EQ(bullet->get_owner_id(), c.id);
    const auto shots = fire_broadcasts();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0]->player_id(), static_cast<int32_t>(c.id)) << "the message's 32-bit field";

    fire_info violent = shot(8);
    violent.is_violent = true;
    p->fire(violent);
    EXPECT_EQ(violent.result, 2);
    EXPECT_TRUE(logged("子弹发射失败 狂暴结束 pid:" + std::to_string(c.id)));
    p->leave_table(false);
  }
}

// A mode that refuses every shot with its own code.
class refusing_proxy final : public FishPlayerProxyBase {
 public:
  int64_t getGold(logic_player* player) override { return player->get_gold(); }
  int32_t checkFire(logic_player*, bool) override { return 7; }
};

TEST_F(FireTest, AShotTheModeRefusesNeverReachesTheScene) {
  boost::shared_ptr<logic_player> p = seat(9635);
  p->set_proxy(boost::make_shared<refusing_proxy>());
  fire_info f = shot(7);
  p->fire(f);
  EXPECT_EQ(f.result, 7);
  EXPECT_EQ(p->get_gold(), 4000);
  EXPECT_FALSE(p->get_turret_mgr()->findBullet(7));
  EXPECT_TRUE(logged("子弹发射失败 res:7 pid:9635"));
  const auto shots = fire_broadcasts();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->result(), 7);
}

TEST_F(FireTest, ShotsThatCostNothing) {
  struct free_case {
    const char* name;
    int room_type;
    int64_t gold;
    int32_t type;
  };
  const free_case cases[] = {
      {"an ordinary shot in RoomType 6", 6, 4000, logic_bullet::kOrdinary},
      {"a warhead shot without gold", 4, 0, logic_bullet::kWarhead},
  };
  int64_t id = 9640;
  for (const free_case& c : cases) {
    SCOPED_TRACE(c.name);
    boost::shared_ptr<logic_player> p = seat(++id, {c.gold, 0, 10, 4, false});
    ScopedRoomType type(*lobby->get_room(kRoom), c.room_type);
    fire_info f = shot(7);
    f.bullet_type = c.type;
    // Only the shots of other types than 1 have their result set to 1 by the scene.
    if (c.type != logic_bullet::kOrdinary) f.result = 0;
    p->fire(f);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(p->get_gold(), c.gold);
    EXPECT_EQ(p->PlayerGoldOutlay().get(), 0);
    const boost::shared_ptr<logic_bullet>& bullet = p->get_turret_mgr()->findBullet(7);
    ASSERT_TRUE(bullet);
    EXPECT_EQ(bullet->get_bullet_type(), c.type);
    p->leave_table(false);
  }
}

TEST_F(FireTest, WithARateListTheRateIsCorrectedByTheRoomBeforeTheCost) {
  boost::shared_ptr<logic_player> p = seat(9650);
  const boost::shared_ptr<TurretMgr> t = p->get_turret_mgr();
  const auto unit = t->get_turret_map()->findUnit(t->getCurTurretId());
  ASSERT_TRUE(unit);
  unit->rate_limits = {20, 40};
  fire_info f = shot(7, 0);
  p->fire(f);
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(f.bullet_rate, 100) << "the room's largest rate";
  EXPECT_EQ(p->get_gold(), 4000 - 100 * kRoomRate * kPower);
  EXPECT_EQ(t->findBullet(7)->get_rate(), 100 * kRoomRate);
  fire_info listed = shot(8, 20);
  p->fire(listed);
  EXPECT_EQ(listed.bullet_rate, 20) << "a listed rate stays";
}

TEST_F(FireTest, ItemShots) {
  // The drill: the whole stack goes, the bullet takes the pending drill, which is cleared.
  boost::shared_ptr<logic_player> p = seat(9660, {5000, 0, 10, 4, false});
  ASSERT_TRUE(p->add_item(kDrill, 2, kItemReason, ""));
  logic_player::drill_drop& pending = p->get_drop_scratch();
  pending = {0x7fffffff, 30, 1200, 55};
  fire_info drill = shot(7);
  drill.bullet_type = logic_bullet::kDrill;
  drill.refItemId = kDrill;
  p->fire(drill);
  EXPECT_EQ(drill.result, 1);
  EXPECT_EQ(p->get_item_count(kDrill), 0);
  EXPECT_EQ(p->get_gold(), 5000);
  const boost::shared_ptr<logic_bullet>& bullet = p->get_turret_mgr()->findBullet(7);
  ASSERT_TRUE(bullet);
  EXPECT_EQ(bullet->get_won_cap(), 0x7fffffff);
  EXPECT_EQ(bullet->get_drill_score(), 1200);
  EXPECT_EQ(bullet->get_rate(), 30);
  EXPECT_EQ(pending.start_score, 0);
  EXPECT_EQ(pending.rate, 0);
  EXPECT_EQ(pending.fish_score, 0);

  // The execute shot with a bag item it holds.
  ASSERT_TRUE(p->add_item(kBagItem, 1, kItemReason, ""));
  fire_info execute = shot(8);
  execute.bullet_type = logic_bullet::kExecute;
  execute.refItemId = kBagItem;
  p->fire(execute);
  EXPECT_EQ(execute.result, 1);
  EXPECT_EQ(p->get_turret_mgr()->findBullet(8)->get_ref_item_id(), kBagItem);

  // The great-shark and rosefinch shots need gold of their thresholds (3000, 4000).
  ASSERT_TRUE(p->add_item(kRosefinch, 1, kItemReason, ""));
  logic_scene& scene = *table(kRoom, 1).get_scene();
  fire_info rosefinch = shot(9);
  rosefinch.bullet_type = logic_bullet::kExecute;
  rosefinch.refItemId = kRosefinch;
  p->fire(rosefinch);
  EXPECT_EQ(rosefinch.result, 1);
  EXPECT_EQ(scene.get_rosefinch_shots(), 1);
  boost::shared_ptr<logic_player> poor = seat(9661, {2500, 0, 10, 4, false});
  ASSERT_TRUE(poor->add_item(kGreatShark, 1, kItemReason, ""));
  ASSERT_TRUE(poor->add_item(kRosefinch, 1, kItemReason, ""));
  for (int32_t item : {kGreatShark, kRosefinch}) {
    fire_info short_gold = shot(10);
    short_gold.bullet_type = logic_bullet::kExecute;
    short_gold.refItemId = item;
    poor->fire(short_gold);
    EXPECT_EQ(short_gold.result, 10) << item;
    EXPECT_FALSE(poor->get_turret_mgr()->findBullet(10)) << item;
  }
  EXPECT_EQ(scene.get_rosefinch_shots(), 1);
}

TEST_F(FireTest, LeavingAModeRoomGivesBackADefaultProxy) {
  struct leave_case {
    int room_type;
    bool replaced;
  };
  const leave_case cases[] = {{2, true}, {5, true}, {6, true}, {4, false}};
  int64_t id = 9670;
  for (const leave_case& c : cases) {
    SCOPED_TRACE(c.room_type);
    const boost::shared_ptr<host::host_player> host_player = add(++id);
    ASSERT_EQ(lobby->join_room(static_cast<int32_t>(id), kRoom, 1), 1);
    boost::shared_ptr<logic_player> p = player(id);
    const boost::shared_ptr<FishPlayerProxyBase> mode =
        FishPlayerProxyBase::createProxy(host_player.get(), FishPlayerProxyBase::kKindChipPalace, "");
    p->set_proxy(mode);
    {
      ScopedRoomType type(*lobby->get_room(kRoom), c.room_type);
      p->leave_table(false);
    }
    ASSERT_TRUE(p->get_proxy());
    EXPECT_EQ(p->get_proxy() != mode, c.replaced);
    EXPECT_EQ(p->get_proxy()->get_kind(), c.replaced ? FishPlayerProxyBase::kKindDefault
                                                     : FishPlayerProxyBase::kKindChipPalace);
    EXPECT_EQ(p->get_proxy()->get_player_id(), id);
  }
}

// The task counters on a Redis of the suite's own.
class FireTasksTest : public FireTest {
 public:
  static void SetUpTestSuite() {
    FireTest::SetUpTestSuite();
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }

 protected:
  void SetUp() override {
    FireTest::SetUp();
    tasks_->clear();
  }
  static std::unique_ptr<module_test::TaskCounters> tasks_;
};
std::unique_ptr<module_test::TaskCounters> FireTasksTest::tasks_;

// A paid shot counts its cost for kind 21 by room, and for kind 18 outside the chip rooms
// and RoomID 3; a shot that costs nothing, or is refused, counts nothing.
TEST_F(FireTasksTest, APaidShotCountsItsGoldForTheFiringTasks) {
  struct task_case {
    const char* name;
    int room;
    int room_type;
    int64_t gold;
    int32_t bullet_type;
    std::map<std::string, int64_t> counted;
  };
  const task_case cases[] = {
      {"RoomID 3", kRoom, 4, 4000, logic_bullet::kOrdinary, {{"21_3_0", 100}}},
      {"an ordinary room", 1, 1, 4000, logic_bullet::kOrdinary, {{"21_1_0", 100}, {"18_0_0", 100}}},
      {"a chip room", 1, 2, 4000, logic_bullet::kOrdinary, {{"21_1_0", 100}}},
      {"RoomType 6: free", 1, 6, 4000, logic_bullet::kOrdinary, {}},
      {"a warhead shot", 1, 1, 4000, logic_bullet::kWarhead, {}},
      {"refused, gold short", 1, 1, 50, logic_bullet::kOrdinary, {}},
  };
  int64_t id = 9800;
  for (const task_case& c : cases) {
    SCOPED_TRACE(c.name);
    tasks_->clear();
    boost::shared_ptr<logic_player> p = seat(++id, {c.gold, 0, 10, 4, false}, c.room);
    ScopedRoomType type(*lobby->get_room(c.room), c.room_type);
    fire_info f = shot(7);
    f.bullet_type = c.bullet_type;
    p->fire(f);
    EXPECT_EQ(tasks_->fields(static_cast<uint32_t>(id)), c.counted);
    p->leave_table(false);
  }
}

}  // namespace scene_fire_test
}  // namespace seating_test
