/*
 * Answers the four client requests of the arena match by reading or changing the player's arena
 * record through ArenaMatchSys. A handler first obtains the system, and its reply where it builds
 * one, then fills the message from the record or a ranking list and sends it. The information
 * request is the exception: sendMatchInfo builds and sends that message itself. Joining is the one
 * request here that starts a round, and its reply can reach the whole table.
 */
#include "game_brinemor/systems/arena_match/arena_match_packets.h"

#include <cstdint>

#include "fish_match.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_match_sys.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {
namespace {

using Arena = FishPlayerArenaMatchProxy;

constexpr int32_t kResultFail = 2;  // the join of a host player without a logic_player
constexpr int64_t kDay = 86400;
// The history request's types.
constexpr int32_t kLastWeek = 1;
constexpr int32_t kYesterday = 2;
constexpr int32_t kDayBeforeYesterday = 3;

bool on_get_match_info(const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_get_arena_match_info>& /*msg*/) {
  auto arena = require_sys<ArenaMatchSys>(*GlobalSysMgr::get_instance());
  if (const boost::shared_ptr<logic_player> player = bound_player(host)) arena->sendMatchInfo(item_owner_of(*player));
  return true;
}

bool on_syn_bullet(const boost::shared_ptr<i_game_player>& host,
                   const boost::shared_ptr<fish_protocols::packetc2l_syn_arena_match_bullet>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_syn_arena_match_bullet_result>();
  auto arena = require_sys<ArenaMatchSys>(*GlobalSysMgr::get_instance());
  const ArenaMatchSys::record_ptr record = arena->findPlayer(low_id(*host));
  // A player without a record is told 0 bullets; the request is still answered.
  reply->set_bulletcount(record ? static_cast<int32_t>(record->get_int(Arena::bulletCount)) : 0);
  (void)host->send_msg(reply);
  return true;
}

bool on_get_history_rank(const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_get_arena_match_history_rank>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_get_arena_match_history_rank_result>();
  auto arena = require_sys<ArenaMatchSys>(*GlobalSysMgr::get_instance());
  reply->set_type(msg->type());
  const ToolHelper& clock = *ToolHelper::get_instance();
  const int64_t today = static_cast<int64_t>(clock.getTodayZeroTime());
  // Stays null for a type outside the three below. The reply then goes out with the type echoed
  // and an empty list, so the client still gets an answer.
  const fish_arena_match::rank_rows* rows = nullptr;
  switch (msg->type()) {
    // The lists are returned by reference and only pointed at, so no ranking is copied. Weeks are
    // counted by index: in week 120 this asks for week 119.
    case kLastWeek: rows = &arena->getWeekRank(static_cast<int32_t>(clock.getWeekIndex() - 1)); break;
    // Daily lists are keyed by their midnight in seconds, so yesterday is today's midnight less
    // 86400 and the day before it less 172800. A key that is not a midnight would match no day's
    // list.
    case kYesterday: rows = &arena->getDayRank(today - kDay); break;
    case kDayBeforeYesterday: rows = &arena->getDayRank(today - 2 * kDay); break;
    default: break;
  }
  if (rows && !rows->empty()) {
    reply->mutable_ranklist()->Reserve(static_cast<int>(rows->size()));
    for (const auto& row : *rows) {
      // An empty row pointer is skipped, so the reply can hold fewer rows than were reserved.
      if (!row) continue;
      fish_protocols::matchRankInfo* info = reply->add_ranklist();
      info->set_playerid(row->playerId);
      // The name is chosen for the requester, whose host object goes in along with the row's own
      // id and nickname.
      info->set_nickname(listed_name(*host, row->playerId, row->nickName));
      info->set_vip(row->vip);
      info->set_headid(row->headid);
      info->set_frameid(row->frameid);
      info->set_rank(row->rank);
      info->set_score(row->score);
    }
  }
  (void)host->send_msg(reply);
  return true;
}

bool on_join_match(const boost::shared_ptr<i_game_player>& host,
                   const boost::shared_ptr<fish_protocols::packetc2l_join_arena_match>& /*msg*/) {
  // Reply and system are both obtained before joinMatch runs, so a missing one ends the request
  // before a fee is paid or a round begun.
  auto reply = require_reply<fish_protocols::packetl2c_join_arena_match_result>();
  auto arena = require_sys<ArenaMatchSys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> player = bound_player(host);
  const int32_t id = low_id(*host);

  // Must run before the record is read below: a successful join changes the join count, bullets,
  // score and task group that the reply carries.
  reply->set_result(player ? arena->joinMatch(item_owner_of(*player)) : kResultFail);
  reply->set_playerid(id);
  // What the attempt left, refused or not.
  if (const ArenaMatchSys::record_ptr record = arena->findPlayer(id)) {
    reply->set_joincount(static_cast<int32_t>(record->get_int(Arena::joinCount)));
    reply->set_bulletcount(static_cast<int32_t>(record->get_int(Arena::bulletCount)));
    reply->set_curscore(static_cast<int32_t>(record->get_int(Arena::score)));
    reply->set_questgroup(static_cast<int32_t>(record->get_int(Arena::questGroup)));
  }
  // The table is asked for after the join, and an unbound player counts as having none. Players
  // seated with the joiner see his new round through the same reply.
  if (i_player_table* table = player ? item_owner_of(*player).get_table() : nullptr) {
    (void)table->send_to_seats(static_cast<uint16_t>(reply->packet_id()), reply, 0);
  } else {
    (void)host->send_msg(reply);
  }
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define ARENA_MATCH_PACKETS(REQUEST, REPLY)                                  \
  REQUEST(packetc2l_get_arena_match_info, on_get_match_info, any_host)       \
  REPLY(packetl2c_get_arena_match_info_result)                               \
  REQUEST(packetc2l_syn_arena_match_bullet, on_syn_bullet, any_host)         \
  REPLY(packetl2c_syn_arena_match_bullet_result)                             \
  REQUEST(packetc2l_get_arena_match_history_rank, on_get_history_rank, any_host) \
  REPLY(packetl2c_get_arena_match_history_rank_result)                       \
  REQUEST(packetc2l_join_arena_match, on_join_match, any_host)               \
  REPLY(packetl2c_join_arena_match_result)                                   \
  REPLY(packetl2c_arena_match_end_notify)                                    \
  REPLY(packetl2c_notify_arena_match_add_bullet)

// Defines the function the feature's declaration points to. A new request needs its handler above
// and its REQUEST line in the list, followed by the REPLY line of its answer.
BRINE_PACKET_LIST(arena_match_packet_lines, ARENA_MATCH_PACKETS)
