// A kill's item drops: the fish's own tables by band, replacement, turret level and kind,
// the scaled tables, the daily cap, the kill event's items, the payout into the record,
// the bag and the check records, and the items with a meaning of their own.
#include <map>
#include <string>
#include <vector>

#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/player/check_map.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "kill_fixture.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"

namespace kill_test {
namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using item_counts = std::map<int32_t, int32_t>;

// Kills fish of kinds chosen for the drop tables they carry, then compares the reward with what
// the kill leaves behind: bag counts, check values, room counters, log lines and database writes.
// A test seats the player, sets what the drop depends on, such as turret level, held items or the
// day's count, and passes a bullet of a given rate to kill; paid() folds the reward into a map for
// comparison. Player and room state lives on between the kills of one test, so expected totals
// either build up or are taken relative to a value read before the kill.
constexpr int kEventFishKilled = 6;

// Adds up entries of the same item, so one entry of 3 and three entries of 1 compare equal, and
// the order of the entries is lost. The boss test reads reward.items directly because there the
// order matters.
item_counts paid(const HitRewardEventData& reward) {
  item_counts out;
  for (const fish_space::reward_item& item : reward.items) out[item.item_id] += item.count;
  return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines) {
    if (l == line) return true;
  }
  return false;
}

class KillDropTest : public KillTest {
 protected:
  // The seed is set after the base set-up, so any draws made there do not shift the sequence a
  // test sees. The fixed seed makes the counts of the sampled drops repeat from run to run.
  void SetUp() override {
    KillTest::SetUp();
    enable_random<mt19937>::get_instance()->get_engine().seed(11);
  }
  // The update commands the stand-in received that write the "checks" array.
  std::vector<std::string> check_writes() {
    std::vector<std::string> out;
    for (const std::string& c : world.mongo().commands("update")) {
      if (c.find("\"checks") != std::string::npos) out.push_back(c);
    }
    return out;
  }
};

TEST_F(KillDropTest, ACertainDropIsPaidIntoTheRecordTheBagAndTheChecksWrittenAtOnce) {
  seat(hit_test::kPlainRoom);
  // Cleared after seating, so that only writes caused by the kills are counted.
  world.mongo().clear_commands();
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 10);

  EXPECT_EQ(paid(kill(kDropsPlain, bullet)), (item_counts{{500, 1}}));
  EXPECT_EQ(player->get_item_bag()->get_item_count(500), 1);
  EXPECT_EQ(player->get_check_map(fish_space::player_field::checks).get_check(500), 1);
  auto writes = check_writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_NE(writes[0].find("$push"), std::string::npos) << writes[0];

  EXPECT_EQ(paid(kill(kDropsPlain, bullet)), (item_counts{{500, 1}}));
  EXPECT_EQ(player->get_check_map(fish_space::player_field::checks).get_check(500), 2);
  writes = check_writes();
  // The list still holds the first kill's push, so two entries mean the second kill wrote once,
  // this time as a positional set because check 500 was already known.
  ASSERT_EQ(writes.size(), 2u) << "one write per drop";
  EXPECT_NE(writes[1].find("checks.$"), std::string::npos) << writes[1];

  const auto docs = world.game_docs(tbl_brinemor_player, bson_doc().add("player_id", static_cast<int>(kPlayerId)));
  ASSERT_EQ(docs.size(), 1u);
  const std::string stored = docs[0].to_json();
  EXPECT_NE(stored.find("\"check_id\" : 500"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\"check_value\" : 2"), std::string::npos) << stored;
}

