/*
 * Answers the client's freedom match requests by handing them to the match system and copying the
 * player's record into the reply. Each handler fetches the system anew, and the record is looked
 * up by room and the host's low id. Information and join also need the bound logic_player, while
 * bullet sync and settlement work from the record alone. The macro list at the end pairs each
 * request with its handler.
 */
#include "game_brinemor/systems/freedom_match/freedom_match_packets.h"

#include <cstdint>

#include "fish_match.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_match_sys.h"

namespace fish_space {
namespace {

using Freedom = FishPlayerFreedomMatchProxy;

// The join result when the host has no logic_player and joinMatch is never called; otherwise the
// result is joinMatch's own.
constexpr int32_t kRefused = 2;

// Built and sent by the system; nothing for a host player without a logic_player.
bool on_get_info(const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_get_freedom_match_info>& msg) {
  (void)require_reply<fish_protocols::packetl2c_get_freedom_match_info_result>();
  // The reply required just before is not used here, because the system sends its own; asking for
  // it makes a missing one fail before the system does anything.
  auto freedom = require_sys<FreedomMatchSys>(*GlobalSysMgr::get_instance());
  if (const boost::shared_ptr<logic_player> player = bound_player(host)) freedom->sendMatchInfo(item_owner_of(*player), msg->roomid());
  return true;
}

bool on_syn_bullet(const boost::shared_ptr<i_game_player>& host,
                   const boost::shared_ptr<fish_protocols::packetc2l_syn_freedom_match_bullet>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_syn_freedom_match_bullet_result>();
  auto freedom = require_sys<FreedomMatchSys>(*GlobalSysMgr::get_instance());
  // The lookup needs no logic_player, so an unbound host still gets an answer.
  const FreedomMatchSys::record_ptr record = freedom->getPlayer(msg->roomid(), low_id(*host));
  reply->set_roomid(msg->roomid());
  // Without a record for this room the reply still goes out, with 0 bullets.
  reply->set_bulletcount(record ? static_cast<int32_t>(record->get_int(Freedom::bulletCount)) : 0);
  (void)host->send_msg(reply);
  return true;
}

bool on_join(const boost::shared_ptr<i_game_player>& host,
             const boost::shared_ptr<fish_protocols::packetc2l_join_freedom_match>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_join_freedom_match_result>();
  auto freedom = require_sys<FreedomMatchSys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> player = bound_player(host);
  // Has to run before the record is read below, since the reply reports the counts as the attempt
  // left them.
  reply->set_result(player ? freedom->joinMatch(item_owner_of(*player), msg->roomid()) : kRefused);
  reply->set_roomid(msg->roomid());
  reply->set_playerid(low_id(*host));
  // The values left after the attempt, refused or not.
  if (const FreedomMatchSys::record_ptr record = freedom->getPlayer(msg->roomid(), low_id(*host))) {
    reply->set_joincount(static_cast<int32_t>(record->get_int(Freedom::joinCount)));
    reply->set_bulletcount(static_cast<int32_t>(record->get_int(Freedom::bulletCount)));
    reply->set_curscore(static_cast<int32_t>(record->get_int(Freedom::score)));
    // The stored value is a double and the cast drops the fraction: 59.9 seconds are sent as 59.
    reply->set_leftsecond(static_cast<int32_t>(record->get_double(Freedom::leftSecond)));
  }
  // The table is null for an unbound host as well as for a player who sits at none, so both take
  // the direct send below and the requester is answered either way.
  if (i_player_table* table = player ? item_owner_of(*player).get_table() : nullptr) {
    (void)table->send_to_seats(static_cast<uint16_t>(reply->packet_id()), reply, 0);
  } else {
    (void)host->send_msg(reply);
  }
  return true;
}

// No reply of its own: a settled run is told by the system's end notice.
bool on_do_balance(const boost::shared_ptr<i_game_player>& host,
                   const boost::shared_ptr<fish_protocols::packetc2l_freedom_match_do_balance>& msg) {
  auto freedom = require_sys<FreedomMatchSys>(*GlobalSysMgr::get_instance());
  // A player without a record in this room has nothing to settle; the request then ends quietly
  // and still counts as handled.
  if (const FreedomMatchSys::record_ptr record = freedom->getPlayer(msg->roomid(), low_id(*host))) {
    freedom->settlePlayer(record, FreedomMatchSys::kReasonAsked);
  }
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define FREEDOM_MATCH_PACKETS(REQUEST, REPLY)                              \
  REQUEST(packetc2l_get_freedom_match_info, on_get_info, any_host)         \
  REPLY(packetl2c_get_freedom_match_info_result)                           \
  REQUEST(packetc2l_syn_freedom_match_bullet, on_syn_bullet, any_host)     \
  REPLY(packetl2c_syn_freedom_match_bullet_result)                         \
  REQUEST(packetc2l_join_freedom_match, on_join, any_host)                 \
  REPLY(packetl2c_join_freedom_match_result)                               \
  REQUEST(packetc2l_freedom_match_do_balance, on_do_balance, any_host)     \
  REPLY(packetl2c_freedom_match_end_notify)

// Builds the function named in the feature's declaration from the list above. The end notice is
// listed although no handler here sends it, because the match system does.
BRINE_PACKET_LIST(freedom_match_packet_lines, FREEDOM_MATCH_PACKETS)
