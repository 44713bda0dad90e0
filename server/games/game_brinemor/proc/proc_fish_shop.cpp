/*
 * Sells items for diamonds or proxy gold and hands item use to the player's item-use manager.
 * on_buy_item picks the shop table or the item table by isshop; either path checks range and
 * balance, then ends in sell, which charges first and refunds if the bag refuses. The answer
 * travels back as an optional code, and an empty one leaves the reply's result unset. The discount
 * settings are shared by all players and read once.
 */
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/proc/proc_fish_shop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "game_brinemor/tables/fish_shopcfg.h"
#include "msg_type_def.pb.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {
namespace {

constexpr int kSuccess = msg_type_def::e_rmt_success;
constexpr int kFail = msg_type_def::e_rmt_fail;
constexpr int kGoldNotEnough = msg_type_def::e_rmt_gold_not_enough;
constexpr int kDiamondNotEnough = msg_type_def::e_rmt_diamond_not_enough;

// Given to the charge, the refund and the bag alike, so all the changes of one purchase carry the
// same reason.
constexpr int32_t kReasonPurchase = 14;
constexpr int kConsumePurchase = 2;  // the consumption kind of "pumpFishConsume"
// The NeedVIP of a shop entry that the VIP discount applies to.
constexpr int32_t kDiscountedEntry = 1;
// M_ItemCFG categories never sold by item id: gold, diamonds, tickets.
constexpr int32_t kUnsoldCategories[] = {1, 2, 3};

// A purchase's answer: a code, or none (the reply carries no result).
using purchase_answer = std::optional<int>;

// The currency a sale is paid in: its money type in "pumpFishConsume" and the change that
// takes (negative) or gives back (positive) the price.
struct payment {
  int32_t money_type;
  bool (*change)(logic_player& player, int64_t delta);
};
// Lambdas without captures convert to plain function pointers, which lets both payments be
// constexpr.
constexpr payment kPayDiamonds{kDiamondItem, [](logic_player& p, int64_t delta) {
                                 return item_owner_of(p).add_item(kDiamondItem, delta, kReasonPurchase, std::string());
                               }};
// Usable only for a player with a mode proxy; buy_by_item_id checks that before selling.
constexpr payment kPayProxyGold{kGoldItem, [](logic_player& p, int64_t delta) {
                                  return item_owner_of(p).change_gold_via_proxy(delta, kReasonPurchase, true);
                                }};

shop_discount g_discount;

bool fits_int32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// A sale's price and item count, each within 32 bits; a negative price or a count below 1
// would credit the currency or take items.
bool sale_in_range(int64_t price, int64_t count) {
  // A price of 0 passes, so a free entry can be sold, while a count of 0 does not.
  return fits_int32(price) && price >= 0 && fits_int32(count) && count >= 1;
}

// The reply's code: a code outside e_msg_result_def reaches the client as the field's
// default, e_rmt_fail, so it is sent as that.
msg_type_def::e_msg_result_def as_result(int code) {
  return msg_type_def::e_msg_result_def_IsValid(code) ? static_cast<msg_type_def::e_msg_result_def>(code)
                                                      : msg_type_def::e_rmt_fail;
}

// Takes the price, then adds `count` of the item to the bag; the price goes back when the
// bag refuses. The bag's code; 2 when the price could not be taken.
int sell(logic_player& player, int32_t item_id, int32_t count, const payment& pay, int64_t price) {
  // The bag is found before the charge, so a player without one needs no refund.
  logic_item_bag* bag = bag_of(player);
  if (!bag) return kFail;
  if (!pay.change(player, -price)) return kFail;
  const int added = bag->add_item(item_id, count, kReasonPurchase, std::string());
  if (added != logic_item_bag::kAddDone) {
    // The caller gets the bag's code whether or not the refund works; a failed refund shows only
    // in the log.
    if (!pay.change(player, price))
      get_logger()->errorFmt("purchase of item %d by player %lld: the bag refused it (%d) and the price %lld of "
                             "money type %d could not be given back",
                             item_id, static_cast<long long>(play::identity_of(player).get_player_id()), added,
                             static_cast<long long>(price), pay.money_type);
    return added;
  }
  // Written only once the item is in the bag, so refunded sales leave no consumption record. A
  // missing log does not fail the purchase.
  if (db_log* log = log_db()) log->write_fish_consume(kConsumePurchase, pay.money_type, price);
  return kSuccess;
}

// Only diamond entries reach sell. An unknown entry or another currency gives an empty answer, and
// a gold entry gives a shortage code or an empty answer.
purchase_answer buy_shop_entry(logic_player& player, int32_t shop_id, int32_t units) {
  const Fish_ShopCFGData* entry = Fish_ShopCFG::instance()->getData(shop_id);
  if (!entry) return std::nullopt;
  // Widened before multiplying: 300000 × 10000 stays 3000000000 and is refused by sale_in_range,
  // where a 32-bit product would have wrapped.
  int64_t price = static_cast<int64_t>(entry->mConsumeCount) * units;
  const int64_t count = static_cast<int64_t>(entry->mItemCount) * units;
  if (!sale_in_range(price, count)) return kFail;
  if (entry->mConsumeType == kGoldItem) {
    if (play::wallet_of(player).get_gold() < price) return kGoldNotEnough;
    return std::nullopt;
  }
  if (entry->mConsumeType != kDiamondItem) return std::nullopt;
  // Discounted before the balance check, so the player needs to hold only the reduced price.
  price = g_discount.price(play::identity_of(player).get_vip_level(), entry->mNeedVIP, price);
  // Checked again because the percentage comes from a table: 2000000000 at 150 percent becomes
  // 3000000000, and a negative percentage would turn the charge into a credit.
  if (!sale_in_range(price, count)) return kFail;
  if (play::wallet_of(player).get_diamond() < price) return kDiamondNotEnough;
  return sell(player, entry->mItemID, static_cast<int32_t>(count), kPayDiamonds, price);
}

purchase_answer buy_by_item_id(logic_player& player, int32_t item_id, int32_t units) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  if (!row) return std::nullopt;
  if (std::find(std::begin(kUnsoldCategories), std::end(kUnsoldCategories), row->mItemCategory) !=
          std::end(kUnsoldCategories) ||
      row->mDiamondValue < 1)
    return kFail;
  const int64_t price = static_cast<int64_t>(row->mDiamondValue) * units;
  if (!sale_in_range(price, units)) return kFail;
  // The balance checked next is mode gold and the charge goes through the proxy, so without one
  // there is nothing to pay with.
  if (!item_owner_of(player).mode_proxy()) return kFail;
  if (play::wallet_of(player).get_mode_gold() < price) return kGoldNotEnough;
  return sell(player, item_id, units, kPayProxyGold, price);
}

}  // namespace