TEST_F(KillDropTest, TheFishsOwnTablesByBandReplacementTurretLevelAndKind) {
  seat(hit_test::kPlainRoom);
  // The rate is the bullet's, while the open rate follows from turret_level: 500 at level 3 and 10
  // at level 2. The two stone band cases cross them on purpose: bullet 5000 with open rate 500
  // drops, bullet 500 with open rate 10 does not, so a band read on the wrong rate fails both.
  struct drop_case {
    const char* name;
    int32_t kind;
    int32_t rate;
    int32_t turret_level;
    int32_t bag_item;  // held for the case, with bag_count
    // The counts 7 and 8 stand on either side of the switch point, 10 - 2 = 8: with 7 of item 501
    // the material table keeps its own item 513, with 8 it gives way to table 50 and pays 550.
    int32_t bag_count;
    // Taken off the chance on the same scale, where 10000 is certain, so a decay of 10000 leaves a
    // stone table nothing to win.
    int32_t stone_decay;
    item_counts expected;
    const char* error;  // a logged error the case must show
  } cases[] = {
      {"chance 10000", kDropsPlain, 10, 3, 0, 0, 0, {{500, 1}}, nullptr},
      {"stone band read on the open rate 500, not the bullet's 5000", kDropsStone, 5000, 3, 0, 0, 0, {{511, 1}},
       nullptr},
      {"stone band: open rate 10 is outside", kDropsStone, 500, 2, 0, 0, 0, {}, nullptr},
      {"stone decay takes the chance", kDropsStone, 10, 3, 0, 0, 10000, {}, nullptr},
      {"plain band read on the bullet: 5000 is outside", kDropsBanded, 5000, 3, 0, 0, 0, {}, nullptr},
      {"plain band: bullet 500 is inside", kDropsBanded, 500, 3, 0, 0, 0, {{512, 1}}, nullptr},
      {"material, 7 of the upgrade's 10 - 2: kept", kDropsMaterial, 10, 3, 501, 7, 0, {{513, 1}}, nullptr},
      {"material, 8 of 10 - 2: table 50", kDropsMaterial, 10, 3, 501, 8, 0, {{550, 1}}, nullptr},
      {"material, the second upgrade item: table 50", kDropsMaterial, 10, 3, 502, 5, 0, {{550, 1}}, nullptr},
      {"stone within reach of the upgrade: ExtraDrop 60", kDropsStone, 10, 3, 501, 8, 0, {{560, 1}}, nullptr},
      {"top level: a material table drops nothing", kDropsMaterial, 10, kTopTurretLevel, 0, 0, 0, {}, nullptr},
      {"top level: a stone table drops nothing", kDropsStone, 10, kTopTurretLevel, 0, 0, 0, {}, nullptr},
      {"top level: a plain table drops", kDropsPlain, 10, kTopTurretLevel, 0, 0, 0, {{500, 1}}, nullptr},
      {"single-item table: the first win only", kDropsSingle, 10, 3, 0, 0, 0, {{511, 1}}, nullptr},
      {"one DropCount value: skipped, the next table rolls", kShortDropCount, 10, 3, 0, 0, 0, {{500, 1}},
       "M_DropCFG ID 9: DropCount needs two values, the table is skipped"},
      {"DropItems led by 0", kNoDrops, 10, 3, 0, 0, 0, {}, nullptr},
      {"no odds row", kNoOdds, 10, 3, 0, 0, 0, {}, "m_fish_odd = null fishid:232"},
      {"no turret level row", kDropsPlain, 10, kMissingTurretLevel, 0, 0, 0, {},
       "logic_fish.get_drop, not find turrentlv = 7"},
  };
  for (const drop_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so an error found below was logged by this case's kill and not by an
    // earlier one.
    world.log().clear();
    set_turret_level(c.turret_level);
    // Set even when it is 0, otherwise the 10000 of one case would carry over and silence the
    // stone tables of the later ones.
    player->StoneDropDecayRate().set(c.stone_decay);
    if (c.bag_item) give_item(c.bag_item, c.bag_count);
    EXPECT_EQ(paid(kill(c.kind, make_bullet(logic_bullet::kOrdinary, c.rate))), c.expected);
    // Cases without an expected error do not check that the log stayed quiet.
    if (c.error) {
      EXPECT_TRUE(world.log().has_error(c.error)) << c.error;
    }
    // Takes back what was lent, since the held count of the upgrade items decides the replacement:
    // 7 left over from one case plus the next one's 8 would make 15.
    if (c.bag_item) give_item(c.bag_item, -c.bag_count);
  }
}

