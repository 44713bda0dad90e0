#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "grades_fixture.h"
#include "host/host_records.h"

namespace grades_test {
namespace {

using fish_medium_grade::MediumExchangeRow;
using items = std::map<int32_t, int64_t>;

constexpr int32_t kTaskExchange = 14;

// Row 1: one kCostA for one kRewardA; row 2: 100 kCostA for one kRewardA; row 3: two
// kCostB for one kRewardA and one kRewardB; row 4: one kCostA for one kRewardA and an
// item without M_ItemCFG row; row 7: five kCostA for one kRewardA.
void seed_rows(fish_medium_grade::MediumGradeSys& sys) {
  sys.set_exchange_row({1, {{kCostA, 1}}, {{kRewardA, 1}}});
  sys.set_exchange_row({2, {{kCostA, 100}}, {{kRewardA, 1}}});
  sys.set_exchange_row({3, {{kCostB, 2}}, {{kRewardA, 1}, {kRewardB, 1}}});
  sys.set_exchange_row({4, {{kCostA, 1}}, {{kRewardA, 1}, {kNoItemRow, 1}}});
  sys.set_exchange_row({7, {{kCostA, 5}}, {{kRewardA, 1}}});
}

boost::shared_ptr<fish_protocols::packetc2l_medium_grade_exchange> exchange_request(int32_t id, int32_t reward_id = 0) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_medium_grade_exchange>();
  msg->set_exchange_id(id);
  msg->set_ex_reward_id(reward_id);
  return msg;
}

std::vector<int32_t> ids_of(const fish_protocols::packetl2c_medium_grade_exchange_result& reply) {
  return {reply.exchange_id().begin(), reply.exchange_id().end()};
}

class MediumExchangeTest : public GradesTest {
 protected:
  items bag(int64_t id) const {
    items out;
    for (int32_t item : {kCostA, kCostB, kRewardA, kRewardB}) out[item] = held(id, item);
    return out;
  }
  void fill(int64_t id, const items& start) {
    for (const auto& [item, count] : start)
      if (count > 0) give(id, item, count);
  }
};

TEST_F(MediumExchangeTest, OneExchangeOrAllTheRowsThePlayerCanPay) {
  struct exchange_case {
    const char* name;
    int room;  // 0: not seated
    items start;
    int32_t exchange_id;
    int32_t reward_id;
    int result;
    std::vector<int32_t> made;
    items after;
  };
  const exchange_case cases[] = {
      {"row 7, too few cost items", kMediumRoom, {{kCostA, 4}}, 7, 0, 86, {}, {{kCostA, 4}}},
      {"row 7 paid", kMediumRoom, {{kCostA, 6}}, 7, 0, 1, {7}, {{kCostA, 1}, {kRewardA, 1}}},
      {"the reward id is not read", kMediumRoom, {{kCostA, 6}}, 7, 3, 1, {7}, {{kCostA, 1}, {kRewardA, 1}}},
      {"one exchange in another room", kOtherRoom, {{kCostA, 1}}, 1, 0, 1, {1}, {{kRewardA, 1}}},
      {"no row", kMediumRoom, {{kCostA, 1}}, 9, 0, 0, {}, {{kCostA, 1}}},
      {"not seated", 0, {{kCostA, 1}}, 1, 0, 0, {}, {{kCostA, 1}}},
      {"a reward without an item row", kMediumRoom, {{kCostA, 3}}, 4, 0, 2, {}, {{kCostA, 3}}},
      {"exchange all outside the medium-grade room", kOtherRoom, {{kCostA, 6}}, 0, 0, 0, {}, {{kCostA, 6}}},
      {"exchange all, not seated", 0, {{kCostA, 6}}, 0, 0, 0, {}, {{kCostA, 6}}},
      // Row 4 refuses with 2 between them: its cost stays with the player for row 1.
      {"exchange all over a refusing row", kMediumRoom, {{kCostA, 7}}, -1, 0, 1, {7, 1, 1},
       {{kRewardA, 3}}},
      {"exchange all with nothing to pay", kMediumRoom, {}, 0, 0, 1, {}, {}},
  };
  int64_t id = 3000;
  for (const exchange_case& c : cases) {
    SCOPED_TRACE(c.name);
    seed_rows(medium());
    const auto p = enter(++id, c.room);
    fill(id, c.start);
    items expected = bag(id);
    for (auto& [item, count] : expected) count = c.after.count(item) ? c.after.at(item) : 0;

    const auto reply =
        answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(c.exchange_id, c.reward_id));
    EXPECT_EQ(reply.result(), c.result);
    EXPECT_EQ(ids_of(reply), c.made);
    EXPECT_EQ(reply.points_size(), static_cast<int>(c.made.size()));
    EXPECT_EQ(reply.ex_item_size(), 0);
    EXPECT_EQ(bag(id), expected);
    const module_test::task_map counters = tasks().counters(static_cast<uint32_t>(id));
    const auto task = counters.find({kTaskExchange, 0, 0});
    EXPECT_EQ(task == counters.end() ? 0 : task->second, static_cast<int64_t>(c.made.size()));
    lobby->player_leave(id);  // frees the seat for the next case
  }
}