// The percentage is the share still paid, not the part taken off: 250 at 85 gives 212.5, cut to
// 212. A level equal to the lowest VIP level qualifies. If either row is missing at the first
// read, full prices hold from then on.
int64_t shop_discount::price(int vip_level, int32_t need_vip, int64_t full_price) {
  if (!read_) {
    const Fish_BaseInfoData* lowest = Fish_BaseInfo::instance()->requireData("DiscountVIP");
    const Fish_BaseInfoData* percent = Fish_BaseInfo::instance()->requireData("DiscountValue");
    present_ = lowest && percent;
    lowest_vip_ = lowest ? lowest->mValue : 0;
    percent_ = percent ? percent->mValue : 0;
    read_ = true;
  }
  if (!present_ || need_vip != kDiscountedEntry || vip_level < lowest_vip_) return full_price;
  return static_cast<int64_t>(std::trunc(static_cast<double>(full_price) * 0.01 * static_cast<double>(percent_)));
}

bool on_buy_item(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_buy_item>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_buy_item_result>();
  reply->set_shop_id(msg->shop_id());
  // Without isshop the id could belong to either table, so nothing is looked up and the request is
  // refused.
  if (!msg->has_isshop()) {
    reply->set_result(msg_type_def::e_rmt_fail);
    (void)host->send_msg(reply);
    return false;
  }
  if (msg->has_shop_count()) reply->set_shop_count(msg->shop_count());
  const int32_t units = msg->shop_count();
  // Stays a failure when fewer than one unit is asked for, so neither table is consulted.
  purchase_answer answer = kFail;
  if (units >= 1)
    answer = msg->isshop() ? buy_shop_entry(player, msg->shop_id(), units)
                           : buy_by_item_id(player, msg->shop_id(), units);
  if (answer) reply->set_result(as_result(*answer));
  (void)host->send_msg(reply);
  return true;
}

bool on_use_item(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_use_item>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_use_item_result>();
  // Keeps the low 32 bits of the player id: 4294967301 is sent as 5.
  reply->set_pid(static_cast<int32_t>(static_cast<uint32_t>(host->get_player_id())));
  reply->set_item_id(msg->item_id());
  use_item_context context;
  // The context works both ways: the place of use goes in, and the score and rewards are read from
  // it after the call. The reply fields that depend on them must therefore be set after
  // handle_use_item.
  context.where_use = msg->whereuse();
  int32_t used = 0;
  const int code = item_use_of(player).handle_use_item(msg->item_id(), &used, &context);
  reply->set_item_count(used);
  reply->set_result(as_result(code));
  reply->set_whereuse(msg->whereuse());
  reply->set_score(context.score);
  if (!context.rewards.empty()) {
    reply->mutable_items()->Reserve(static_cast<int>(context.rewards.size()));
    for (const auto& [item_id, count] : context.rewards) {
      fish_protocols::ItemInfo* item = reply->add_items();
      item->set_itemid(item_id);
      item->set_count(count);
    }
  }
  play::messenger_of(player).send_to_table_or_self(reply);
  return true;
}

}  // namespace fish_space
