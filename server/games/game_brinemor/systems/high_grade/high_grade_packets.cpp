/*
 * Answers the clients' requests about the high grade room by translating between protocol messages
 * and HighGradeSys, which holds the jackpot, ranks and history and makes the decisions. The
 * handlers share one shape: obtain the reply, obtain the system, fill the reply, send it and
 * return true. Most only read; the boss call changes state inside the system, and the exchange
 * also grants items from here. The macro at the end ties each request to its handler and to the
 * kind of host it needs, and yields the list that the feature declaration points to.
 */
#include "game_brinemor/systems/high_grade/high_grade_packets.h"

#include <cstdint>
#include <map>
#include <vector>

#include "fish_monkey_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "game_brinemor/systems/high_grade/high_grade_sys.h"

namespace fish_space {
namespace {

using fish_high_grade::HighGradeSys;

constexpr int32_t kSeniorExchangeReason = 165;

// The protocol and the room's records use 32-bit ids, so only the low 32 bits of the player id are
// kept. The rank comparison and the record lookups must both use this form to match.
int32_t senior_id(const fish_space::item_owner& player) {
  return static_cast<int32_t>(static_cast<uint32_t>(player.get_player_id()));
}

// The result is 1 even for a player outside the room; such a player sees a countdown of -1 but
// still gets the current jackpot.
bool on_get_monkey_info(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_monkey_info>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_get_monkey_info_result>();
  auto senior = require_sys<HighGradeSys>(*GlobalSysMgr::get_instance());
  reply->set_result(1);
  reply->set_bosscountdown(senior->getBossRemaining(host.get()));
  reply->set_jackpot(senior->getJackpot());
  (void)host->send_msg(reply);
  return true;
}

// One list of the ranks into `rows`; the requester's place is the rank of his last entry.
template <class Rows>
int32_t copy_senior_list(i_game_player& host, const fish_high_grade::RankList* list, int32_t me, bool looks, Rows* rows) {
  // Stays 0 when the list is missing or the requester is not in it, and that 0 is then sent as the
  // rank in his own entry.
  int32_t place = 0;
  if (!list) return place;
  for (const auto& entry : *list) {
    fish_protocols::MonkeyRankInfo* row = rows->Add();
    row->set_playerid(entry->playerId);
    row->set_nickname(listed_name(host, entry->playerId, entry->nickName));
    // Only the daily list carries frame and head ids; the weekly call passes false and leaves
    // those fields unset.
    if (looks) {
      row->set_frameid(static_cast<uint16_t>(entry->frameid));
      row->set_headid(static_cast<uint16_t>(entry->headid));
    }
    row->set_fishscore(entry->fishScore);
    row->set_monkeyscore(entry->monkeyScore);
    row->set_rank(entry->rank);
    if (entry->playerId == me) place = entry->rank;
  }
  return place;
}

// The requester's own entry: his nickname always, his scores from the cached record.
template <class Record>
void fill_senior_own_entry(fish_protocols::MonkeyRankInfo& row, fish_space::item_owner& player, const Record& record, int32_t place,
                    bool looks) {
  row.set_playerid(senior_id(player));
  row.set_nickname(player.get_nickname());
  if (looks) {
    row.set_frameid(player.frameid().get());
    row.set_headid(player.headid().get());
  }
  // A player without a cached record is still answered, with scores of 0.
  row.set_fishscore(record ? record->fishScore->get() : 0);
  row.set_monkeyscore(record ? record->monkeyScore->get() : 0);
  row.set_rank(place);
}

// Each list is copied before the matching own entry is filled, because the copy also finds the
// requester's place. The own entry is sent even when he is not ranked, with his scores taken from
// his record and not from the list.
bool on_get_monkey_rank(fish_space::logic_player& logic, const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_monkey_rank>& /*msg*/) {
  fish_space::item_owner& player = fish_space::item_owner_of(logic);
  auto reply = require_reply<fish_protocols::packetl2c_get_monkey_rank_result>();
  auto senior = require_sys<HighGradeSys>(*GlobalSysMgr::get_instance());
  const int32_t me = senior_id(player);

  const int32_t daily = copy_senior_list(*host, senior->getDailyRank(0), me, true, reply->mutable_dayranklist());
  fill_senior_own_entry(*reply->mutable_mydailyrank(), player, senior->findDailyPlayer(me), daily, true);
  const int32_t weekly = copy_senior_list(*host, senior->getWeeklyRank(0), me, false, reply->mutable_weekranklist());
  fill_senior_own_entry(*reply->mutable_myweeklyrank(), player, senior->findWeeklyPlayer(me), weekly, false);
  (void)host->send_msg(reply);
  return true;
}

bool on_get_kill_history(const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_get_kill_monkey_history>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_get_kill_monkey_history_result>();
  auto senior = require_sys<HighGradeSys>(*GlobalSysMgr::get_instance());
  // Sends the history in its stored order. An entry may hold a multiple with gold, or items,
  // depending on which win made it, so a client has to expect either part to be empty.
  for (const fish_high_grade::KillMonkeyHistoryItem& item : *senior->getKillHistory()) {
    fish_protocols::killMonkeyHistory* row = reply->add_historylist();
    row->set_nickname(listed_name(*host, item.playerId, item.nickName));
    row->set_fishname(item.fishName);
    row->set_mult(item.mult);
    row->set_gold(item.gold);
    for (const auto& [item_id, count] : item.items) {
      fish_protocols::ItemInfo* gained = row->add_items();
      gained->set_itemid(item_id);
      gained->set_count(static_cast<int32_t>(static_cast<uint64_t>(count)));
    }
  }
  reply->set_jackpot(senior->getJackpot());
  (void)host->send_msg(reply);
  return true;
}

bool on_call_monkey(const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_call_monkey>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_call_monkey_result>();
  auto senior = require_sys<HighGradeSys>(*GlobalSysMgr::get_instance());
  // The system's code is passed on as it is: 1 for a successful call, otherwise the reason for the
  // refusal. The price has already been taken inside callMonkey by the time the reply is sent.
  reply->set_result(senior->callMonkey(host.get()));
  (void)host->send_msg(reply);
  return true;
}

// The exchanges take their costs; the gains are given here, one add_item per item id.
bool on_monkey_exchange(fish_space::logic_player& logic, const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_monkey_exchange>& msg) {
  fish_space::item_owner& player = fish_space::item_owner_of(logic);
  auto reply = require_reply<fish_protocols::packetl2c_monkey_exchange_result>();
  auto senior = require_sys<HighGradeSys>(*GlobalSysMgr::get_instance());
  // Both exchange calls fill these two: the gains by item id, so that one item appears once in the
  // reply, and the ids of the exchanges carried out.
  std::map<int, int> gains;
  std::vector<int> exchanged;
  // With exchangeall set, the index in the request is not read.
  const int code = msg->exchangeall() ? senior->checkExchangeItems(host.get(), gains, exchanged)
                                      : senior->exchangeItem(host.get(), msg->exchangeindex(), gains, exchanged);
  reply->set_result(code);
  reply->set_exchangeall(msg->exchangeall());
  // The result code is not consulted here: whatever is in gains is granted. An exchange that
  // refuses must therefore leave gains empty.
  for (const auto& [item_id, count] : gains) {
    (void)player.add_item(item_id, count, kSeniorExchangeReason, "");
    fish_protocols::ItemInfo* gained = reply->add_items();
    gained->set_itemid(item_id);
    gained->set_count(count);
  }
  for (int id : exchanged) reply->add_exchangeindex(id);
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define HIGH_GRADE_PACKETS(REQUEST, REPLY)                                  \
  REQUEST(packetc2l_get_monkey_info, on_get_monkey_info, any_host)          \
  REPLY(packetl2c_get_monkey_info_result)                                   \
  REPLY(packetl2c_bc_table_kill_monkey)                                     \
  REPLY(packetl2c_bc_table_kill_monkey_fish)                                \
  REQUEST(packetc2l_get_monkey_rank, on_get_monkey_rank, in_lobby)          \
  REPLY(packetl2c_get_monkey_rank_result)                                   \
  REQUEST(packetc2l_get_kill_monkey_history, on_get_kill_history, any_host) \
  REPLY(packetl2c_get_kill_monkey_history_result)                           \
  REQUEST(packetc2l_call_monkey, on_call_monkey, any_host)                  \
  REPLY(packetl2c_call_monkey_result)                                       \
  REQUEST(packetc2l_monkey_exchange, on_monkey_exchange, in_lobby)          \
  REPLY(packetl2c_monkey_exchange_result)

// Expands the list above into the function that the header declares. The two kill broadcasts
// appear there as replies without a request, since kills trigger them and no client asks for them.
// A new packet needs its line in the macro to become part of this list.
BRINE_PACKET_LIST(high_grade_packet_lines, HIGH_GRADE_PACKETS)
