// The item kinds' uses and expiries through their slots, for a player seated in the hit
// world over the kinds tables of tests/fixtures/kinds/ (cards 5, 6, 8, 17; call-up cards 9
// and 19; torpedoes 700 and 701 opened for 500 and 800 gold, 702 striking with attack
// mode 2; gifts 800 and 801 over the recharge rows 10 and 11; fish kind 120 hit by attack
// mode 2, kind 102 by none).
#include <gtest/gtest.h>

#include <boost/pointer_cast.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/engine/module_log_systems.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/items/item_kinds.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "hit_fixture.h"
#include "services.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"
#include "table_mirror.h"
#include "task_counters.h"
#include "host/host_records.h"

namespace {

using fish_space::logic_item;
using fish_space::use_item_context;
using rewards = std::map<int32_t, int32_t>;

constexpr int kOk = 1;
constexpr int kFail = 2;
constexpr int kUsing = 111;
// The normal spawner's answer while the scene is in its boss stage.
constexpr int kCanNotUseTime = 112;
constexpr int32_t kUseInBag = 2;
constexpr int32_t kUseAtTable = 1;
constexpr int32_t kAreaTarget = 120;

class ItemKindsTest : public hit_test::HitTest {
 public:
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/kinds/");
    plug_log_systems();
    GlobalSysMgr::get_instance()->init();
    tasks_ = std::make_unique<module_test::TaskCounters>();
  }
  static void TearDownTestSuite() { tasks_.reset(); }
  static std::unique_ptr<module_test::TaskCounters> tasks_;

  void SetUp() override {
    HitTest::SetUp();
    tasks_->clear();
  }

  // A new item of the id's kind, bound to the player with the count.
  boost::shared_ptr<logic_item> make(int32_t id, int32_t count = 1) {
    const M_ItemCFGData* row = M_ItemCFG::instance()->getData(id);
    EXPECT_NE(row, nullptr) << id;
    if (!row) return {};
    boost::shared_ptr<logic_item> item = fish_space::make_item_of_category(row->mItemCategory);
    EXPECT_TRUE(item) << id;
    if (item) { EXPECT_TRUE(item->init(player.get(), id, player->get_item_bag(), count)) << id; }
    return item;
  }
  // The item's use with the context, as the bag calls it.
  int use(int32_t id, use_item_context& context) {
    boost::shared_ptr<logic_item> item = make(id);
    if (!item) return -1;
    item->set_use_context(&context);
    return item->on_used();
  }
  int use(int32_t id) {
    use_item_context context;
    return use(id, context);
  }

  fish_space::TurretMgr& turrets() const { return *player->get_turret_mgr(); }
  void run_skill(int32_t skill) {
    ASSERT_TRUE(turrets().updateSkillState({skill, static_cast<int32_t>(now()) + 60, false}));
  }
  static int64_t now() { return ToolHelper::get_instance()->getTime(); }
  logic_table& table() const { return static_cast<logic_table&>(*room().get_tables().at(1)); }
  std::vector<boost::shared_ptr<fish_protocols::packetl2c_bc_fishs_die>> strikes() const {
    std::vector<boost::shared_ptr<fish_protocols::packetl2c_bc_fishs_die>> out;
    for (const msg_packet_one& q : table().queued()) {
      if (q.packet_id == fish_protocols::e_mst_l2c_bc_fishs_die) {
        out.push_back(boost::static_pointer_cast<fish_protocols::packetl2c_bc_fishs_die>(q.msg));
      }
    }
    return out;
  }
  bool host_changed(const std::string& operation, int64_t amount, int32_t reason) const {
    for (const host::host_change& c : host_player->changes()) {
      if (c == host::host_change{operation, amount, reason}) return true;
    }
    return false;
  }
  int64_t tickets() const { return player->get_cache(fish_space::logic_player::e_itd_ticket).get_value(); }
  fish_space::logic_player::item_use_counts uses() const { return player->get_item_use_counts(); }
};

// The kinds by category: each category of the table makes its own kind, others none.
std::unique_ptr<module_test::TaskCounters> ItemKindsTest::tasks_;

