// A seeded random-mutation run over the purchase, item-use, turret level-up and torpedo
// trade requests (10105, 10106, 10111, 10127, 10163) of a seated player who holds what they
// trade. Each round sets fields of one valid request to edge values or to ids the world
// knows (or flips, inserts or cuts a byte before the parse), dispatches it through the
// registry as the host does and flushes the table. After every request no balance, bag
// count or level is below 0, and a request answered with anything but 1 (no answer and
// no result count as refusals) left the player's holdings as they were; only a level-up's
// failed roll (85) keeps what it cost. The sanitizer build reports any fault.
// BRINE_SHOP_FUZZ_SEED and BRINE_SHOP_FUZZ_ROUNDS override the short default run.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fish_protocol.pb.h"
#include "request_mutator.h"
#include "shop_fixture.h"
#include "sshare/module/packet_manager.h"
#include "host/host_records.h"

namespace shop_test {
namespace shop_trades_fuzz_test {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

constexpr int64_t kBuyer = 8500;
constexpr int kRefillEvery = 100;
constexpr int kTickEvery = 50;
constexpr int kFailedRoll = 85;  // a level-up by chance that lost its roll

// One request of the run: a valid form, the reply it is answered with, and the one code
// (0: none) that may keep what the request cost.
struct fuzzed_request {
  boost::shared_ptr<Message> seed;
  const Message* reply;
  int keeps_costs = 0;
};

std::vector<fuzzed_request> seed_requests() {
  std::vector<fuzzed_request> out;
  const Message* bought = &fish_protocols::packetl2c_buy_item_result::default_instance();
  auto shop = boost::make_shared<fish_protocols::packetc2l_buy_item>();
  shop->set_isshop(true);
  shop->set_shop_id(kDiscountEntry);
  out.push_back({shop, bought});
  auto by_id = boost::make_shared<fish_protocols::packetc2l_buy_item>();
  by_id->set_isshop(false);
  by_id->set_shop_id(kShopItem);
  by_id->set_shop_count(2);
  out.push_back({by_id, bought});
  for (int32_t item : {kLockCard, kFreezeCard, kTorpedo, kUseItem}) {
    auto use = boost::make_shared<fish_protocols::packetc2l_use_item>();
    use->set_item_id(item);
    use->set_whereuse(1);
    out.push_back({use, &fish_protocols::packetl2c_use_item_result::default_instance()});
  }
  out.push_back({boost::make_shared<fish_protocols::packetc2l_turret_levelup>(),
                 &fish_protocols::packetl2c_turret_levelup_result::default_instance(), kFailedRoll});
  for (int32_t type : {1, 0}) {
    auto exchange = boost::make_shared<fish_protocols::packetc2l_torpedo_exchange>();
    exchange->set_type(type);
    exchange->set_torpedo_id(kTorpedo);
    exchange->set_torpedo_count(1);
    out.push_back({exchange, &fish_protocols::packetl2c_torpedo_exchange_result::default_instance()});
  }
  auto compose = boost::make_shared<fish_protocols::packetc2l_torpedo_compose>();
  compose->set_type(1);
  compose->set_compose_id(kComposeRecipe);
  compose->set_compose_count(1);
  out.push_back({compose, &fish_protocols::packetl2c_torpedo_compose_result::default_instance()});
  return out;
}


// The result of the last reply of `reply`'s kind the player got from `from` on; empty when
// none came or it carries no result.
std::optional<int> answered(const host::host_player& p, std::size_t from, const Message& reply) {
  std::optional<int> code;
  const int32_t id = proc_test::packet_id_of(reply);
  for (std::size_t i = from; i < p.sent().size(); ++i) {
    if (p.sent()[i].packet_id != id) continue;
    std::unique_ptr<Message> got(reply.New());
    if (!got->ParseFromString(p.sent()[i].body)) {
      ADD_FAILURE() << "reply " << id << " does not parse";
      continue;
    }
    const FieldDescriptor* result = got->GetDescriptor()->FindFieldByName("result");
    code.reset();
    if (result && got->GetReflection()->HasField(*got, result)) code = got->GetReflection()->GetEnumValue(*got, result);
  }
  return code;
}

class ShopTradesFuzz : public ShopTest {
 protected:
  // Tops the buyer up to what the requests trade, and back to turret level 4.
  void refill(host::host_player& host_player) {
    host_player.set_attribute(host::attr_turret_level, 4);
    for (const auto& [item, count] : {std::pair{kTorpedo, 5}, std::pair{kTorpedoPart, 8}, std::pair{kLevelItem, 4},
                                      std::pair{kLuckItem, 20}, std::pair{kUseItem, 2}}) {
      const int32_t short_by = count - held(kBuyer, item);
      if (short_by > 0) give(kBuyer, item, short_by);
    }
    fish_space::logic_player& buyer = *player(kBuyer);
    if (buyer.get_chip() < 200) {
      ASSERT_TRUE(buyer.add_item(kChipItem, 200, 0, "test"));
    }
    if (buyer.get_diamond() < 10000) {
      ASSERT_TRUE(buyer.add_item(2, 10000, 0, "test"));
    }
  }

