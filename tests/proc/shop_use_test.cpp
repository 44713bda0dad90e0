// Item use through the registry (10106): the reply carries the player's use (its count,
// code, score and granted items by ascending id) and the request's whereUse; seated it
// reaches the whole table at the flush, elsewhere the user alone. The shop list and the
// function-item requests (10107, 10124) answer nothing.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/items/item_bag.h"
#include "shop_fixture.h"
#include "host/host_records.h"

namespace shop_test {
namespace {

using proc_test::replies;
using proc_test::request;

constexpr int32_t kScore = 77;
constexpr int32_t kWhereUse = 4;
constexpr int32_t kUseReply = fish_protocols::e_mst_l2c_use_item_result;

// A bag item whose use reports a score and grants the items it was made with.
class granting_item final : public fish_space::logic_item {
 public:
  explicit granting_item(std::map<int32_t, int32_t> grants) : grants_(std::move(grants)) {}
  int on_used() override {
    if (!use_context_) return 2;
    use_context_->score = kScore;
    for (const auto& [id, count] : grants_) use_context_->rewards[id] = count;
    return 1;
  }

 private:
  std::map<int32_t, int32_t> grants_;
};

class ItemUseTest : public ShopTest {
 protected:
  void hold_granting_item(int64_t id, std::map<int32_t, int32_t> grants) {
    fish_space::logic_player& p = *player(id);
    auto item = boost::make_shared<granting_item>(std::move(grants));
    ASSERT_TRUE(item->init(&p, kUseItem, p.get_item_bag(), 2));
    ASSERT_TRUE(p.get_item_bag()->add_obj(item));
  }
  static boost::shared_ptr<fish_protocols::packetc2l_use_item> use(int32_t item_id) {
    auto msg = boost::make_shared<fish_protocols::packetc2l_use_item>();
    msg->set_item_id(item_id);
    msg->set_whereuse(kWhereUse);
    return msg;
  }
  static void expect_granted_use(const fish_protocols::packetl2c_use_item_result& reply, int32_t pid,
                                 const std::vector<std::pair<int32_t, int32_t>>& items) {
    EXPECT_EQ(reply.pid(), pid);
    EXPECT_EQ(reply.item_id(), kUseItem);
    EXPECT_EQ(reply.result(), 1);
    EXPECT_EQ(reply.item_count(), 1);
    EXPECT_EQ(reply.whereuse(), kWhereUse);
    EXPECT_EQ(reply.score(), kScore);
    std::vector<std::pair<int32_t, int32_t>> shown;
    for (const fish_protocols::ItemInfo& item : reply.items()) shown.emplace_back(item.itemid(), item.count());
    EXPECT_EQ(shown, items);
  }
};

TEST_F(ItemUseTest, ASeatedUseReachesTheWholeTableAtTheFlush) {
  auto user = enter(8400, {1000, 0, 0}, play_test::kPlayRoom);
  auto neighbour = enter(8401, {1000, 0, 0}, play_test::kPlayRoom);
  hold_granting_item(8400, {{5, 2}, {3, 1}});
  mark_sent(*user);
  EXPECT_TRUE(request(user, use(kUseItem)));

  EXPECT_EQ(sent_since_seat(*user), std::vector<int32_t>{}) << "nothing before the flush";
  const auto queued_replies = queued<fish_protocols::packetl2c_use_item_result>(play_test::kPlayRoom);
  ASSERT_EQ(queued_replies.size(), 1u);
  expect_granted_use(queued_replies[0], 8400, {{3, 1}, {5, 2}});

  table(play_test::kPlayRoom, 1).flush_msgs();
  for (const auto& seated : {user, neighbour}) {
    SCOPED_TRACE(seated->get_player_id());
    const auto got = replies<fish_protocols::packetl2c_use_item_result>(*seated);
    ASSERT_EQ(got.size(), 1u);
    expect_granted_use(got[0], 8400, {{3, 1}, {5, 2}});
  }
}

TEST_F(ItemUseTest, AUseAtNoTableAnswersTheUserAtOnce) {
  auto user = enter(8410, {1000, 0, 0});
  auto other = enter(8411, {1000, 0, 0});
  hold_granting_item(8410, {});
  EXPECT_TRUE(request(user, use(kUseItem)));
  EXPECT_EQ(sent_since_seat(*user), std::vector<int32_t>{kUseReply});
  EXPECT_TRUE(sent_since_seat(*other).empty());
  const auto got = replies<fish_protocols::packetl2c_use_item_result>(*user);
  ASSERT_EQ(got.size(), 1u);
  expect_granted_use(got[0], 8410, {});
}

TEST_F(ItemUseTest, ARefusedUseIsAnsweredWithItsCodeAndChangesNothing) {
  auto user = enter(8420, {1000, 50, 0});
  const holdings before = holdings_of(*player(8420));
  EXPECT_TRUE(request(user, use(kShopItem)));
  const auto got = replies<fish_protocols::packetl2c_use_item_result>(*user);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].result(), 86) << "not held";
  EXPECT_EQ(got[0].item_id(), kShopItem);
  EXPECT_EQ(got[0].whereuse(), kWhereUse);
  EXPECT_EQ(got[0].items_size(), 0);
  EXPECT_EQ(holdings_of(*player(8420)), before);
}

