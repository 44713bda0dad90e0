/*
 * Answers the client's five dragon palace requests: the info page, the rank lists, the scale
 * exchange, the purchase of extra exchanges and the daily rewards. Each handler builds its reply,
 * fetches DragonGradeSys, lets it do the work and copies the outcome into the reply. The rules and
 * all changes of player state stay in the system; nothing is kept here between requests. A refusal
 * travels in the reply's result field, and the macro list at the end ties each request to its
 * handler.
 */
#include "game_brinemor/systems/dragon_grade/dragon_grade_packets.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "fish_dragon_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/tables/fish_squamadragonslayercfg.h"
#include "game_brinemor/tables/fish_squamaexchangecfg.h"
#include "sshare/module/game_interfaces.h"

namespace fish_space {
namespace {

using fish_dragon_grade::DragonGradeSys;

constexpr int32_t kThisWeek = 0;
constexpr int32_t kWeekList = 0;
constexpr int32_t kSettledList = 1;
// The result sent when no logic player is bound to the host, so the system was not asked.
constexpr int kUnknown = 0;

// The rank entries as the client lists them: the requester's show-id flag names them all
// by id or all by nickname; rank entries carry no gender.
void add_rank_entries(i_game_player& host, const fish_dragon_grade::WeekRank& list,
                      google::protobuf::RepeatedPtrField<fish_protocols::DragonPalaceRankInfo>& rows) {
  // The final size is known, so the field is enlarged once and not while the entries are added.
  rows.Reserve(static_cast<int>(list.size()));
  for (const auto& entry : list) {
    fish_protocols::DragonPalaceRankInfo* row = rows.Add();
    row->set_playerid(entry->playerId);
    row->set_nickname(listed_name(host, entry->playerId, entry->nickName));
    row->set_gaindimensity(entry->points);
    row->set_headid(entry->headid);
    row->set_frameid(entry->frameid);
    row->set_gender(1);
  }
}

// One price per exchange row, in the table's order.
void add_prices(DragonGradeSys& palace, item_owner& player,
                google::protobuf::RepeatedPtrField<fish_protocols::ExchangePriceInfo>& prices) {
  const auto& rows = Fish_SquamaExchangeCFG::instance()->getMapData();
  prices.Reserve(static_cast<int>(rows.size()));
  for (const auto& [id, row] : rows) {
    // getExchangeCost also reports whether a discount applied; the client gets the price alone, so
    // the flag is dropped. It is declared inside the loop to start at 0 for each row.
    int discount = 0;
    fish_protocols::ExchangePriceInfo* price = prices.Add();
    price->set_exchangeid(row.mID);
    price->set_price(palace.getExchangeCost(&player, row.mID, &discount));
  }
}

// Fills the page from two independent sources: the counters, checks and week list need a held
// record, the prices need a logic player. If either is missing its part stays at the defaults and
// the reply is still sent.
bool on_get_palace_info(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_dragon_palace_info>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_get_dragon_palace_info_result>();
  auto palace = require_sys<DragonGradeSys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> bound = bound_player(host);
  fish_space::item_owner* const player = fish_space::item_owner_or_null(bound.get());
  // Only a record the system holds now: nothing is read or made for the counters.
  if (const auto record = palace->findPlayer(low_id(*host))) {
    reply->set_exchangecount(record->todayExchangeCount->get());
    reply->set_exchangecountex(record->m_todayExchangeCountEx->get());
    reply->set_dimensitycount(record->dimensity->get());
    reply->set_gaindimensitycurweek(record->weekDimensityHistory->get());
    reply->set_discountexchangecountlv(record->todayExchangeCountLv->get());
    reply->set_dailydimensity(record->todayDimensity->get());
    // Position k stands for the daily reward of ID k + 1.
    const auto rows = static_cast<int32_t>(Fish_SquamaDragonSlayerCFG::instance()->getSize());
    // Relies on the table's IDs running from 1 without gaps: 5 rows send the checks of IDs 1 to 5
    // at positions 0 to 4. An ID above the row count would not be sent.
    for (int32_t id = 1; id <= rows; ++id) reply->add_dragonslayercheck(record->checks().get_check(id) != 0);
    // The week list is part of the record's branch, so a player without a held record gets none
    // here; on_get_palace_rank gives it without that condition.
    const fish_dragon_grade::WeekRank& week = palace->getWeekRank(kThisWeek);
    if (!week.empty()) add_rank_entries(*host, week, *reply->mutable_curranklist());
  }
  if (player) add_prices(*palace, *player, *reply->mutable_priceinfolist());
  (void)host->send_msg(reply);
  return true;
}

// Serves the running week's list or the settled one. A rank type other than these two gets an
// empty list and no error.
bool on_get_palace_rank(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_dragon_palace_rank>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_get_dragon_palace_rank_result>();
  auto palace = require_sys<DragonGradeSys>(*GlobalSysMgr::get_instance());
  if (msg->ranktype() == kWeekList) {
    const fish_dragon_grade::WeekRank& week = palace->getWeekRank(kThisWeek);
    if (!week.empty()) add_rank_entries(*host, week, *reply->mutable_ranklist());
  } else if (msg->ranktype() == kSettledList) {
    const fish_dragon_grade::WeekRank& settled = palace->getRankList();
    if (!settled.empty()) add_rank_entries(*host, settled, *reply->mutable_ranklist());
  }
  // The type is echoed so that the client can tell which list the entries belong to.
  reply->set_ranktype(msg->ranktype());
  (void)host->send_msg(reply);
  return true;
}

// Runs one batch of exchanges. Items, new prices and the next price are filled in on success only;
// otherwise the reply carries just the result code.
bool on_palace_exchange(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_dragon_palace_exchange>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_dragon_palace_exchange_result>();
  auto palace = require_sys<DragonGradeSys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> bound = bound_player(host);
  fish_space::item_owner* const player = fish_space::item_owner_or_null(bound.get());
  int result = kUnknown;
  if (player) {
    // exchangeScales adds to the map it is given, so a fresh one is needed for the reply to list
    // this batch alone.
    std::map<int, int> rewards;
    int cost = 0;
    result = palace->exchangeScales(player, msg->exchangeid(), msg->exchangecount(), &rewards, &cost);
    // Compares the system's own result code with the reply constant, so the two success values
    // have to stay equal.
    if (result == kReplySuccess) {
      for (const auto& [item, count] : rewards) {
        // A drawn line with a count of 0 gave the player no item, so it is not listed either.
        if (count == 0) continue;
        fish_protocols::ExchangeItemInfo* row = reply->add_exchangeitems();
        row->set_itemid(item);
        row->set_itemcount(count);
      }
      // Asked after the exchange, because the batch may have raised the discount level and with it
      // the prices.
      add_prices(*palace, *player, *reply->mutable_priceinfolist());
      int discount = 0;
      // The price of the same exchange if repeated: after one purchase at level 0 of sale prices
      // {50, 60} this is 60, as long as a discount item is held.
      reply->set_nextprice(palace->getExchangeCost(player, msg->exchangeid(), &discount));
    }
  }
  reply->set_result(result);
  (void)host->send_msg(reply);
  return true;
}

bool on_add_exchange_count(const boost::shared_ptr<i_game_player>& host,
                           const boost::shared_ptr<fish_protocols::packetc2l_dragon_add_exchange_count>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_dragon_add_exchange_count_result>();
  auto palace = require_sys<DragonGradeSys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> bound = bound_player(host);
  fish_space::item_owner* const player = fish_space::item_owner_or_null(bound.get());
  // Echoes the count asked for, also when the purchase is refused; only the result tells whether
  // it was added.
  reply->set_addcount(msg->addcount());
  reply->set_result(player ? palace->addExchangeCount(player, msg->addcount()) : kUnknown);
  (void)host->send_msg(reply);
  return true;
}

bool on_daily_dimensity_exchange(const boost::shared_ptr<i_game_player>& host,
                                 const boost::shared_ptr<fish_protocols::packetc2l_daily_dimensity_exchange>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_daily_dimensity_exchange_result>();
  auto palace = require_sys<DragonGradeSys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> bound = bound_player(host);
  fish_space::item_owner* const player = fish_space::item_owner_or_null(bound.get());
  std::vector<mail_item> paid;
  // A success may come with an empty list, namely when no reward was due.
  reply->set_result(player ? palace->dailyDimensityExchange(player, &paid) : kUnknown);
  reply->mutable_exchangeinfo()->Reserve(static_cast<int>(paid.size()));
  // Lists one line per reward paid, so two rewards of the same item stay separate, while the
  // exchange reply sums them by item.
  for (const mail_item& item : paid) {
    fish_protocols::ExchangeItemInfo* row = reply->add_exchangeinfo();
    row->set_itemid(item.item_id);
    row->set_itemcount(item.count);
  }
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define DRAGON_GRADE_PACKETS(REQUEST, REPLY)                                           \
  REQUEST(packetc2l_get_dragon_palace_info, on_get_palace_info, any_host)              \
  REPLY(packetl2c_get_dragon_palace_info_result)                                       \
  REQUEST(packetc2l_get_dragon_palace_rank, on_get_palace_rank, any_host)              \
  REPLY(packetl2c_get_dragon_palace_rank_result)                                       \
  REQUEST(packetc2l_dragon_palace_exchange, on_palace_exchange, any_host)              \
  REPLY(packetl2c_dragon_palace_exchange_result)                                       \
  REQUEST(packetc2l_dragon_add_exchange_count, on_add_exchange_count, any_host)        \
  REPLY(packetl2c_dragon_add_exchange_count_result)                                    \
  REQUEST(packetc2l_daily_dimensity_exchange, on_daily_dimensity_exchange, any_host)   \
  REPLY(packetl2c_daily_dimensity_exchange_result)

// Expands the list above into dragon_grade_packet_lines, which the feature's declaration points
// to. A new handler needs its REQUEST line there to be reached, and its reply packet a REPLY line.
BRINE_PACKET_LIST(dragon_grade_packet_lines, DRAGON_GRADE_PACKETS)
