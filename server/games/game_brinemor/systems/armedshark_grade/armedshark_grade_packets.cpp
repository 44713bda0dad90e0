/*
 * Turns the palace's five requests into calls on ArmedSharkGradeSys and puts the outcome into
 * reply packets. The information request may have to wait: the system then keeps a callback and
 * runs it once the stored data is read, while the other four are answered within the call. A bomb
 * call is announced to the player's whole table when there is one; the other replies go to the
 * requester alone. The packet list at the end ties each request to its handler, and the feature's
 * declaration hands that list on for registration.
 */
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_packets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "fish_armedshark_palace.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_records.h"
#include "game_brinemor/systems/armedshark_grade/armedshark_grade_sys.h"
#include "sshare/frame/logger.h"

namespace fish_space {
namespace {

using fish_armedshark_grade::ArmedSharkGradeSys;
using fish_armedshark_grade::ArmedSharkPlayer;

constexpr int kThresholds = 3;
constexpr int32_t kCardHistory = 1;  // the history request's type for the card hands

// Two 32-bit values added as the client reads them: modulo 2^32.
int32_t sum32(int64_t a, int64_t b) {
  // Unsigned addition wraps where signed addition would overflow: 2147483647 plus 1 gives
  // -2147483648. Of 64-bit arguments only the low 32 bits count.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The requester's record: the cached one, else the one getPlayer loads or makes.
std::shared_ptr<ArmedSharkPlayer> shark_record(ArmedSharkGradeSys& sharks, i_game_player& host) {
  // The cache is asked first, so getPlayer runs only for a player not yet cached. The result can
  // be null as far as callers know; send_palace_info tests it.
  if (auto cached = sharks.findPlayer(low_id(host))) return cached;
  return sharks.getPlayer(&host);
}

// The palace information from the requester's record and today's list as they are now.
void send_palace_info(ArmedSharkGradeSys& sharks, const boost::shared_ptr<i_game_player>& host) {
  auto reply = require_reply<fish_protocols::packetl2c_get_armedshark_palace_info_result>();
  const boost::shared_ptr<logic_player> bound = bound_player(host);
  // Null when the host has no bound player. The reply is still sent then, only without the execute
  // count.
  fish_space::item_owner* const player = fish_space::item_owner_or_null(bound.get());

  // Without a record the best-hand block stays unset instead of being sent as zeros. Here base and
  // extra points go out separately; the list rows below carry their sum.
  if (const auto record = shark_record(sharks, *host)) {
    fish_protocols::ArmedSharkCardTypeInfo* best = reply->mutable_dailytopcardinfo();
    best->set_cards(record->dailyTopCards->get());
    best->set_cardtype(record->dailyTopCardType->get());
    best->set_basepoints(record->dailyBasePoints->get());
    best->set_expoints(record->dailyExPoints->get());
    best->set_topbombpoints(record->dailyTopBomb->get());
    best->set_count(record->dailyTopCardCount->get());
  }
  if (player) reply->set_myexcutecount(static_cast<int32_t>(player->sharkKillCount().get()));

  const fish_armedshark_grade::DailyRank& today = sharks.getDailyRank(0);
  // Sends at most kRankShown rows, fewer when the list is shorter.
  const std::size_t shown = std::min(today.size(), kRankShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const fish_armedshark_grade::PointsRank& entry = *today[i];
    fish_protocols::ArmedSharkRankInfo* row = reply->add_curranklist();
    row->set_playerid(entry.playerId);
    row->set_nickname(listed_name(*host, entry.playerId, entry.nickName));
    row->set_rank(entry.rank);
    // Head and frame are cut to their low 16 bits: 65537 would go out as 1.
    row->set_headid(static_cast<uint16_t>(entry.headid));
    row->set_frameid(static_cast<uint16_t>(entry.frameid));
    row->set_topscorebycard(sum32(entry.dailyBasePoints, entry.dailyExPoints));
    row->set_topscorebybomb(entry.dailyTopBomb);
  }
  // After the list: a list built just now has set them.
  for (int band = 0; band < kThresholds; ++band) reply->add_thresholdvalue(sharks.getThreshold(band));
  // Asked of the system, not searched in the rows above, so the cut at kRankShown does not hide
  // the requester's own place.
  reply->set_myrank(sharks.getPlayerDailyRank(low_id(*host)));
  (void)host->send_msg(reply);
}

// Answers once today's list and the requester's stored record are read (at a later tick
// after a start or a first request), so the first answer shows what is stored.
bool on_get_palace_info(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_armedshark_palace_info>& /*msg*/) {
  (void)require_reply<fish_protocols::packetl2c_get_armedshark_palace_info_result>();
  auto sharks = require_sys<ArmedSharkGradeSys>(*GlobalSysMgr::get_instance());
  (void)shark_record(*sharks, *host);  // its stored document is read from now on
  const int32_t id = low_id(*host);
  if (sharks->todaysReadsAnswered(id)) {
    send_palace_info(*sharks, host);
    return true;
  }
  // Remembered now to tell two cases apart later: a host that had a player and lost it gets no
  // answer, while one that had none from the beginning still gets one. The callback holds host as
  // a shared pointer, so the object lives until then.
  const bool was_bound = static_cast<bool>(bound_player(host));
  // The system runs the answer itself, so it outlives it.
  ArmedSharkGradeSys* system = sharks.get();
  sharks->afterTodaysReads(id, [system, host, was_bound, id] {
    if (was_bound && !bound_player(host)) return;  // left meanwhile
    // The system calls this outside the packet handler, so an exception would escape into the
    // system's own run of callbacks; it is logged with the player's id instead.
    try {
      send_palace_info(*system, host);
    } catch (const std::exception& e) {
      get_logger()->errorFmt("palace information of %d: %s", id, e.what());
    }
  });
  return true;
}

bool on_get_history_list(const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_get_armedshark_getHistoryList>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_get_armedshark_getHistoryList_result>();
  auto sharks = require_sys<ArmedSharkGradeSys>(*GlobalSysMgr::get_instance());
  (void)shark_record(*sharks, *host);  // cached from now on, as for the information
  reply->set_type(msg->type());
  // Only type 1 selects the card hands. Each other value, 0 or 2 for example, gets the lottery
  // list, with the requested type echoed back unchanged.
  if (msg->type() == kCardHistory) {
    for (const fish_armedshark_grade::SharkCardHistoryItem& item : sharks->getCardHistory()) {
      fish_protocols::ArmedSharkCardHistory* row = reply->add_getcardhistorylist();
      row->set_nickname(listed_name(*host, item.playerId, item.nickName));
      row->set_fishid(item.fishId);
      row->set_cards(item.hand.packedCards);
      row->set_cardtype(item.hand.cardType);
      row->set_points(sum32(item.hand.basePoints, item.hand.exPoints));
      row->set_count(item.hand.count);
    }
  } else {
    for (const fish_armedshark_grade::SharkLotteryHistoryItem& item : sharks->getLotteryHistory()) {
      fish_protocols::ArmedSharkLotteryHistory* row = reply->add_lotteryhistory();
      row->set_nickname(listed_name(*host, item.playerId, item.nickName));
      row->set_keyid(item.keyId);
      row->set_gold(item.gold);
    }
  }
  (void)host->send_msg(reply);
  return true;
}

bool on_call_bomb_aircraft(const boost::shared_ptr<i_game_player>& host,
                           const boost::shared_ptr<fish_protocols::packetc2l_armedshark_palace_call_bomb_aircraft>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_armedshark_palace_call_bomb_aircraft_result>();
  auto sharks = require_sys<ArmedSharkGradeSys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> bound = bound_player(host);
  fish_space::item_owner* const player = fish_space::item_owner_or_null(bound.get());

  const std::vector<int32_t> fish_ids(msg->fishid().begin(), msg->fishid().end());
  fish_armedshark_grade::SharkBombResult outcome;
  // player may be null here; callBomb gets it all the same and its code decides the reply. outcome
  // is read only when that code is kReplySuccess.
  const int code = sharks->callBomb(player, msg->calltype(), msg->bombtype(), fish_ids, outcome);
  reply->set_result(code);
  // The reply can go to the whole table, so it has to name the caller. Call type and bomb type are
  // echoed on refusals too.
  reply->set_playerid(low_id(*host));
  reply->set_calltype(msg->calltype());
  reply->set_bombtype(msg->bombtype());
  if (code == kReplySuccess) {
    reply->mutable_fishids()->Add(outcome.killedFishIds.begin(), outcome.killedFishIds.end());
    reply->set_points(outcome.bombPoints);
    reply->set_score(outcome.wonGold);
    reply->set_giftpoints(outcome.bombGiftPoints);
  }
  // The table sees every call of a seated player, refused ones too.
  if (i_player_table* table = player ? player->get_table() : nullptr) {
    // Without a player or a table there is nobody else to tell, and the reply goes to the
    // requester alone.
    table->broadcast(static_cast<uint16_t>(reply->packet_id()), reply);
  } else {
    (void)host->send_msg(reply);
  }
  return true;
}

bool on_palace_lottery(const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_armedshark_palace_lottery>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_armedshark_palace_lottery_result>();
  auto sharks = require_sys<ArmedSharkGradeSys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> bound = bound_player(host);
  fish_space::item_owner* const player = fish_space::item_owner_or_null(bound.get());

  // Filled by keyLottery and sent only on success; after a refusal the reply carries the code and
  // the key but no gold.
  int32_t gold = 0;
  const int code = sharks->keyLottery(player, msg->keyid(), gold);
  reply->set_result(code);
  reply->set_keyid(msg->keyid());
  if (code == kReplySuccess) reply->set_gold(gold);
  // After the draw, which a win has already taken out of it; the client reads 32 bits.
  const int64_t jackpot = sharks->jackpot_bound() ? sharks->get_jackpot() : 0;
  // Keeps the low 32 bits: a jackpot of 3000000000 goes out as -1294967296, which the client has
  // to read as unsigned, and 4294967301 goes out as 5. Before the jackpot is bound the value is 0.
  reply->set_curjackpot(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(jackpot))));
  (void)host->send_msg(reply);
  return true;
}

// Executes happen in the kills (a type-20 bullet on the giant shark): the request only
// answers.
bool on_palace_execute(const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_armedshark_palace_execute>& /*msg*/) {
  // The reply leaves with no field set. The system is looked up as in the other handlers, but its
  // result is not used.
  auto reply = require_reply<fish_protocols::packetl2c_armedshark_palace_execute_result>();
  (void)require_sys<ArmedSharkGradeSys>(*GlobalSysMgr::get_instance());
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define ARMEDSHARK_GRADE_PACKETS(REQUEST, REPLY)                                                 \
  REQUEST(packetc2l_get_armedshark_palace_info, on_get_palace_info, any_host)                   \
  REPLY(packetl2c_get_armedshark_palace_info_result)                                             \
  REQUEST(packetc2l_get_armedshark_getHistoryList, on_get_history_list, any_host)               \
  REPLY(packetl2c_get_armedshark_getHistoryList_result)                                          \
  REQUEST(packetc2l_armedshark_palace_call_bomb_aircraft, on_call_bomb_aircraft, any_host)      \
  REPLY(packetl2c_armedshark_palace_call_bomb_aircraft_result)                                   \
  REQUEST(packetc2l_armedshark_palace_lottery, on_palace_lottery, any_host)                     \
  REPLY(packetl2c_armedshark_palace_lottery_result)                                              \
  REQUEST(packetc2l_armedshark_palace_execute, on_palace_execute, any_host)                     \
  REPLY(packetl2c_armedshark_palace_execute_result)

// Expands the pairs above into armedshark_grade_packet_lines, the name the feature's declaration
// points to. A new packet needs its REQUEST line with the handler and its REPLY line there, or
// this list does not register it.
BRINE_PACKET_LIST(armedshark_grade_packet_lines, ARMEDSHARK_GRADE_PACKETS)
