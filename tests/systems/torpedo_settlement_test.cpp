// The torpedo settlements over the torpedo rows of tests/fixtures/torpedo/: a strike's gold
// by contribution, daily buff item and bonus item, its reason and tickets, and a bag's gold
// and tickets as items; the reward event (25) and the torpedo statistic (10, kind 40) each
// fires, and the refusals that take and pay nothing; and the gold ranges stored per torpedo,
// read through the game database's worker at load and every 90 s.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/systems/torpedo/torpedo_records.h"
#include "game_brinemor/systems/torpedo/torpedo_sys.h"
#include "host/host_records.h"
#include "seating_fixture.h"
#include "services.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/event_manager.h"

namespace torpedo_settlement_test {
namespace {

constexpr int kEventStatistics = 10;
constexpr int kEventReward = 25;
constexpr int32_t kReasonGift = 5;

// The handler gets the event's data through a pointer, so the fields a test checks are copied out
// here and stay readable after the event returns.
struct paid_reward {
  int32_t gold;
  int32_t ref_item;
  // True when the event's first pointer argument is this fixture's own torpedoes_, so a reward
  // raised by another sender can be told apart.
  bool from_settlement;
};

// Two subscriptions copy what the settlement publishes into stats_ and rewards_, and holder()
// prepares a player whose recorded changes and log start empty. A test that settles more than once
// has to clear the two vectors itself, since they keep growing until then.
class TorpedoSettlementTest : public seating_test::SeatingTest {
 protected:
  static void SetUpTestSuite() {
    module_test::ModuleWorld::get(testsupport::source_dir() + "/tests/fixtures/torpedo/");
    (void)registerEvent(kEventReward, "int");
  }
  void SetUp() override {
    SeatingTest::SetUp();
    CEventManager* events = host.get_event_manager();
    // Reads from a rewound copy, so the read position of the event's own buffer does not move for
    // other subscribers. The payload is taken as a run of 4-byte ints, and statistics whose first
    // int is not kStatTorpedo are dropped.
    stat_handle_ = events->subscribe(kEventStatistics, [this](CMemoryBuffer* buffer, CEvent*, void*, void*, void*) {
      CMemoryBuffer copy(*buffer);
      copy.rewind();
      std::vector<int> ints;
      for (int i = 0; i < copy.getSize() / 4; ++i) ints.push_back(copy.readInt());
      if (!ints.empty() && ints[0] == TorpedoSys::kStatTorpedo) stats_.push_back(ints);
    });
    // The third pointer argument is cast without a check, so whoever raises event 25 while a test
    // runs must pass a HitRewardEventData there.
    reward_handle_ = events->subscribe(kEventReward, [this](CMemoryBuffer*, CEvent*, void* a, void*, void* c) {
      const auto* reward = static_cast<const fish_space::HitRewardEventData*>(c);
      rewards_.push_back({reward->gold, reward->refItemId, a == &torpedoes_});
    });
  }
  // Both handlers capture this, so they are removed before the base fixture is torn down and
  // before the members they write to are gone.
  void TearDown() override {
    (void)host.get_event_manager()->unsubscribe(kEventStatistics, stat_handle_);
    (void)host.get_event_manager()->unsubscribe(kEventReward, reward_handle_);
    SeatingTest::TearDown();
  }
  // A player entered with `contribution` and the items held.
  fish_space::logic_player& holder(int64_t id, double contribution, const std::map<int32_t, int32_t>& items) {
    // Order matters: items and contribution are set first, then the recorded changes and the log
    // are wiped, so gold_by() and logged() later see only what the settlement did. Each call also
    // repoints host_player_ to the new player.
    host_player_ = add(id);
    fish_space::logic_player& p = *player(id);
    for (const auto& [item, count] : items) EXPECT_TRUE(p.add_item(item, count, kReasonGift, std::string()));
    p.ContributionValue().set(contribution);
    host_player_->clear_changes();
    world.log().clear();
    return p;
  }
  static int64_t tickets(const fish_space::logic_player& p) {
    return p.get_cache(fish_space::logic_player::e_itd_ticket).get_value();
  }
  // Sums the gold changes recorded for the latest holder() player under one reason. Gold booked
  // under a different reason is left out, so a wrong reason shows up as a wrong sum even when the
  // balance is right.
  int64_t gold_by(int32_t reason) const {
    int64_t paid = 0;
    for (const host::host_change& c : host_player_->changes()) {
      if (c.operation == "change_gold" && c.reason == reason) paid += c.amount;
    }
    return paid;
  }
  bool logged(const std::string& part) const {
    for (const std::string& line : world.log().info_lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  TorpedoSys torpedoes_;
  boost::shared_ptr<host::host_player> host_player_;
  std::vector<std::vector<int>> stats_;
  std::vector<paid_reward> rewards_;

 private:
  int stat_handle_ = 0;
  int reward_handle_ = 0;
};

TEST_F(TorpedoSettlementTest, AStrikeSettlesByContributionBuffAndBonus) {
  struct strike_case {
    const char* name;
    int32_t torpedo;
    double contribution;
    std::map<int32_t, int32_t> held;
    int32_t answer;
    int32_t gold;
    int32_t reason;
    std::map<int32_t, int32_t> left;  // items held afterwards
    const char* error;                 // the refusal's error line
  };
  // The held and left maps show what a strike uses up: with torpedo 24 both pieces of item 163 go
  // (2 to 0) while the 10 of item 209 stay. A zero count is listed on purpose, because only items
  // named in left are checked. An error text is needed exactly where the answer is 0.
  const strike_case cases[] = {
      {"above the threshold with a bonus of 50", 24, 101, {{209, 50}}, 1, 150, 2, {{209, 50}}, nullptr},
      {"at the threshold", 24, 100, {}, 1, 7, 2, {}, nullptr},
      {"the daily buff item", 24, 0, {{163, 2}, {209, 10}}, 1, 3300, 2, {{163, 0}, {209, 10}}, nullptr},
      {"a short buff list keeps the item", 25, 500, {{165, 1}}, 0, 0, 2, {{165, 1}},
       "每日鱼雷BUFF获取错误！ 鱼雷ID:25 data->mEverydayBuff.size()：1"},
      {"a weight of 0 is never drawn", 26, 1, {}, 1, 300, 2, {}, nullptr},
      {"torpedo 1005 pays with reason 110", 1005, 0, {}, 1, 60, 110, {}, nullptr},
      {"torpedo 96", 96, 0, {}, 1, 90, 2, {}, nullptr},
      {"no row", 999, 500, {{163, 1}}, 0, 0, 2, {{163, 1}}, "鱼雷打鱼失败鱼雷数据未找到 鱼雷id: 999"},
  };
  int64_t id = 5000;
  // Each case gets a fresh player, 5001 onwards, so no gold, items or contribution carry over. The
  // vectors are cleared after holder(), which discards anything published while the player was
  // entering.
  for (const strike_case& c : cases) {
    SCOPED_TRACE(c.name);
    fish_space::logic_player& p = holder(++id, c.contribution, c.held);
    stats_.clear();
    rewards_.clear();
    const int64_t gold = p.get_gold();
    TorpedoHitResult result;
    result.warhead_id = c.torpedo;
    result.player = &p;
    EXPECT_EQ(torpedoes_.torpedoHitFish(result), c.answer);
    // The same amount is checked three ways: as reported in the result, as the growth of the
    // balance, and as the change recorded under the expected reason. For a refusal all three must
    // be 0.
    EXPECT_EQ(result.getReward(TorpedoHitResult::kRewardGold), c.gold);
    EXPECT_EQ(p.get_gold() - gold, c.gold);
    EXPECT_EQ(gold_by(c.reason), c.gold);
    for (const auto& [item, count] : c.left) EXPECT_EQ(p.get_item_count(item), count) << item;
    if (c.answer == 1) {
      ASSERT_EQ(rewards_.size(), 1u);
      EXPECT_EQ(rewards_[0].gold, c.gold);
      EXPECT_EQ(rewards_[0].ref_item, 0);
      EXPECT_TRUE(rewards_[0].from_settlement);
      // The first case gives {40, 1, 5001, 24, 150, 0}: kind, sub-kind 1 for a strike, player,
      // torpedo, gold, and a last field that carries the tickets in a bag's report.
      EXPECT_EQ(stats_, (std::vector<std::vector<int>>{{40, 1, static_cast<int>(id), c.torpedo, c.gold, 0}}));
    } else {
      EXPECT_TRUE(rewards_.empty());
      EXPECT_TRUE(stats_.empty());
      EXPECT_TRUE(world.log().has_error(c.error));
    }
  }
}

TEST_F(TorpedoSettlementTest, AStrikesTicketsAreRolledByTheDropAndLeftToTheCaller) {
  struct ticket_case {
    const char* name;
    int32_t torpedo;
    double contribution;  // covers the tickets when at least their number
    int32_t tickets;
    bool rolled;
  };
  // The rolled flag separates a roll that yields nothing from no roll at all. Torpedo 26 gives 6
  // tickets at contribution 100 but 0 at contribution 1, and both count as rolled; torpedo 24 also
  // gives 0, yet writes no roll line.
  const ticket_case cases[] = {
      {"chance 10001 wins", 26, 100, 6, true},
      {"chance 10001 within the ticket-drop limit", 26, 1, 0, true},
      {"chance 0 never wins", 27, 100, 0, true},
      {"a drop of one entry rolls nothing", 24, 0, 0, false},
  };
  int64_t id = 5100;
  for (const ticket_case& c : cases) {
    SCOPED_TRACE(c.name);
    fish_space::logic_player& p = holder(++id, c.contribution, {});
    const int64_t held_tickets = tickets(p);
    TorpedoHitResult result;
    result.warhead_id = c.torpedo;
    result.player = &p;
    ASSERT_EQ(torpedoes_.torpedoHitFish(result), 1);
    EXPECT_EQ(result.getReward(TorpedoHitResult::kRewardTicket), c.tickets);
    EXPECT_EQ(tickets(p), held_tickets) << "the caller pays the tickets";
    // The log line stands as proof of the roll. It cannot be left from an earlier case, because
    // holder() empties the log.
    EXPECT_EQ(logged("鱼雷掉落话费概率:"), c.rolled);
  }
}

TEST_F(TorpedoSettlementTest, ABagPaysGoldAndTicketsAsItemsAndReportsSubKindTwo) {
  fish_space::logic_player& p = holder(5201, 100, {});
  const int64_t gold = p.get_gold();
  const int64_t held_tickets = tickets(p);
  TorpedoHitResult result;
  result.warhead_id = 700;
  result.player = &p;
  ASSERT_EQ(torpedoes_.calRandGoldInBag(result), 1);
  EXPECT_EQ(result.getReward(TorpedoHitResult::kRewardGold), 500);
  EXPECT_EQ(result.getReward(TorpedoHitResult::kRewardTicket), 5);
  EXPECT_EQ(p.get_gold() - gold, 500);
  // Unlike a strike, which only reports its tickets, a bag adds them to the player's balance
  // itself.
  EXPECT_EQ(tickets(p) - held_tickets, 5);
  ASSERT_EQ(rewards_.size(), 1u);
  EXPECT_EQ(rewards_[0].gold, 500);
  EXPECT_EQ(rewards_[0].ref_item, 0);
  EXPECT_EQ(stats_, (std::vector<std::vector<int>>{{40, 2, 5201, 700, 500, 5}}));

  // Only the statistics are cleared, so the check below concerns the second bag alone. An empty
  // bag still answers 1; the answer 0 is kept for an id that has no row.
  stats_.clear();
  TorpedoHitResult empty;
  empty.warhead_id = 701;
  empty.player = &p;
  ASSERT_EQ(torpedoes_.calRandGoldInBag(empty), 1);
  EXPECT_TRUE(stats_.empty()) << "nothing is reported when gold and tickets are 0";

  TorpedoHitResult unknown;
  unknown.warhead_id = 999;
  unknown.player = &p;
  EXPECT_EQ(torpedoes_.calRandGoldInBag(unknown), 0);
  EXPECT_TRUE(world.log().has_error("TorpedoSys::calRandGoldInBag, not find bullethead 999"));
}

TEST_F(TorpedoSettlementTest, TheStoredGoldRangesAreReadThroughTheWorkerAtLoadAndEveryNinetySeconds) {
  world.clear_game(tbl_brinemorBulletHead);
  world.put_game_doc(tbl_brinemorBulletHead, bson_doc()
                                                 .add("torpedoId", 24)
                                                 .add("goldKillMin", 10)
                                                 .add("goldKillMax", 20)
                                                 .add("goldUseMin", 30)
                                                 .add("goldUseMax", 40)
                                                 .add("other", 1));
  // Torpedo 25 has no goldKillMax, so its kill range must stay unset while the complete use pair,
  // 6 to 7, is still taken.
  world.put_game_doc(tbl_brinemorBulletHead, bson_doc().add("torpedoId", 25).add("goldKillMin", 5).add("goldUseMin", 6).add("goldUseMax", 7));
  world.put_game_doc(tbl_brinemorBulletHead, bson_doc().add("goldKillMin", 1).add("goldKillMax", 2));
  db_game* db = db_game::get_instance();
  auto worker = std::make_unique<db_worker>(*db);
  worker->start();
  // The database gets a raw pointer while the test keeps ownership, so the worker has to outlive
  // its use there.
  db->set_worker(worker.get());
  // Waits up to 400 times 5 ms, about 2 s, for the worker's queue to empty, then pumps on the
  // test's own thread, which is where the answers reach the cache.
  auto pump = [&] {
    for (int i = 0; i < 400 && worker->waiting() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker->pump();
  };
  TorpedoSys torpedoes;
  torpedoes.init();
  EXPECT_TRUE(torpedoes.load());
  EXPECT_FALSE(torpedoes.goldRanges(24)) << "answered at a later pump";
  pump();
  const auto copper = torpedoes.goldRanges(24);
  ASSERT_TRUE(copper);
  EXPECT_EQ(copper->kill, std::make_optional(std::make_pair(10, 20)));
  EXPECT_EQ(copper->use, std::make_optional(std::make_pair(30, 40)));
  const auto silver = torpedoes.goldRanges(25);
  ASSERT_TRUE(silver);
  EXPECT_FALSE(silver->kill) << "a range needs both of its fields";
  EXPECT_EQ(silver->use, std::make_optional(std::make_pair(6, 7)));
  EXPECT_FALSE(torpedoes.goldRanges(26));

  // The stored rows are swapped for a single one of torpedo 26, so a new read can be recognised by
  // 24 disappearing and 26 appearing.
  world.clear_game(tbl_brinemorBulletHead);
  world.put_game_doc(tbl_brinemorBulletHead, bson_doc().add("torpedoId", 26).add("goldUseMin", 1).add("goldUseMax", 2));
  // Neither step reaches 90 s alone; 89.0 plus 1.5 makes 90.5, so the elapsed time has to add up
  // across heartbeats. Pumping after the first step would deliver a read that was started too
  // early, and 24 would already be gone.
  torpedoes.heartbeat(89.0);
  pump();
  EXPECT_TRUE(torpedoes.goldRanges(24)) << "not yet 90 s";
  torpedoes.heartbeat(1.5);
  pump();
  EXPECT_FALSE(torpedoes.goldRanges(24)) << "the cache holds what is stored now";
  ASSERT_TRUE(torpedoes.goldRanges(26));
  EXPECT_EQ(torpedoes.goldRanges(26)->use, std::make_optional(std::make_pair(1, 2)));
  // The database lets go of the pointer before the worker is stopped and then destroyed at the end
  // of the scope.
  db->set_worker(nullptr);
  worker->stop();
}

}  // namespace
}  // namespace torpedo_settlement_test
