/*
 * Answers the torpedo ranking's requests by translating between the protobuf messages and
 * TorpedoActivitySys. Each handler obtains its reply and the system, copies what the system
 * returns into the reply and sends it to the requester. No state is kept here, and the rules for
 * ranking and paying stay in the system. The macro list at the end ties each request to its
 * handler and each reply to its place in the order.
 */
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_packets.h"

#include <cstdint>
#include <string>

#include "fish_activity.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_activity_sys.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {
namespace {

// The name a torpedo list shows the requester: the id as unsigned decimal under the
// show-id flag, else the nickname.
std::string torpedo_shown_name(i_game_player& requester, int32_t player_id, const std::string& nickname) {
  // The cast decides how a negative id looks: -1 is shown as 4294967295, not with a minus sign.
  return requester.show_id_flag() ? uint_to_string(static_cast<uint32_t>(player_id)) : nickname;
}

bool on_torpedo_rank(const boost::shared_ptr<i_game_player>& host,
                     const boost::shared_ptr<fish_protocols::packetc2l_get_torpedo_rank>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_get_torpedo_rank_result>();
  // The reply and the system are used below without a null check, because a missing one ends the
  // handler at these require_ calls.
  auto torpedo = require_sys<TorpedoActivitySys>(*GlobalSysMgr::get_instance());
  const int32_t rank_type = msg->ranktype();
  // Neither a forced rebuild nor the previous day's list is asked for. fillRankList serves a type
  // it has no own list for from list 6, while the reply still echoes the type requested.
  fish_torpedo_activity::TorpedoRankCursor cursor = torpedo->fillRankList(rank_type, false, false);
  if (cursor.size() > 0) reply->mutable_ranklist()->Reserve(static_cast<int>(cursor.size()));
  for (; cursor.hasNext(); cursor.next()) {
    const fish_torpedo_activity::TorpedoRankEntry& row = cursor.current();
    fish_protocols::TorpedoRankInfo* entry = reply->add_ranklist();
    entry->set_playerid(row.playerId);
    entry->set_nickname(torpedo_shown_name(*host, row.playerId, row.nickName));
    entry->set_gold(row.gold);
    // Going through uint16_t keeps a negative 16-bit id from being sign-extended in the wider
    // field: -1 goes out as 65535. The frame id is treated the same way.
    entry->set_headid(static_cast<uint16_t>(row.headid));
    entry->set_frameid(static_cast<uint16_t>(row.frameid));
    entry->set_viplevel(row.vipLevel);
    entry->set_gender(row.gender);
  }
  reply->set_ranktype(rank_type);
  // The two gold getters create the requester's record when he has none, so a player who never
  // fired a torpedo still gets an answer. getGuaranteedStat only looks for a record and gives 0
  // until it is loaded.
  reply->set_selfrankgold(torpedo->getSelfRankGold(host.get(), rank_type));
  reply->set_selfmaxgold(torpedo->getSelfMaxGold(host.get(), rank_type));
  reply->set_guaranteedstat(torpedo->getGuaranteedStat(host.get(), rank_type));
  (void)host->send_msg(reply);
  return true;
}

bool on_torpedo_changes(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_torpedo_rank_change_list>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_get_torpedo_rank_change_list_result>();
  auto torpedo = require_sys<TorpedoActivitySys>(*GlobalSysMgr::get_instance());
  // This is a reference to the system's own list, so the entries are copied into the reply before
  // anything can append to it. An unknown type gives an empty list, and the reply goes out without
  // entries.
  const fish_torpedo_activity::change_list& changes = torpedo->getChangeList(msg->ranktype());
  if (!changes.empty()) reply->mutable_changelist()->Reserve(static_cast<int>(changes.size()));
  for (const fish_torpedo_activity::stTorpedoRankChangeInfo& change : changes) {
    fish_protocols::TorpedoRankChangeInfo* entry = reply->add_changelist();
    entry->set_playerid(change.playerId);
    entry->set_nickname(torpedo_shown_name(*host, change.playerId, change.nickName));
    entry->set_torpedoid(change.torpedoId);
    // Both amounts are sent as the unsigned value of their 32 bits, so a negative one would arrive
    // as a large positive number: -1 becomes 4294967295.
    entry->set_changegold(static_cast<int64_t>(static_cast<uint32_t>(change.gold)));
    entry->set_changepoint(static_cast<int64_t>(static_cast<uint32_t>(change.rankGold)));
  }
  reply->set_ranktype(msg->ranktype());
  (void)host->send_msg(reply);
  return true;
}

bool on_guaranteed_award(const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_receive_torpedo_guaranteed_award>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_receive_torpedo_guaranteed_award_result>();
  auto torpedo = require_sys<TorpedoActivitySys>(*GlobalSysMgr::get_instance());
  // A refused claim is told through the result code, so the reply is sent and the handler returns
  // true whether or not anything was paid.
  reply->set_result(torpedo->receiveGuaranteedAward(msg->ranktype(), host.get()));
  reply->set_ranktype(msg->ranktype());
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define TORPEDO_ACTIVITY_PACKETS(REQUEST, REPLY)                                         \
  REQUEST(packetc2l_get_torpedo_rank, on_torpedo_rank, any_host)                         \
  REPLY(packetl2c_get_torpedo_rank_result)                                               \
  REQUEST(packetc2l_get_torpedo_rank_change_list, on_torpedo_changes, any_host)          \
  REPLY(packetl2c_get_torpedo_rank_change_list_result)                                   \
  REQUEST(packetc2l_receive_torpedo_guaranteed_award, on_guaranteed_award, any_host)     \
  REPLY(packetl2c_receive_torpedo_guaranteed_award_result)

BRINE_PACKET_LIST(torpedo_activity_packet_lines, TORPEDO_ACTIVITY_PACKETS)