TEST_F(ItemKindsTest, FactoryMakesTheKindOfEachCategory) {
  struct row {
    int32_t category;
    bool (*is_kind)(const logic_item&);
  };
  auto kind = [](auto* tag) {
    using K = std::remove_pointer_t<decltype(tag)>;
    return +[](const logic_item& item) { return dynamic_cast<const K*>(&item) != nullptr; };
  };
  const row rows[] = {
      {4, kind((fish_space::logic_item_count_accumulation*)nullptr)},
      {5, kind((fish_space::logic_item_time_accumulation*)nullptr)},
      {6, kind((fish_space::logic_item_time_accumulation*)nullptr)},
      {22, kind((fish_space::logic_item_time_accumulation*)nullptr)},
      {11, kind((fish_space::logic_item_powercard*)nullptr)},
      {13, kind((fish_space::LogicItemCallUp*)nullptr)},
      {17, kind((fish_space::logic_item_torpedo*)nullptr)},
      {25, kind((fish_space::logic_item_activity*)nullptr)},
      {55, kind((fish_space::logic_item_activity*)nullptr)},
      {28, kind((fish_space::LogicItemExchangeStone*)nullptr)},
      {53, kind((fish_space::logic_item_color_egg*)nullptr)},
      {54, kind((fish_space::logic_item_gift*)nullptr)},
  };
  for (const row& r : rows) {
    const boost::shared_ptr<logic_item> item = fish_space::make_item_of_category(r.category);
    ASSERT_TRUE(item) << r.category;
    EXPECT_TRUE(r.is_kind(*item)) << r.category;
  }
  for (int32_t other : {0, 1, 7, 16, 64}) EXPECT_FALSE(fish_space::make_item_of_category(other)) << other;
}

