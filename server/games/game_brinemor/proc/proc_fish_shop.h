// The shop and item handler bodies: purchase (10105) and item use (10106). Each runs in
// the handler frame of proc_fish_logic.h and answers true, save a purchase without isshop.
// Filed by regedit_fish_protocol_packets; host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "fish_protocol.pb.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {

class logic_player;

// 15210 to the buyer with the request's shop_id (and shop_count when sent); n is
// shop_count, 1 when absent. Without isshop: 2, and the handler answers false.
// Every request is checked before anything moves; the price is taken first and given back
// when the bag refuses the goods, so a refusal changes no currency, no bag item and writes
// no consumption record. 2 for an n below 1, a price or item count beyond 32 bits, or a
// price taken that fails.
// - A shop entry (isshop true), from Fish_ShopCFG by shop_id: no result for an unknown
//   entry or a ConsumeType other than 1 and 2. Gold entries are never sold: 10 with less
//   gold than the price, else no result. Diamond entries cost ConsumeCount × n, discounted
//   by shop_discount, 118 with fewer diamonds; sold: ItemCount × n of ItemID.
// - An item by id (isshop false), from M_ItemCFG by shop_id: no result for an unknown
//   item; 2 for gold, diamonds or tickets (categories 1, 2, 3), a DiamondValue below 1, or
//   a player without a mode proxy; 10 with less of the proxy's gold than DiamondValue × n,
//   which the proxy charges; sold: n of the item.
// A sale answers the bag's add code (1 done), with reason 14 on every change, and counts
// the price in "pumpFishConsume" (kind 2, money type 2 or 1).
bool on_buy_item(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_buy_item>& msg);
// 15211 with the player's item use (item_use_mgr::handle_use_item): the used count, its
// code, the request's whereUse, the use's score and the items it granted by ascending id;
// queued for the whole table when seated, else sent to the user.
bool on_use_item(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_use_item>& msg);

// The VIP discount of the diamond shop: "DiscountVIP" (the lowest VIP level that gets it)
// and "DiscountValue" (the percentage of the price paid), read from Fish_BaseInfo at the
// first price() and kept for the module's life. Each missing row is logged once (a table
// error); without both rows every price is full.
class shop_discount {
 public:
  // What a buyer of `vip_level` pays for `full_price` of an entry whose NeedVIP is
  // `need_vip`: trunc(full_price × 0.01 × DiscountValue), in double precision in that
  // order, when the entry's NeedVIP is 1 and the level reaches "DiscountVIP"; else the full
  // price.
  int64_t price(int vip_level, int32_t need_vip, int64_t full_price);

 private:
  bool read_ = false;
  bool present_ = false;
  int32_t lowest_vip_ = 0;
  int32_t percent_ = 0;
};

}  // namespace fish_space