  static void expect_nothing_below_zero(const holdings& h, const std::string& where) {
    EXPECT_GE(h.gold, 0) << where;
    EXPECT_GE(h.diamonds, 0) << where;
    EXPECT_GE(h.chips, 0) << where;
    EXPECT_GE(h.tickets, 0) << where;
    EXPECT_GE(h.turret_level, 0) << where;
    for (const auto& [id, count] : h.bag) EXPECT_GE(count, 0) << where << ": item " << id;
  }
};

TEST_F(ShopTradesFuzz, RandomTradesNeverGoBelowZeroAndRefusalsChangeNothing) {
  const uint64_t seed = proc_test::env_or("BRINE_SHOP_FUZZ_SEED", 20261216);
  const uint64_t rounds = proc_test::env_or("BRINE_SHOP_FUZZ_ROUNDS", 3000);
  SCOPED_TRACE("seed " + std::to_string(seed));
  auto buyer_host = enter(kBuyer, {1000000, 10000, 5}, play_test::kPlayRoom);
  enter(kBuyer + 1, {1000000, 0, 0}, play_test::kPlayRoom);
  refill(*buyer_host);

  const std::vector<fuzzed_request> requests = seed_requests();
  // Edge values and the ids of the world's entries, items and recipes.
  proc_test::request_mutator m(
      seed,
      {0, 1, 2, 3, 5, 10, 100, -1, -5, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(),
       1 << 30, kDiscountEntry, kCheapEntry, kPlainEntry, kGoldEntry, kRowlessEntry, kPackEntry, kShopItem,
       kValuelessItem, kUseItem, kRowlessItem, kLuckItem, kChipItem, kLevelItem, kTorpedo, kTorpedoPart,
       kComposeRecipe, kLockCard, kFreezeCard, kViolentCard},
      100000, 5);
  packet_manager* registry = packet_manager::get_instance();
  uint64_t parsed = 0, accepted = 0, refused = 0;
  for (uint64_t round = 0; round < rounds && !HasFailure(); ++round) {
    if (round % kRefillEvery == 0) refill(*buyer_host);
    if (round % kTickEvery == kTickEvery - 1) tick(0.1);
    const fuzzed_request& chosen = requests[static_cast<std::size_t>(m.pick(static_cast<int>(requests.size())))];
    const int32_t packet_id = proc_test::packet_id_of(*chosen.seed);
    // A quarter of the rounds send the valid form, so that the trades also succeed.
    const std::string bytes = m.pick(4) == 0 ? chosen.seed->SerializeAsString() : m.mutate(*chosen.seed);
    boost::shared_ptr<factory_base> factory = registry->find_factory(packet_id);
    ASSERT_TRUE(factory) << packet_id;
    auto msg = boost::static_pointer_cast<Message>(factory->create());
    // The host drops a frame whose body does not parse.
    if (!msg->ParseFromString(bytes)) continue;
    ++parsed;
    const std::string where = "round " + std::to_string(round) + " packet " + std::to_string(packet_id) + " {" +
                              msg->ShortDebugString() + "}";

    const holdings before = holdings_of(*player(kBuyer));
    const std::size_t sent_before = buyer_host->sent().size();
    const bool handled = factory->dispatch(boost::shared_ptr<void>(), buyer_host, msg);
    table(play_test::kPlayRoom, 1).flush_msgs();
    const holdings after = holdings_of(*player(kBuyer));

    // Only a purchase without isshop answers false.
    const auto* purchase = dynamic_cast<const fish_protocols::packetc2l_buy_item*>(msg.get());
    EXPECT_EQ(handled, !(purchase && !purchase->has_isshop())) << where;
    expect_nothing_below_zero(after, where);
    const std::optional<int> code = answered(*buyer_host, sent_before, *chosen.reply);
    if (code == 1) {
      ++accepted;
      continue;
    }
    ++refused;
    if (chosen.keeps_costs != 0 && code == chosen.keeps_costs) continue;
    EXPECT_EQ(after, before) << where << " answered " << (code ? std::to_string(*code) : "without a result");
  }
  EXPECT_GT(parsed, rounds / 2);
  EXPECT_GT(refused, 0u);
  RecordProperty("accepted", static_cast<int>(accepted));
  RecordProperty("refused", static_cast<int>(refused));
}

}  // namespace shop_trades_fuzz_test
}  // namespace shop_test