// The busy rule of the cards: the lock card looks at both lock skills, every other card at
// its own; a use sets the card's skill and raises its counter, a refusal neither.
TEST_F(ItemKindsTest, PowerCardsWaitForTheirOwnSkill) {
  struct row {
    const char* name;
    int32_t card;
    std::vector<int32_t> running;
    int result;
    uint16_t lock_uses;
    uint16_t violent_uses;
  };
  const row rows[] = {
      {"violent card while the lock skill runs", 17, {5}, kOk, 0, 1},
      {"lock card while the violent skill runs", 5, {17}, kUsing, 0, 0},
      {"lock card while the lock skill runs", 5, {5}, kUsing, 0, 0},
      {"violent card while the violent skill runs", 17, {17}, kUsing, 0, 0},
      {"lock card, nothing running", 5, {}, kOk, 1, 0},
      {"plain card while the lock skill runs", 6, {5}, kOk, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    seat(hit_test::kPlainRoom);
    for (int32_t skill : r.running) run_skill(skill);
    const bool active_before = turrets().isSkillActive(r.card);
    EXPECT_EQ(use(r.card), r.result);
    EXPECT_EQ(uses().lock, r.lock_uses);
    EXPECT_EQ(uses().violent, r.violent_uses);
    if (r.result == kOk) {
      EXPECT_TRUE(turrets().isSkillActive(r.card));
      EXPECT_EQ(turrets().getSkillRemainTime(r.card, static_cast<int32_t>(now())), 30);
      EXPECT_TRUE(make(r.card)->is_using());
    } else {
      EXPECT_EQ(turrets().isSkillActive(r.card), active_before);
    }
    TearDown();
    SetUp();
  }
}

// The freeze card asks the scene's normal spawner: allowed, the scene freezes for the card's
// TimeCD and skill 8 runs; refused, its code is the answer and nothing changed.
TEST_F(ItemKindsTest, FreezeCardAsksTheSpawner) {
  struct row {
    const char* name;
    bool boss_stage;
    int result;
  };
  const row rows[] = {
      {"spawner allows", false, kOk},
      {"spawner refuses in the boss stage", true, kCanNotUseTime},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    seat(hit_test::kPlainRoom);
    if (r.boss_stage) scene().start_boss_scene(60.0f, hit_test::kBoss);
    boost::shared_ptr<logic_item> card = make(8, 3);
    use_item_context context;
    card->set_use_context(&context);
    EXPECT_EQ(card->on_used(), r.result);
    EXPECT_EQ(card->get_int(logic_item::item_count), 3);
    const bool used = r.result == kOk;
    EXPECT_EQ(scene().get_fish_mgr()->is_frozen(), used);
    if (used) { EXPECT_DOUBLE_EQ(scene().get_fish_mgr()->get_freeze_time(), 10.0); }
    EXPECT_EQ(turrets().isSkillActive(8), used);
    EXPECT_EQ(uses().froze, used ? 1 : 0);
    EXPECT_TRUE(context.rewards.empty());
    TearDown();
    SetUp();
  }
}

// Only card 9 calls up; another call-up id answers 2 and stays unused; a running call-up
// answers 111.
TEST_F(ItemKindsTest, OnlyCardNineCallsUp) {
  struct row {
    const char* name;
    int32_t card;
    bool running;
    int result;
    uint16_t call_uses;
  };
  const row rows[] = {
      {"card 9", 9, false, kOk, 1},
      {"card 19", 19, false, kFail, 0},
      {"card 9 while its skill runs", 9, true, kUsing, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    seat(hit_test::kPlainRoom);
    if (r.running) run_skill(r.card);
    boost::shared_ptr<logic_item> card = make(r.card, 2);
    EXPECT_EQ(card->on_used(), r.result);
    EXPECT_EQ(card->get_int(logic_item::item_count), 2);
    EXPECT_EQ(uses().call, r.call_uses);
    EXPECT_EQ(turrets().isSkillActive(r.card), r.result == kOk || r.running);
    TearDown();
    SetUp();
  }
}

// A torpedo opened in the bag away from any table: the score is its gold, item 91 the
// ranking's points, item 3 only when tickets dropped; the gold and tickets are paid.
TEST_F(ItemKindsTest, TorpedoOpenedInTheBagAwayFromATable) {
  struct row {
    const char* name;
    int32_t torpedo;
    int32_t gold;
    bool tickets;
  };
  const row rows[] = {
      {"no ticket chance", 700, 500, false},
      {"tickets always drop", 701, 800, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    seat(hit_test::kPlainRoom);
    player->leave_table(false);
    ASSERT_EQ(player->get_table(), nullptr);
    (void)player->add_contribution(1000000);
    host_player->clear_changes();
    const int64_t tickets_before = tickets();
    use_item_context context;
    context.where_use = kUseInBag;
    EXPECT_EQ(use(r.torpedo, context), kOk);
    EXPECT_EQ(context.score, r.gold);
    EXPECT_TRUE(host_changed("change_gold", r.gold, 2));
    ASSERT_EQ(context.rewards.count(91), 1u);
    EXPECT_EQ(context.rewards.at(91), 0);
    if (r.tickets) {
      ASSERT_EQ(context.rewards.count(3), 1u);
      EXPECT_EQ(context.rewards.at(3), 5);
      EXPECT_EQ(tickets(), tickets_before + 5);
    } else {
      EXPECT_EQ(context.rewards.count(3), 0u);
      EXPECT_EQ(tickets(), tickets_before);
    }
    const module_test::task_map progress = tasks_->counters(player->get_player_id());
    const auto counted = progress.find({101, 0, 0});
    ASSERT_NE(counted, progress.end());
    EXPECT_EQ(counted->second, r.gold);
    TearDown();
    SetUp();
  }
}

// A torpedo at the table strikes every fish its attack mode hits and settles even when it
// hits none; the tickets entry is listed (0 too). A settlement that answers 0 (a short daily
// buff list) has struck but is neither recorded nor broadcast. Off the strike's rules
// nothing happens.
TEST_F(ItemKindsTest, TorpedoStrikesAtTheTable) {
  constexpr int32_t kDailyBuffItem = 166;
  struct row {
    const char* name;
    int room;
    int32_t torpedo;
    std::vector<int32_t> fish;
    bool boss_stage;
    int result;
    int hit;
    rewards shown;
  };
  const row rows[] = {
      {"no hittable fish", hit_test::kPlainRoom, 702, {hit_test::kNever}, false, kOk, 0, {{3, 0}, {91, 0}}},
      {"two targets and one other", hit_test::kPlainRoom, 703, {kAreaTarget, hit_test::kNever, kAreaTarget}, false,
       kOk, 2, {{3, 4}, {91, 0}}},
      {"settlement refuses", hit_test::kPlainRoom, 26, {kAreaTarget}, false, 0, 1, {{3, 0}}},
      {"attack mode 1", hit_test::kPlainRoom, 600, {kAreaTarget}, false, kFail, -1, {}},
      {"chip room", hit_test::kChipRoom, 702, {kAreaTarget}, false, kFail, -1, {}},
      {"boss stage", hit_test::kPlainRoom, 702, {kAreaTarget}, true, kFail, -1, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    seat(r.room);
    (void)player->add_contribution(1000000);
    ASSERT_TRUE(player->add_item(kDailyBuffItem, 1, 5, ""));
    for (int32_t kind : r.fish) make_fish(kind);
    if (r.boss_stage) scene().start_boss_scene(60.0f, hit_test::kBoss);
    const int64_t gold = player->get_gold();
    const std::size_t strikes_before = strikes().size();
    use_item_context context;
    context.where_use = kUseAtTable;
    EXPECT_EQ(use(r.torpedo, context), r.result);
    EXPECT_EQ(context.rewards, r.shown);
    EXPECT_EQ(scene().get_fish_mgr()->get_fishes().size(), r.fish.size() - (r.hit < 0 ? 0 : r.hit));
    EXPECT_EQ(player->get_gold() - gold, r.result == kOk ? 120 : 0) << "the settlement pays the strike's gold";
    EXPECT_EQ(player->get_item_count(kDailyBuffItem), 1) << "none of these torpedoes takes item 166";
    const auto bc = strikes();
    ASSERT_EQ(bc.size(), strikes_before + (r.result == kOk ? 1 : 0));
    if (r.result == kOk) {
      EXPECT_EQ(bc.back()->die_type(), 3);
      EXPECT_EQ(bc.back()->torpedoid(), r.torpedo);
      EXPECT_EQ(bc.back()->total_score(), 120);
      EXPECT_EQ(bc.back()->total_ticket(), r.shown.at(3));
    }
    TearDown();
    SetUp();
  }
}

// A gift pays its fixed items and draws one more by weight: weights of 10000 always draw,
// weights of 0 never; a gift without its recharge row answers 2.

// A strike's broadcast, relayed to a robot as the table's flush relays it, leaves in the
// robots' mirror exactly the fish the table keeps: the strike names no fish, the mirror
// reads the bullet head off each fish's row.
TEST_F(ItemKindsTest, TheMirrorKeepsTheFishATorpedoStrikeLeaves) {
  constexpr int32_t kDailyBuffItem = 166;
  seat(hit_test::kPlainRoom);
  (void)player->add_contribution(1000000);
  ASSERT_TRUE(player->add_item(kDailyBuffItem, 1, 5, ""));
  table().flush_msgs();
  hit_test::table_mirror mirror(table());
  for (int32_t kind : std::vector<int32_t>{kAreaTarget, hit_test::kNever, kAreaTarget, hit_test::kNever}) make_fish(kind);
  mirror.relay();
  ASSERT_EQ(mirror.fish_ids(), mirror.table_fish_ids()) << "the creations mirrored";
  use_item_context context;
  context.where_use = kUseAtTable;
  ASSERT_EQ(use(703, context), kOk);
  const std::vector<int32_t> kept = mirror.table_fish_ids();
  ASSERT_EQ(kept.size(), 2u) << "the table's own outcome";
  mirror.relay();
  EXPECT_EQ(mirror.fish_ids(), kept);
}
TEST_F(ItemKindsTest, GiftDrawsByItsWeights) {
  struct row {
    const char* name;
    int32_t gift;
    int result;
    bool drawn;
  };
  const row rows[] = {
      {"weights 10000", 800, kOk, true},
      {"weights 0", 801, kOk, false},
      {"no recharge row", 802, kFail, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    seat(hit_test::kPlainRoom);
    for (int i = 0; i < 20; ++i) {
      host_player->clear_changes();
      use_item_context context;
      ASSERT_EQ(use(r.gift, context), r.result);
      EXPECT_EQ(host_changed("change_gold", 100, 79), r.result == kOk);
      ASSERT_EQ(context.rewards.size(), r.drawn ? 1u : 0u);
      if (!r.drawn) continue;
      const auto& [item, count] = *context.rewards.begin();
      EXPECT_EQ(item, hit_test::kBagItem);
      EXPECT_TRUE(count == 2 || count == 3) << count;
    }
    EXPECT_EQ(make(r.gift)->is_expired(), false);
    TearDown();
    SetUp();
  }
}

// The smaller kinds: the activity item answers 2, the counted item 0, the exchange stone
// needs the owner's dragon-palace record, the colour egg pays its gold and tickets.
TEST_F(ItemKindsTest, SmallerKindsAnswerTheirUse) {
  seat(hit_test::kPlainRoom);
  EXPECT_EQ(use(820), kFail);
  EXPECT_EQ(use(850), 0);

  auto palace = GlobalSysMgr::get_instance()->get_sys<fish_dragon_grade::DragonGradeSys>();
  ASSERT_TRUE(palace);
  EXPECT_EQ(use(810), kFail);
  const auto record = palace->newPlayer(static_cast<int32_t>(kPlayerId));
  EXPECT_EQ(use(810), kOk);
  EXPECT_EQ(record->m_todayExchangeCountEx->get(), 1);

  (void)player->add_contribution(1000000);
  host_player->clear_changes();
  use_item_context context;
  EXPECT_EQ(use(830, context), kOk);
  EXPECT_EQ(context.rewards, (rewards{{1, 300}, {3, 4}}));
  EXPECT_TRUE(host_changed("change_gold", 300, 79));
}

// A timed item's expiry empties it and marks the count for the next store; ResetSettings
// 1 records the removal with reason 94, 2 with reason 93, 0 records nothing. The activity
// item's expiry does nothing.
TEST_F(ItemKindsTest, TimedItemExpiresToZero) {
  struct row {
    int32_t item;
    int64_t left;
    int32_t reason;  // of the one record; 0: none
  };
  const row rows[] = {{840, 0, 94}, {842, 0, 93}, {841, 0, 0}, {820, 4, 0}};
  seat(hit_test::kPlainRoom);
  player->leave_table(false);
  for (const row& r : rows) {
    SCOPED_TRACE(r.item);
    world.clear_log("pumpPlayerItem");
    boost::shared_ptr<logic_item> item = make(r.item, 4);
    item->field(logic_item::item_count).set_changed(false);
    item->on_expired();
    EXPECT_EQ(item->get_int(logic_item::item_count), r.left);
    EXPECT_EQ(item->field(logic_item::item_count).is_changed(), r.left == 0) << "the emptied count is saved";
    const auto records = world.log_docs("pumpPlayerItem", bson_doc().add("itemId", r.item));
    ASSERT_EQ(records.size(), r.reason ? 1u : 0u);
    if (r.reason) {
      EXPECT_EQ(module_test::number_of(records[0], "reason"), r.reason);
      EXPECT_EQ(module_test::number_of(records[0], "addCount"), -4);
    }
  }
}

// The colour egg over its Fish_BulletHeadCFG row: a fixed gold range pays that gold (item
// 1, reason 79), listed in the use result; a ticket chance of 10001 always draws the
// tombola count the player's contribution covers, a chance of 0 never, both logging the
// draw; a list of fewer than four values draws nothing and logs nothing; a missing row is
// not used and logged.
TEST_F(ItemKindsTest, ColourEggPaysItsRowsGoldAndTickets) {
  constexpr int32_t kEgg = 830;
  struct egg_case {
    const char* name;
    bool row;
    std::vector<int> drop;
    double contribution;
    int result;
    rewards paid;
    const char* line;  // the start of the draw's log line; null: none
  };
  const egg_case cases[] = {
      {"a certain chance, not covered", true, {0, 4, 4, 10001}, 0, kOk, {{1, 300}, {3, 0}},
       "鱼雷掉落话费概率:10001 随机数:"},
      {"a certain chance, covered", true, {0, 4, 4, 10001}, 1000000, kOk, {{1, 300}, {3, 4}},
       "鱼雷掉落话费概率:10001 随机数:"},
      {"no chance", true, {0, 4, 4, 0}, 1000000, kOk, {{1, 300}}, "鱼雷掉落话费概率:0 随机数:"},
      {"a short list", true, {0, 4, 4}, 1000000, kOk, {{1, 300}}, nullptr},
      {"no row", false, {}, 1000000, 0, {}, nullptr},
  };
  const auto kept = Fish_BulletHeadCFG::instance()->getMapData();
  for (const egg_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& rows = Fish_BulletHeadCFG::instance()->getMapData();
    rows.erase(kEgg);
    if (c.row) {
      Fish_BulletHeadCFGData row;
      row.mID = kEgg;
      row.mGoldUseMin = 300;
      row.mGoldUseMax = 300;
      row.mTelephoneDrop = c.drop;
      rows[kEgg] = row;
    }
    seat(hit_test::kPlainRoom);
    if (c.contribution > 0) (void)player->add_contribution(static_cast<int32_t>(c.contribution));
    for (int i = 0; i < 5; ++i) {
      host_player->clear_changes();
      world.log().clear();
      use_item_context context;
      ASSERT_EQ(use(kEgg, context), c.result);
      EXPECT_EQ(context.rewards, c.paid);
      EXPECT_EQ(host_changed("change_gold", 300, 79), c.result == kOk);
      const std::vector<std::string> lines = world.log().info_lines();
      const auto draw_line = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("鱼雷掉落话费概率:", 0) == 0;
      });
      if (!c.line) {
        EXPECT_EQ(draw_line, lines.end());
      } else {
        ASSERT_NE(draw_line, lines.end());
        EXPECT_EQ(draw_line->rfind(c.line, 0), 0u) << *draw_line;
        const int32_t tickets = c.paid.count(3) ? c.paid.at(3) : 0;
        EXPECT_NE(draw_line->find("掉落数量:" + std::to_string(tickets)), std::string::npos) << *draw_line;
      }
    }
    if (!c.row) { EXPECT_TRUE(world.log().has_error("calColorEgg, not find bullethead 830")); }
    TearDown();
    SetUp();
  }
  Fish_BulletHeadCFG::instance()->getMapData() = kept;
}

}  // namespace
