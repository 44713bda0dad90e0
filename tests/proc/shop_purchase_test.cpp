// Purchases through the registry (10105): shop entries paid in diamonds with the VIP
// discount, gold entries that are never sold, items bought by id with the proxy's gold,
// and every refusal leaving the player, the host and the consumption records as they
// were. The discount's arithmetic and its missing rows on their own instances.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/proc/proc_fish_shop.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "shop_fixture.h"
#include "host/host_records.h"

namespace shop_test {
namespace {

using proc_test::replies;
using proc_test::request;

constexpr int32_t kGold = 1;
constexpr int32_t kDiamond = 2;
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

// How the request names what it buys.
enum class by { shop, item_id, unsaid };

struct purchase_case {
  const char* name;
  host_money money;
  by kind;
  int32_t shop_id;
  std::optional<int32_t> count;  // shop_count, absent when empty
  std::optional<int> result;     // the reply's result, absent when empty
  // On a sale: the currency paid and the price, the items gained.
  int32_t paid_in = 0;
  int64_t price = 0;
  int32_t items = 0;
  bool without_proxy = false;
};

boost::shared_ptr<fish_protocols::packetc2l_buy_item> buy(by kind, int32_t shop_id, std::optional<int32_t> count) {
  auto msg = boost::make_shared<fish_protocols::packetc2l_buy_item>();
  if (kind != by::unsaid) msg->set_isshop(kind == by::shop);
  msg->set_shop_id(shop_id);
  if (count) msg->set_shop_count(*count);
  return msg;
}

class PurchaseTest : public ShopTest {};

TEST_F(PurchaseTest, SalesTakeTheirPriceOnceAndRefusalsChangeNothing) {
  module_test::ScopedClock clock(module_test::local_time(2026, 12, 16, 10, 30));
  const double midnight_ms = static_cast<double>(module_test::local_time(2026, 12, 16)) * 1000.0;
  const purchase_case cases[] = {
      {"discounted at the discount's VIP level, the balance exactly the price", {1000, 849, 3}, by::shop,
       kDiscountEntry, std::nullopt, 1, kDiamond, 849, 1},
      {"one VIP level lower pays the full price", {1000, 849, 2}, by::shop, kDiscountEntry, std::nullopt, 118},
      {"a full price paid", {1000, 999, 2}, by::shop, kDiscountEntry, std::nullopt, 1, kDiamond, 999, 1},
      {"an entry without NeedVIP 1 is never discounted", {1000, 999, 7}, by::shop, kPlainEntry, std::nullopt, 1,
       kDiamond, 999, 1},
      {"two units of a pack of three", {0, 25, 0}, by::shop, kPackEntry, 2, 1, kDiamond, 20, 6},
      {"a gold entry with enough gold is not sold", {kGoldPrice, 0, 0}, by::shop, kGoldEntry, std::nullopt,
       std::nullopt},
      {"a gold entry one gold short", {kGoldPrice - 1, 0, 0}, by::shop, kGoldEntry, std::nullopt, 10},
      {"an unknown entry", {1000, 1000, 0}, by::shop, 4242, 3, std::nullopt},
      {"no units", {1000, 5000, 3}, by::shop, kDiscountEntry, 0, 2},
      {"a negative count", {1000, 5000, 3}, by::shop, kDiscountEntry, -5, 2},
      {"a price beyond 32 bits", {1000, 5000, 3}, by::shop, kDiscountEntry, kMax32, 2},
      {"the bag refuses the goods: the price goes back", {1000, 100, 3}, by::shop, kRowlessEntry, std::nullopt, 2},
      {"without isshop", {1000, 5000, 3}, by::unsaid, kDiscountEntry, std::nullopt, 2},
      {"by id: the proxy's gold pays DiamondValue each", {1000, 0, 0}, by::item_id, kShopItem, 3, 1, kGold,
       3 * kShopItemValue, 3},
      {"by id: one gold short", {3 * kShopItemValue - 1, 0, 0}, by::item_id, kShopItem, 3, 10},
      {"by id: without a mode proxy", {1000, 0, 0}, by::item_id, kShopItem, 3, 2, 0, 0, 0, true},
      {"by id: diamonds are not sold", {1000, 0, 0}, by::item_id, kDiamond, 1, 2},
      {"by id: an item without a diamond value", {1000, 0, 0}, by::item_id, kValuelessItem, 1, 2},
      {"by id: a price beyond 32 bits", {1000, 0, 0}, by::item_id, kShopItem, kMax32, 2},
      {"by id: a negative count", {1000, 0, 0}, by::item_id, kShopItem, -5, 2},
      {"by id: an unknown item", {1000, 0, 0}, by::item_id, 4243, 1, std::nullopt},
  };
  int64_t id = 8100;
  for (const purchase_case& c : cases) {
    SCOPED_TRACE(c.name);
    world.clear_log("pumpFishConsume");
    auto host_player = enter(++id, c.money);
    fish_space::logic_player& buyer = *player(id);
    if (c.without_proxy) buyer.set_proxy({});
    const holdings before = holdings_of(buyer);

    const auto msg = buy(c.kind, c.shop_id, c.count);
    EXPECT_EQ(request(host_player, msg), c.kind != by::unsaid);

    const auto got = replies<fish_protocols::packetl2c_buy_item_result>(*host_player);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].shop_id(), c.shop_id);
    EXPECT_EQ(got[0].has_shop_count(), c.count.has_value() && c.kind != by::unsaid);
    if (c.count && c.kind != by::unsaid) {
      EXPECT_EQ(got[0].shop_count(), *c.count);
    }
    ASSERT_EQ(got[0].has_result(), c.result.has_value());
    if (c.result) {
      EXPECT_EQ(got[0].result(), *c.result);
    }

