#include "game_brinemor/proc/proc_fish_rewards.h"

#include <type_traits>
#include <vector>

#include "fish_logic.pb.h"
#include "fish_type_def.pb.h"
#include "game_brinemor/player/benefits_mgr.h"
#include "game_brinemor/player/drop_rate_mgr.h"
#include "game_brinemor/player/envelope_rooms.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/proc/proc_fish_logic.h"

namespace fish_space {
namespace {

namespace fp = fish_protocols;

// The reply column of a request whose manager sends whatever answer there is; its
// result is not looked at, so a refusal goes unanswered.
struct no_reply {};

// Runs Call on what the line asks; with a reply, the reply is made before the call
// (a reply that cannot be made changes nothing) and sent to the requesting host player.
template <class R, auto Call, class S, class M>
bool call_and_answer(S& asked, const boost::shared_ptr<i_game_player>& host, const M& msg) {
  if constexpr (std::is_same_v<R, no_reply>) {
    (void)Call(asked, msg);
  } else {
    const boost::shared_ptr<R> reply = require_reply<R>();
    Call(asked, msg, *reply);
    (void)host->send_msg(reply);
  }
  return true;
}

// One handler body: S is the system of the player's registry (absent: the guard's error
// and false).
template <class S, class R, auto Call, class M>
bool reward_body(logic_player& player, const boost::shared_ptr<i_game_player>& host, const boost::shared_ptr<M>& msg) {
  const boost::shared_ptr<S> asked = require_sys<S>(play::systems_of(player));
  return call_and_answer<R, Call>(*asked, host, *msg);
}

// The calls. The request's `double` of the advertisement is not read: it is watched on
// the client either way.
void alms(BenefitsMgr& alms_mgr, const fp::packet_c2l_benefits& msg, fp::packet_l2c_benefits_result& reply) {
  reply.set_result(alms_mgr.receiveAlms(msg.double_()));
}
void ad_reward(BenefitsMgr& benefits, const fp::packetc2l_play_ad_reward&, fp::packetl2c_play_ad_reward_result& reply) {
  reply.set_result(benefits.receiveAdReward());
}
void tomorrow_gift(BenefitsMgr& benefits, const fp::packetc2l_receive_tommorrow_reward&,
                   fp::packetl2c_receive_tommorrow_reward_result& reply) {
  reply.set_result(benefits.receiveTomorrowGift());
}
// The list is taken after the reward, so it shows the state the reward left.
void red_envelope(envelope_rooms& envelopes, const fp::packetc2l_receive_redpacket_reward&,
                  fp::packetl2c_receive_redpacket_reward_result& reply) {
  int32_t reward_index = 0;
  reply.set_result(envelopes.receiveReward(reward_index));
  reply.set_rewardindex(reward_index);
  std::vector<envelope_rooms::envelope_info> rooms;
  (void)envelopes.fillRedEnvelopeInfo(rooms);
  reply.mutable_redenvlopeinfos()->Reserve(static_cast<int>(rooms.size()));
  for (const envelope_rooms::envelope_info& room : rooms) {
    fp::redEnvlopeInfo* info = reply.add_redenvlopeinfos();
    info->set_roomid(room.roomid);
    info->set_curgeer(room.gear);
    info->set_redenvelopeacc(room.acc);
  }
}
void drop_rate(DropRateMgr& drops, const fp::packetc2l_req_drop_rate&) { drops.sendDropRate(); }

}  // namespace

// handler, request, what it asks, call, reply built here.
#define FISH_REWARD_HANDLERS(LINE)                                                                              \
  LINE(on_benefits, packet_c2l_benefits, BenefitsMgr, alms, fp::packet_l2c_benefits_result)                    \
  LINE(on_play_ad_reward, packetc2l_play_ad_reward, BenefitsMgr, ad_reward, fp::packetl2c_play_ad_reward_result)  \
  LINE(on_receive_redpacket_reward, packetc2l_receive_redpacket_reward, envelope_rooms, red_envelope,            \
       fp::packetl2c_receive_redpacket_reward_result)                                                           \
  LINE(on_receive_tommorrow_reward, packetc2l_receive_tommorrow_reward, BenefitsMgr, tomorrow_gift,              \
       fp::packetl2c_receive_tommorrow_reward_result)                                                           \
  LINE(on_req_drop_rate, packetc2l_req_drop_rate, DropRateMgr, drop_rate, no_reply)

#define FISH_REWARD_HANDLER(name, M, S, call, R)                                                   \
  bool name(logic_player& player, const boost::shared_ptr<i_game_player>& host,                    \
            const boost::shared_ptr<fish_protocols::M>& msg) {                                      \
    return reward_body<S, R, &call>(player, host, msg);                                            \
  }
FISH_REWARD_HANDLERS(FISH_REWARD_HANDLER)
#undef FISH_REWARD_HANDLER
#undef FISH_REWARD_HANDLERS

}  // namespace fish_space