// Chances are out of 10000, so 400 kills should give about 400 drops at 10000, 4 at 100 and 40 at
// 1000; low and high leave room for chance around these. The last case fires the same 5000 bullet
// as the first, so only the table's id can explain the difference.
TEST_F(KillDropTest, Table151ScalesItsChanceByBulletRateOverOpenRate) {
  seat(hit_test::kPlainRoom);
  struct scaled_case {
    const char* name;
    int32_t kind;
    int32_t rate;
    int low;
    int high;
  } cases[] = {
      {"151: 1000 x 5000 / 500 = 10000", kDropsScaled, 5000, 399, 400},
      {"151: 1000 x 50 / 500 = 100", kDropsScaled, 50, 0, 12},
      {"another id: 1000 whatever the rate", kDropsUnscaled, 5000, 24, 60},
  };
  constexpr int kKills = 400;
  for (const scaled_case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fish = make_fish(c.kind);
    const auto bullet = make_bullet(logic_bullet::kOrdinary, c.rate);
    int drops = 0;
    // count() on a map is 0 or 1, so this counts the kills that dropped item 513, not the pieces
    // they paid.
    for (int i = 0; i < kKills; ++i) drops += static_cast<int>(paid(kill(fish, bullet)).count(513));
    EXPECT_GE(drops, c.low);
    EXPECT_LE(drops, c.high);
  }
}

TEST_F(KillDropTest, AnItemWithADailyCapStopsDroppingWhenTheDaysCountReachesIt) {
  seat(hit_test::kPlainRoom);
  // The cap is measured against this counter, so the test starts it from zero.
  player->DayDropProp().set(0);
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 10);
  std::vector<int32_t> counts;
  // Indexing the returned map yields 0 for an item that was not paid, which is how the fourth kill
  // shows up as 0.
  for (int i = 0; i < 4; ++i) counts.push_back(paid(kill(kDropsCapped, bullet))[510]);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1, 0}));
  // Stays at 3 after four kills: the drop that was held back is not counted.
  EXPECT_EQ(player->DayDropProp().get(), 3);
}

TEST_F(KillDropTest, TheKillEventsItemsArePaidWithTheFishsOwnAndStillWithoutATurretRow) {
  seat(hit_test::kPlainRoom);
  std::vector<int32_t> kinds;
  fish_space::fish_die_event seen;  // copied: the event lives for the call only
  // The handler gets the fish's kind through the buffer, and the event and the drop map as untyped
  // pointers, so the casts must match the order in which they are passed. It adds to the map
  // instead of assigning, so its 2 pieces join the fish's own 1 to make 3.
  const int handle = subscribeEvent(kEventFishKilled, [&](CMemoryBuffer* buffer, CEvent*, void*, void* event,
                                                         void* drops) {
    kinds.push_back(buffer->readInt());
    seen = *static_cast<const fish_space::fish_die_event*>(event);
    (*static_cast<fish_space::drop_map*>(drops))[500] += 2;
  });
  struct event_case {
    const char* name;
    int32_t turret_level;
    item_counts expected;
  } cases[] = {
      {"with the own drop", 3, {{500, 3}}},
      {"without a turret row: the handler's items only", kMissingTurretLevel, {{500, 2}}},
  };
  for (const event_case& c : cases) {
    SCOPED_TRACE(c.name);
    set_turret_level(c.turret_level);
    // Read anew for each case, because the items paid in the first one are still in the bag during
    // the second.
    const int32_t before = player->get_item_bag()->get_item_count(500);
    const auto fish = make_fish(kDropsPlain);
    const auto bullet = make_bullet(logic_bullet::kOrdinary, 10);
    const HitRewardEventData reward = kill(fish, bullet);
    EXPECT_EQ(paid(reward), c.expected);
    EXPECT_EQ(player->get_item_bag()->get_item_count(500), before + c.expected.at(500)) << "paid into the bag";
    // These compare addresses: the event must carry the very objects given to kill, not copies of
    // them.
    EXPECT_EQ(seen.fish, fish.get());
    EXPECT_EQ(seen.player, player.get());
    EXPECT_EQ(seen.bullet, bullet.get());
  }
  // The handler captures kinds and seen by reference, so it must be gone before these locals are.
  unsubscribeEvent(kEventFishKilled, handle);
  // One entry per kill shows that the event is raised once each time, also in the case without a
  // turret row.
  EXPECT_EQ(kinds, (std::vector<int32_t>{kDropsPlain, kDropsPlain}));
}