TEST_F(MediumExchangeTest, ExchangeAllBooksEveryRowThenAppliesAndRecordsThemOnce) {
  seed_rows(medium());
  constexpr int64_t kId = 3100;
  const auto p = enter(kId, kMediumRoom);
  fill(kId, {{kCostA, 1}, {kCostB, 5}});
  p->clear_changes();

  const auto reply = answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(0));
  EXPECT_EQ(reply.result(), 1);
  EXPECT_EQ(ids_of(reply), (std::vector<int32_t>{3, 3, 1}));
  ASSERT_EQ(reply.points_size(), 3);
  for (const fish_protocols::pointsInfo& pair : reply.points()) EXPECT_EQ(pair.points() + pair.pointsex(), 0);
  EXPECT_EQ(bag(kId), (items{{kCostA, 0}, {kCostB, 1}, {kRewardA, 3}, {kRewardB, 2}}));
  EXPECT_EQ(medium().exchange_count(static_cast<int32_t>(kId), 3), 2);
  EXPECT_EQ(medium().exchange_count(static_cast<int32_t>(kId), 1), 1);

  const module_test::task_map counters = tasks().counters(static_cast<uint32_t>(kId));
  ASSERT_TRUE(counters.count({kTaskExchange, 0, 0}));
  EXPECT_EQ(counters.at({kTaskExchange, 0, 0}), 3);

  const auto daily = world.log_docs("pumpMiddleRoomExchange");
  ASSERT_EQ(daily.size(), 1u);
  EXPECT_EQ(module_test::number_of(daily[0], "exchange_3"), 2);
  EXPECT_EQ(module_test::number_of(daily[0], "exchange_1"), 1);
  // GoldValue × count of the rewards: two of row 3 (10 + 20) and one of row 1 (10).
  EXPECT_EQ(module_test::number_of(daily[0], "goldOutlay"), 70);
  for (const char* zero : {"giftgoldlv1_3", "giftgoldlv1_1", "exgoldvalue_3", "exgoldvalue_1", "exchange_7"})
    EXPECT_TRUE(std::isnan(module_test::number_of(daily[0], zero))) << zero;

  const auto detail = world.log_docs("pumpMiddleRoomExchangeDetail",
                                     bson_doc().add("playerId", static_cast<int>(kId)).add("channel", "000042"));
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(module_test::number_of(detail[0], "exchange_3"), 2);
  EXPECT_EQ(module_test::number_of(detail[0], "exchange_1"), 1);
  EXPECT_TRUE(std::isnan(module_test::number_of(detail[0], "exCount_3")));
}

TEST_F(MediumExchangeTest, ARefusedExchangeRecordsNoExchangeAndNoOutlay) {
  seed_rows(medium());
  const auto p = enter(3200, kMediumRoom);
  fill(3200, {{kCostA, 3}});
  for (int32_t refused : {7, 4, 9}) {
    SCOPED_TRACE(refused);
    const auto reply = answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(refused));
    EXPECT_NE(reply.result(), 1);
  }
  EXPECT_TRUE(world.log_docs("pumpMiddleRoomExchangeDetail").empty());
  for (const bson_doc& doc : world.log_docs("pumpMiddleRoomExchange")) {
    EXPECT_TRUE(std::isnan(module_test::number_of(doc, "exchange_4")));
    const double outlay = module_test::number_of(doc, "goldOutlay");
    EXPECT_TRUE(std::isnan(outlay) || outlay == 0) << outlay;
  }
}