TEST_F(ItemUseTest, ACardBoughtForAUseIsPaidOnlyWhenTheUseIsTaken) {
  world.clear_log("pumpFishConsume");
  auto user = enter(8440, {1000, 50, 0}, play_test::kPlayRoom);
  fish_space::logic_player& p = *player(8440);

  // The table has no spawner that allows a freeze: the card bought for it goes back.
  const holdings before = holdings_of(p);
  EXPECT_TRUE(request(user, use(kFreezeCard)));
  const auto refused = queued<fish_protocols::packetl2c_use_item_result>(play_test::kPlayRoom);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_NE(refused[0].result(), 1);
  EXPECT_EQ(holdings_of(p), before);
  p.flush_currency_to_host();
  EXPECT_TRUE(user->changes().empty());
  EXPECT_TRUE(consumed().empty());
  table(play_test::kPlayRoom, 1).flush_msgs();

  EXPECT_TRUE(request(user, use(kLockCard)));
  const auto taken = queued<fish_protocols::packetl2c_use_item_result>(play_test::kPlayRoom);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].result(), 1);
  EXPECT_EQ(p.get_diamond(), 50 - kCardPrice);
  EXPECT_EQ(held(8440, kLockCard), 0) << "used up";
  const std::vector<bson_doc> records = consumed();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(module_test::number_of(records[0], "consumeType"), 7);
  EXPECT_EQ(module_test::number_of(records[0], "value"), kCardPrice);
}

TEST_F(ItemUseTest, ACardUsedAtATableIsCountedInItsRoomsTally) {
  struct tally_case {
    const char* name;
    int64_t id;
    int32_t item;
    int room;
    int want_uses;  // in the play room's tally
  };
  const tally_case cases[] = {
      {"a lock card at a table", 8450, kLockCard, play_test::kPlayRoom, 1},
      {"a freeze card refused by the table", 8451, kFreezeCard, play_test::kPlayRoom, 0},
      {"an item outside the tallied cards", 8452, kUseItem, play_test::kPlayRoom, 0},
      {"a lock card at no table", 8453, kLockCard, 0, 0},
  };
  const auto& tally = lobby->find_room(play_test::kPlayRoom)->stats().item_uses();
  for (const tally_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto user = enter(c.id, {1000, 50, 0}, c.room);
    if (c.item == kUseItem) {
      hold_granting_item(c.id, {});
    } else {
      give(c.id, c.item, 1);
    }
    EXPECT_TRUE(request(user, use(c.item)));
    const auto player_uses = tally.find(static_cast<int>(c.id));
    const int uses = player_uses == tally.end() || !player_uses->second.count(c.item) ? 0 : player_uses->second.at(c.item);
    EXPECT_EQ(uses, c.want_uses);
  }
}

TEST_F(ItemUseTest, TheShopListAndFunctionItemRequestsAnswerNothing) {
  auto seated = enter(8430, {1000, 50, 0}, play_test::kPlayRoom);
  auto away = enter(8431, {1000, 50, 0});
  for (const auto& p : {seated, away}) {
    SCOPED_TRACE(p->get_player_id());
    const holdings before = holdings_of(*player(p->get_player_id()));
    EXPECT_TRUE(request(p, boost::make_shared<fish_protocols::packetc2l_get_shoplist>()));
    EXPECT_TRUE(request(p, boost::make_shared<fish_protocols::packetc2l_buy_func_item>()));
    EXPECT_TRUE(sent_since_seat(*p).empty());
    EXPECT_EQ(holdings_of(*player(p->get_player_id())), before);
  }
  EXPECT_TRUE(table(play_test::kPlayRoom, 1).queued().empty());
}

}  // namespace
}  // namespace shop_test