TEST_F(KillDropTest, Item16PaysOneMorePieceWhileSkill2GivesABonus) {
  seat(hit_test::kPlainRoom);
  const auto bullet = make_bullet(logic_bullet::kOrdinary, 10);
  EXPECT_EQ(paid(kill(kDropsBonusPiece, bullet)), (item_counts{{16, 2}}));
  const auto turrets = player->get_turret_mgr();
  // Writes the skill straight into the turret in use, between two otherwise equal kills, so the
  // step from 2 pieces to 3 comes from the skill alone.
  turrets->get_turret_map()->findUnit(turrets->getCurTurretId())->base_skills[2] = 1;
  // Without a bonus actually in force the second kill would prove nothing, so the test stops here.
  ASSERT_NE(player->get_skill_addition(2), 0);
  EXPECT_EQ(paid(kill(kDropsBonusPiece, bullet)), (item_counts{{16, 3}}));
  // Both kills reach the bag with their extra pieces, 2 + 3 = 5.
  EXPECT_EQ(player->get_item_bag()->get_item_count(16), 5);
}

TEST_F(KillDropTest, BossItemsAreBookedInItemOrderAndAPointKillKeepsThemOutOfTheTrickOutlay) {
  seat(hit_test::kPlainRoom);
  // Emptied so that the single income document read at the end stems from this test's kills.
  world.clear_log("pumpMiddleRoomIncome");
  struct boss_case {
    const char* name;
    uint8_t state;
    int64_t trick_outlay;
  } cases[] = {
      {"a plain kill", fish_space::kHitStatePlain, 150},
      {"a point kill", fish_space::kHitStatePointKill, 0},
  };
  int kills = 0;
  for (const boss_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The room's outlays are read before each kill and checked as differences, whereas the boss
    // figures are running totals, checked against the number of kills so far: 100 then 200 gold
    // released, 150 then 300 outlay.
    const int64_t outlay = room().fs<long long>(room_field::TotalOutlay).get();
    const int64_t trick = room().fs<long long>(room_field::TrickOutLay).get();
    const HitRewardEventData reward = kill(kDropsBossItems, make_bullet(logic_bullet::kOrdinary, 10), c.state);
    ++kills;
    ASSERT_EQ(reward.items.size(), 2u);
    // Item 73 books the sum of both values, 100 for item 18 and 50 of its own, so item 18 has to
    // come first.
    EXPECT_EQ(reward.items[0].item_id, 18);
    EXPECT_EQ(reward.items[1].item_id, 73);
    const BossStatInfo& boss = room().stats().bosses().at(kDropsBossItems);
    EXPECT_EQ(boss.release_gold, 100 * kills) << "item 18's gold value";
    EXPECT_EQ(boss.outlay_chip, 150 * kills) << "item 73 books the sum of both";
    EXPECT_EQ(boss.kills, kills);
    EXPECT_EQ(room().fs<long long>(room_field::TotalOutlay).get(), outlay + 150);
    // Both kinds of kill add 150 to the total outlay, but only the plain one adds it here as well.
    EXPECT_EQ(room().fs<long long>(room_field::TrickOutLay).get(), trick + c.trick_outlay);
  }
  const auto docs = world.log_docs("pumpMiddleRoomIncome");
  ASSERT_EQ(docs.size(), 1u);
  // The two kills, with one piece of item 18 each, are added up in one document instead of making
  // one each.
  EXPECT_EQ(module_test::number_of(docs[0], "item_18"), 2);
}

TEST_F(KillDropTest, AFishThatDropsADrillPaysNoGoldAndGivesTheDrillItsStartValue) {
  seat(hit_test::kPlainRoom);
  const HitRewardEventData reward = kill(kDropsDrill, make_bullet(logic_bullet::kOrdinary, 10));
  EXPECT_EQ(reward.gold, 0);
  EXPECT_EQ(paid(reward), (item_counts{{525, 1}}));
  const fish_space::logic_player::drill_drop& drill = player->get_drop_scratch();
  // The start value is the fish's score times the bullet's rate, 800 x 10 = 8000. The gold is 0,
  // so the fish's worth goes into the drill instead.
  EXPECT_EQ(drill.start_score, 8000);
  EXPECT_EQ(drill.rate, 10);
  EXPECT_EQ(drill.fish_score, 800);
  EXPECT_EQ(drill.fish_id, kDropsDrill);
  // The text says "drill initial score 8000" and is compared as a whole line, so any change to the
  // logged wording must be made here too.
  EXPECT_TRUE(has_line(world.log().info_lines(), "钻头初始分值 8000"));
}

}  // namespace
}  // namespace kill_test