TEST_F(MediumExchangeTest, ExchangeAllEndsOnARowWithoutCostAndAtTheRequestsLimit) {
  struct limit_case {
    const char* name;
    MediumExchangeRow row;
    int64_t cost_items;
    std::size_t made;
    bool error_line;
  };
  const limit_case cases[] = {
      {"a row without cost", {1, {}, {{kRewardA, 1}}}, 0, 1, false},
      {"a row of cost 0", {1, {{kCostA, 0}}, {{kRewardA, 1}}}, 5, 1, false},
      {"more cost items than the limit", {1, {{kCostA, 1}}, {{kRewardA, 1}}}, 1500, 1000, true},
  };
  int64_t id = 3300;
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    medium().clear_exchange_rows();
    medium().set_exchange_row(c.row);
    const auto p = enter(++id, kMediumRoom);
    fill(id, {{kCostA, c.cost_items}});
    world.log().clear();

    const auto reply = answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(0));
    EXPECT_EQ(reply.result(), 1);
    EXPECT_EQ(static_cast<std::size_t>(reply.exchange_id_size()), c.made);
    EXPECT_EQ(held(id, kRewardA), static_cast<int64_t>(c.made));
    const int64_t paid = c.row.costs.empty() ? 0 : c.row.costs[0].count * static_cast<int64_t>(c.made);
    EXPECT_EQ(held(id, kCostA), c.cost_items - paid);
    EXPECT_EQ(world.log().has_error("stopped after 1000 exchanges"), c.error_line);
    lobby->player_leave(id);
  }
}

// Special rewards and points as an exchange would add them, for the reply's lists and
// the records' keys.
class scripted_medium final : public fish_medium_grade::MediumGradeSys {
 public:
  int exchange(fish_space::logic_player* player, int32_t exchange_id, int32_t reward_id,
               fish_medium_grade::MediumExchangeRecords& records) override {
    const int code = MediumGradeSys::exchange(player, exchange_id, reward_id, records);
    if (code != fish_medium_grade::kExchangeDone) return code;
    records.special_rewards[kRewardB] += 2;
    records.special_flags.back() = 1;
    records.extra_counts.back() = 5;
    records.points.back() = {40 + exchange_id, 7};
    return code;
  }
};

TEST_F(MediumExchangeTest, SpecialRewardsPointsAndExtraGiftsReachTheReplyAndTheRecords) {
  GlobalSysMgr& systems = *GlobalSysMgr::get_instance();
  systems.remove_sys(systems.find_sys(fish_medium_grade::MediumGradeSys::sys_type()));
  auto scripted = boost::make_shared<scripted_medium>();
  systems.regedit_sys(scripted);
  seed_rows(*scripted);
  const auto p = enter(3400, kMediumRoom);
  fill(3400, {{kCostB, 4}, {kCostA, 1}});

  const auto reply = answer<fish_protocols::packetl2c_medium_grade_exchange_result>(p, exchange_request(0));
  EXPECT_EQ(ids_of(reply), (std::vector<int32_t>{3, 3, 1}));
  ASSERT_EQ(reply.ex_item_size(), 1);
  EXPECT_EQ(reply.ex_item(0).ex_item_id(), kRewardB);
  EXPECT_EQ(reply.ex_item(0).ex_item_count(), 6);
  ASSERT_EQ(reply.points_size(), 3);
  EXPECT_EQ(reply.points(0).points(), 43);
  EXPECT_EQ(reply.points(2).points(), 41);
  EXPECT_EQ(reply.points(2).pointsex(), 7);

  const auto daily = world.log_docs("pumpMiddleRoomExchange");
  ASSERT_EQ(daily.size(), 1u);
  EXPECT_EQ(module_test::number_of(daily[0], "giftgoldlv1_3"), 10);
  EXPECT_EQ(module_test::number_of(daily[0], "exgoldvalue_3"), 2);
  EXPECT_EQ(module_test::number_of(daily[0], "giftgoldlv1_1"), 5);
  const auto detail = world.log_docs("pumpMiddleRoomExchangeDetail");
  ASSERT_EQ(detail.size(), 1u);
  EXPECT_EQ(module_test::number_of(detail[0], "exCount_3"), 2);
  EXPECT_EQ(module_test::number_of(detail[0], "exCount_1"), 1);
}

}  // namespace
}  // namespace grades_test