    holdings expected = before;
    std::vector<host::host_change> changes;
    if (c.paid_in == kDiamond) {
      expected.diamonds -= c.price;
      changes.push_back({"change_diamond", -c.price, 0});
    } else if (c.paid_in == kGold) {
      expected.gold -= c.price;
      changes.push_back({"change_gold", -c.price, kReasonPurchase});
    }
    if (c.items != 0) expected.bag[kShopItem] += c.items;
    EXPECT_EQ(holdings_of(buyer), expected);
    // Gold reaches the host at once, diamonds with the player's next currency flush; a
    // price given back leaves nothing to send.
    buyer.flush_currency_to_host();
    EXPECT_EQ(host_player->changes(), changes);
    EXPECT_EQ(host_player->get_attribute(host::attr_diamond), expected.diamonds);
    EXPECT_EQ(host_player->get_attribute(host::attr_gold), expected.gold);

    const std::vector<bson_doc> records = consumed();
    if (c.paid_in == 0) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(module_test::number_of(records[0], "time"), midnight_ms);
    EXPECT_EQ(module_test::number_of(records[0], "consumeType"), 2);
    EXPECT_EQ(module_test::number_of(records[0], "moneyType"), c.paid_in);
    EXPECT_EQ(module_test::number_of(records[0], "value"), static_cast<double>(c.price));
  }
}

TEST_F(PurchaseTest, RepeatedSalesCountEachPriceInTheDaysRecord) {
  auto host_player = enter(8300, {1000, 2000, 3});
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(request(host_player, buy(by::shop, kDiscountEntry, std::nullopt)));
  EXPECT_EQ(player(8300)->get_diamond(), 2000 - 2 * 849);
  EXPECT_EQ(held(8300, kShopItem), 2);
  const std::vector<bson_doc> records = consumed();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(module_test::number_of(records[0], "value"), 2 * 849);
}

TEST_F(PurchaseTest, TheDiscountIsFloatingPointAndAMissingRowMeansTheFullPrice) {
  struct discount_case {
    const char* name;
    std::optional<int32_t> lowest_vip, percent;  // the base-info rows, absent when empty
    int vip;
    int32_t need_vip;
    int64_t full, paid;
    std::size_t table_errors;
  };
  const discount_case cases[] = {
      {"999 at 85", 3, 85, 3, 1, 999, 849, 0},
      {"29 at 100 truncates", 3, 100, 3, 1, 29, 28, 0},
      {"above the lowest level", 3, 85, 9, 1, 999, 849, 0},
      {"below the lowest level", 3, 85, 2, 1, 999, 999, 0},
      {"an entry without NeedVIP 1", 3, 85, 9, 0, 999, 999, 0},
      {"no \"DiscountVIP\"", std::nullopt, 85, 9, 1, 999, 999, 1},
      {"no \"DiscountValue\"", 3, std::nullopt, 9, 1, 999, 999, 1},
      {"neither", std::nullopt, std::nullopt, 9, 1, 999, 999, 2},
  };
  auto& base = Fish_BaseInfo::instance()->getMapData();
  for (const discount_case& c : cases) {
    SCOPED_TRACE(c.name);
    base.erase("DiscountVIP");
    base.erase("DiscountValue");
    if (c.lowest_vip) base["DiscountVIP"] = {"DiscountVIP", *c.lowest_vip};
    if (c.percent) base["DiscountValue"] = {"DiscountValue", *c.percent};
    world.log().clear();
    fish_space::shop_discount discount;
    EXPECT_EQ(discount.price(c.vip, c.need_vip, c.full), c.paid);
    // Read once: later rows change nothing, and nothing is logged again.
    base["DiscountVIP"] = {"DiscountVIP", 0};
    base["DiscountValue"] = {"DiscountValue", 1};
    EXPECT_EQ(discount.price(c.vip, c.need_vip, c.full), c.paid);
    std::size_t errors = 0;
    for (const std::string& line : world.log().error_lines()) errors += line.find("no row Discount") != std::string::npos;
    EXPECT_EQ(errors, c.table_errors);
  }
}

}  // namespace
}  // namespace shop_test
