/*
 * Answers the client's requests about the palace, its shop and the boss. A handler creates its
 * reply, lets LegendaryFishGradeSys or, for the boss info, the rules of the player's room do the
 * work, sends the reply and returns true even when the request was refused; where the reply has a
 * result, the refusal is told there. Replies to a refresh or a purchase also carry both shop
 * slots, read after the action. The list at the end ties the packets to their handlers.
 */
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_packets.h"

#include <cstdint>

#include "fish_legendaryfish_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"

namespace fish_space {
namespace {

using fish_legendaryfish_grade::LegendaryFishGradeSys;
using shop_list = google::protobuf::RepeatedPtrField<fish_protocols::LegendaryShopInfo>;

constexpr int kFail = 2;
// Has to match LegendaryShopMgr::kSlots, the number of slots a refresh fills.
constexpr int kShopSlots = 2;
// The same value getRoomBossValue gives for a null table.
constexpr int kNoTable = -1;
// The rate travels as a whole number of thousandths: 1.25 is sent as 1250, and anything finer is
// cut off.
constexpr double kBossRateScale = 1000.0;

// The shop's two slots as they are now, slot 1 first.
void add_shop(LegendaryFishGradeSys& palace, i_game_player& host, shop_list& list) {
  list.Reserve(kShopSlots);
  for (int slot = 1; slot <= kShopSlots; ++slot) {
    // These starting values are what the client gets when the player has no shop, since
    // getShopItem then leaves both alone: offer 0, not bought.
    int row = 0;
    bool bought = false;
    (void)palace.getShopItem(&host, slot, row, bought);
    fish_protocols::LegendaryShopInfo* entry = list.Add();
    // itemid carries the slot number, not an item; the client's purchase request names the slot in
    // the field of the same name.
    entry->set_itemid(slot);
    entry->set_shopid(row);
    entry->set_isreceived(bought);
  }
}

bool on_get_palace_info(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_legendaryfish_palace_info>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_get_legendaryfish_palace_info_result>();
  auto palace = require_sys<LegendaryFishGradeSys>(*GlobalSysMgr::get_instance());
  fish_space::item_owner* player = fish_space::item_owner_of(host.get());
  // Without the player's logic or a palace record the reply holds only the failure result, and the
  // other fields stay unset.
  if (!player || !palace->getPlayer(host.get())) {
    reply->set_result(kFail);
    (void)host->send_msg(reply);
    return true;
  }
  reply->set_result(kReplySuccess);
  add_shop(*palace, *host, *reply->mutable_shopinfo());
  // The client reads the low 32 bits of the 64-bit time.
  reply->set_shopflushtime(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(palace->getShopFlushTime(host.get())))));
  reply->set_bosscountdown(palace->getBossRemaining(host.get()));
  const i_player_table* table = player->get_table();
  reply->set_curbossscore(table ? palace->getRoomBossValue(table) : kNoTable);
  // Left unset for a player at no table, while the score above is then sent as -1.
  if (table) reply->set_bossscoretransrate(static_cast<int32_t>(table->legendary_fish_rate() * kBossRateScale));
  (void)host->send_msg(reply);
  return true;
}

bool on_flush_shop(const boost::shared_ptr<i_game_player>& host,
                   const boost::shared_ptr<fish_protocols::packetc2l_flush_shop>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_flush_shop_result>();
  auto palace = require_sys<LegendaryFishGradeSys>(*GlobalSysMgr::get_instance());
  // Set before the player is tested, so that a failure reply also tells which refresh it answers.
  reply->set_type(msg->type());
  if (bound_player(host)) {
    reply->set_result(palace->flushShop(host.get(), msg->type()));
    // Added whatever the result was: after a refusal the client still gets the slots as they
    // stand.
    add_shop(*palace, *host, *reply->mutable_shopinfo());
  } else {
    reply->set_result(kFail);
  }
  (void)host->send_msg(reply);
  return true;
}

bool on_buy_shop_item(const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_buy_shop_item>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_buy_shop_item_result>();
  auto palace = require_sys<LegendaryFishGradeSys>(*GlobalSysMgr::get_instance());
  reply->set_itemid(msg->itemid());
  if (bound_player(host)) {
    // The request's itemid is passed on as the slot, 1 or 2 for the slots that add_shop lists; a
    // slot that does not exist is refused by buyItem.
    reply->set_result(palace->buyShopItem(host.get(), msg->itemid()));
    add_shop(*palace, *host, *reply->mutable_shopinfo());
  } else {
    reply->set_result(kFail);
  }
  (void)host->send_msg(reply);
  return true;
}

bool on_call_legendaryfish(const boost::shared_ptr<i_game_player>& host,
                           const boost::shared_ptr<fish_protocols::packetc2l_call_legendaryfish>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_call_legendaryfish_result>();
  auto palace = require_sys<LegendaryFishGradeSys>(*GlobalSysMgr::get_instance());
  // The record is looked up only for a bound player, as && stops at the first false. Either one
  // missing gives the same failure result.
  const bool recorded = bound_player(host) && palace->getPlayer(host.get());
  reply->set_result(recorded ? palace->callLegendaryFish(host.get()) : kFail);
  (void)host->send_msg(reply);
  return true;
}

// Rooms 8 and 9 answer through their rules; every other room, and a player at no table,
// gets the bare reply.
bool on_get_boss_info(const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_get_boss_info>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_get_boss_info_result>();
  if (fish_space::item_owner* player = fish_space::item_owner_of(host.get())) {
    int32_t score = 0;
    int32_t rate = 0;
    // score and rate are copied only when the rules answer true, so a room without a boss leaves
    // both fields unset rather than sending zeros.
    if (play::rules_of_player(*player).boss_info(*player, score, rate)) {
      reply->set_curbossscore(score);
      reply->set_bossscoretransrate(rate);
    }
  }
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define LEGENDARYFISH_GRADE_PACKETS(REQUEST, REPLY)                                     \
  REQUEST(packetc2l_get_legendaryfish_palace_info, on_get_palace_info, any_host)        \
  REPLY(packetl2c_get_legendaryfish_palace_info_result)                                 \
  REQUEST(packetc2l_flush_shop, on_flush_shop, any_host)                                \
  REPLY(packetl2c_flush_shop_result)                                                    \
  REQUEST(packetc2l_buy_shop_item, on_buy_shop_item, any_host)                          \
  REPLY(packetl2c_buy_shop_item_result)                                                 \
  REQUEST(packetc2l_call_legendaryfish, on_call_legendaryfish, any_host)                \
  REPLY(packetl2c_call_legendaryfish_result)                                            \
  REQUEST(packetc2l_get_boss_info, on_get_boss_info, any_host)                          \
  REPLY(packetl2c_get_boss_info_result)                                                 \
  REPLY(packetl2c_notice_boss_countdown)

// Expands the list above into the packet lines that the feature declaration hands over by address.
// A REQUEST names its handler and a host check, a REPLY only the packet; the boss countdown notice
// stands without a request of its own.
BRINE_PACKET_LIST(legendaryfish_grade_packet_lines, LEGENDARYFISH_GRADE_PACKETS)
