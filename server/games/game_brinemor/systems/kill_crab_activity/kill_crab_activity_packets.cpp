/*
 * Answers the kill crab activity's client requests and lists them for registration. Each handler
 * obtains its reply before it calls KillCrabActivitySys, which holds the activity's state; the
 * handlers keep none between calls. The attack and ranking handlers copy the system's answers into
 * a reply and send it, while the information handler leaves the sending to the system. The macro
 * list at the end ties each request to its handler.
 */
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_packets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fish_activity2.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"

namespace fish_space {
namespace {

constexpr int kHarmThresholds = 4;

// A refused attack still returns true: the refusal travels to the client as the result code.
bool on_attack_crab(const boost::shared_ptr<i_game_player>& host,
                    const boost::shared_ptr<fish_protocols::packetc2l_req_attack_crab>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_req_attack_crab_result>();
  auto crab = require_sys<KillCrabActivitySys>(*GlobalSysMgr::get_instance());
  const boost::shared_ptr<logic_player> bound = bound_player(host);
  // `player` is a raw pointer obtained through `bound`, so `bound` must stay in scope until
  // attackCrab returns.
  fish_space::item_owner* const player = fish_space::item_owner_or_null(bound.get());

  KillCrabActivitySys::AttackCrabResult outcome;
  const int code = crab->attackCrab(player, msg->attackop(), &outcome);
  reply->set_result(code);
  // On any other code the reply carries the result alone, with the outcome fields left unset.
  if (code == kReplySuccess) {
    reply->set_attackop(msg->attackop());
    reply->set_harmvalue(outcome.harmValue);
    reply->set_isdie(outcome.isDie);
    reply->set_curlifeid(outcome.curLifeId);
    reply->set_prelifeid(outcome.preLifeId);
    reply->set_rewardid(outcome.rewardId);
    reply->set_rewardcount(outcome.rewardCount);
    reply->set_curlife(outcome.curLife);
    // Flattens the counts into repeated ids: life id 3 with count 2 is sent as 3, 3. A count of 0
    // adds nothing.
    for (const auto& [life_id, count] : outcome.kills) {
      for (int32_t i = 0; i < count; ++i) reply->add_killlist(life_id);
    }
  }
  (void)host->send_msg(reply);
  return true;
}

bool on_crab_harm_rank(const boost::shared_ptr<i_game_player>& host,
                       const boost::shared_ptr<fish_protocols::packetc2l_req_crab_harm_rank>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_req_crab_harm_rank_result>();
  auto crab = require_sys<KillCrabActivitySys>(*GlobalSysMgr::get_instance());

  const KillCrabActivitySys::rank_list& ranking = crab->getRankList();
  // Caps places, not rows: with 5 places shown and one of them null, 4 rows go out. Each row
  // carries its entry's stored rank, not its index.
  const std::size_t shown = std::min(ranking.size(), kRankShown);
  for (std::size_t i = 0; i < shown; ++i) {
    if (!ranking[i]) continue;  // its place stays used
    const fish_kill_crab::HarmRank& entry = *ranking[i];
    fish_protocols::CrabRankInfo* row = reply->add_ranklist();
    row->set_nickname(listed_name(*host, entry.playerId, entry.nickName));
    row->set_harmvalue(entry.harmValue);
    row->set_playerid(entry.playerId);
    row->set_rank(entry.rank);
  }
  // Sent even when the ranking is empty; bands 0 to 3 go out in order, so a value's position is
  // its band.
  for (int band = 0; band < kHarmThresholds; ++band) reply->add_thresholdvalue(crab->getThresholdValue(band));
  const int32_t id = low_id(*host);
  // Without a record for this player, both self fields stay unset.
  if (const auto record = crab->getCrabPlayer(id)) {
    reply->set_selfharmvalue(record->harmValue->get());
    reply->set_selfrank(crab->getPlayerRank(id));
  }
  (void)host->send_msg(reply);
  return true;
}

// The reply obtained here is discarded; requiring it first ends the request before the system is
// asked to send anything if it is missing.
bool on_get_crab_info(const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_get_crab_info>& /*msg*/) {
  (void)require_reply<fish_protocols::packetl2c_syn_crab_info>();
  require_sys<KillCrabActivitySys>(*GlobalSysMgr::get_instance())->sendCrabInfo(host.get());
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define KILL_CRAB_ACTIVITY_PACKETS(REQUEST, REPLY)                  \
  REQUEST(packetc2l_req_attack_crab, on_attack_crab, any_host)      \
  REPLY(packetl2c_req_attack_crab_result)                           \
  REQUEST(packetc2l_req_crab_harm_rank, on_crab_harm_rank, any_host) \
  REPLY(packetl2c_req_crab_harm_rank_result)                        \
  REQUEST(packetc2l_get_crab_info, on_get_crab_info, any_host)      \
  REPLY(packetl2c_syn_crab_info)

BRINE_PACKET_LIST(kill_crab_activity_packet_lines, KILL_CRAB_ACTIVITY_PACKETS)
