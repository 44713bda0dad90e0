/*
 * Answers the qualifying requests by asking QualifyingSys and copying its results into protocol
 * messages. The information request is passed on whole, since the system sends that reply itself,
 * while the rank list and the reward are built and sent here. One helper fills both the listed
 * rows and the asking player's own row, so the two carry the same fields.
 */
#include "game_brinemor/systems/qualifying/qualifying_packets.h"

#include <algorithm>
#include <cstddef>

#include "fish_activity2.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/qualifying/qualifying_sys.h"

namespace fish_space {
namespace {

using fish_qualifying::QualifyingRank;
using fish_qualifying::QualifyingSys;


// `division` stays unset.
void fill_qualifying_rank(fish_protocols::qualifyingRankInfo& row, const QualifyingRank& entry,
                          const std::string& name) {
  row.set_playerid(entry.playerId);
  row.set_nickname(name);
  // Goes through uint8_t because the entry holds the level in a signed byte: a level of 200 is
  // kept there as -56 and is sent as 200 again.
  row.set_vip(static_cast<uint8_t>(entry.vip));
  row.set_headid(entry.headid);
  row.set_frameid(entry.frameid);
  row.set_score(entry.score);
  row.set_rank(entry.rank);
}

bool on_qualifying_info(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_qualifying_info>& /*msg*/) {
  // The handler reports true whether or not the system chose to send anything.
  require_sys<QualifyingSys>(*GlobalSysMgr::get_instance())->sendQualifyingInfo(host.get());
  return true;
}

bool on_qualifying_rank(const boost::shared_ptr<i_game_player>& host,
                        const boost::shared_ptr<fish_protocols::packetc2l_get_qualifying_rank>& /*msg*/) {
  auto reply = require_reply<fish_protocols::packetl2c_get_qualifying_result>();
  auto qualifying = require_sys<QualifyingSys>(*GlobalSysMgr::get_instance());

  // A null list is no error: the reply then has no listed rows but still carries the player's own
  // row and the thresholds.
  if (const QualifyingSys::rank_list* list = qualifying->getRankList(0)) {
    // The cap limits the listed rows alone; a player placed below it still gets his real rank in
    // his own row.
    const std::size_t shown = std::min(list->size(), kRankShown);
    for (std::size_t i = 0; i < shown; ++i) {
      const QualifyingRank& entry = *(*list)[i];
      // Listed names pass through listed_name, which is given the viewer and the row's player; the
      // viewer's own row below uses the plain nickname.
      fill_qualifying_rank(*reply->add_ranklist(), entry, listed_name(*host, entry.playerId, entry.nickName));
    }
  }
  const int32_t id = low_id(*host);
  if (const QualifyingSys::rank_ptr entry = qualifying->getPlayerRank(id)) {
    fill_qualifying_rank(*reply->mutable_myrankinfo(), *entry, entry->nickName);
  } else {
    // No entry: his own profile, no score and no place.
    QualifyingRank own;
    // Score and rank keep their defaults of 0, and a rank of 0 tells the client that the player
    // has no place.
    own.playerId = id;
    own.nickName = host->get_nickname();
    // A host without a logic_player has no profile to read, so vip, head and frame stay 0 and the
    // row is sent with id and nickname.
    if (const boost::shared_ptr<logic_player> player = bound_player(host)) {
      const play::player_identity& who = fish_space::item_owner_of(*player);
      own.vip = static_cast<int8_t>(who.get_vip_level());
      own.headid = who.headid().get();
      own.frameid = who.frameid().get();
    }
    fill_qualifying_rank(*reply->mutable_myrankinfo(), own, own.nickName);
  }
  // Thresholds are sent by position: the value at index 0 belongs to band 0, and the last one to
  // band kBands - 1.
  for (int band = 0; band < fish_qualifying::kBands; ++band) reply->add_thresholdvalue(qualifying->getRankScore(band));
  (void)host->send_msg(reply);
  return true;
}

bool on_qualifying_reward(const boost::shared_ptr<i_game_player>& host,
                          const boost::shared_ptr<fish_protocols::packetc2l_receive_qualifying_reward>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_receive_qualifying_info_result>();
  auto qualifying = require_sys<QualifyingSys>(*GlobalSysMgr::get_instance());
  // The system decides the claim and its code is passed on unchanged. Type and index are echoed
  // for refused claims too, so the client can tell which reward the result is about.
  reply->set_result(qualifying->receiveReward(host.get(), msg->index(), msg->type()));
  reply->set_type(msg->type());
  reply->set_index(msg->index());
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define QUALIFYING_PACKETS(REQUEST, REPLY)                                   \
  REQUEST(packetc2l_get_qualifying_info, on_qualifying_info, any_host)       \
  REPLY(packetl2c_get_qualifying_info_result)                                \
  REQUEST(packetc2l_get_qualifying_rank, on_qualifying_rank, any_host)       \
  REPLY(packetl2c_get_qualifying_result)                                     \
  REQUEST(packetc2l_receive_qualifying_reward, on_qualifying_reward, any_host) \
  REPLY(packetl2c_receive_qualifying_info_result)

BRINE_PACKET_LIST(qualifying_packet_lines, QUALIFYING_PACKETS)
