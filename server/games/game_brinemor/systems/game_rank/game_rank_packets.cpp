/*
 * Turns a client's torpedo rank request into one query of GameRankSys and a reply to the same
 * host. The handler copies the rows, the place and the count into the reply, and the macro list at
 * the end ties the request to that handler.
 */
#include "game_brinemor/systems/game_rank/game_rank_packets.h"

#include <vector>

#include "fish_rank.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/game_rank/game_rank_sys.h"

namespace fish_space {
namespace {

bool on_req_torpedo_rank(const boost::shared_ptr<i_game_player>& host,
                         const boost::shared_ptr<fish_protocols::packetc2l_req_torpedo_rank>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_req_torpedo_rank_result>();
  auto ranks = require_sys<GameRankSys>(*GlobalSysMgr::get_instance());
  std::vector<stRankInfo> entries;
  int place = 0;
  // Stays 0 for a requester who is not among the rows, as getTorpedoRank then leaves it alone. The
  // place becomes -1 in that case, and the best player's is 0.
  int count = 0;
  (void)ranks->getTorpedoRank(host.get(), msg->torpedoid(), entries, &place, &count);
  for (std::size_t i = 0; i < entries.size() && i < GameRankSys::kShown; ++i) {
    const stRankInfo& entry = entries[i];
    fish_protocols::RankInfo* row = reply->add_ranklist();
    row->set_playerid(entry.playerId);
    row->set_nickname(listed_name(*host, entry.playerId, entry.nickName));
    row->set_gold(static_cast<int32_t>(entry.count));
    row->set_viplevel(entry.VipLevel);
    row->set_headid(entry.headid);
    row->set_frameid(entry.frameid);
  }
  reply->set_selfrank(place);
  reply->set_selfgold(count);
  reply->set_torpedoid(msg->torpedoid());
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

#define GAME_RANK_PACKETS(REQUEST, REPLY)                                 \
  REQUEST(packetc2l_req_torpedo_rank, on_req_torpedo_rank, any_host)      \
  REPLY(packetl2c_req_torpedo_rank_result)

BRINE_PACKET_LIST(game_rank_packet_lines, GAME_RANK_PACKETS)
