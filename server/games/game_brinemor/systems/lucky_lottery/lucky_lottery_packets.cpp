/*
 * Turns a lottery request into one call of LuckyLotterySys::lottery and sends the result code and
 * the drawn slots back to the requesting host. The packet list at the end ties the request to its
 * handler and names the reply type.
 */
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_packets.h"

#include <vector>

#include "fish_protocol.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"

namespace fish_space {
namespace {

bool on_lucky_lottery(logic_player& player, const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_lucky_lottery>& msg) {
  auto wheel = require_sys<LuckyLotterySys>(*GlobalSysMgr::get_instance());
  auto reply = require_reply<fish_protocols::packetl2c_lucky_lottery_result>();
  reply->set_all(msg->all());
  std::vector<int32_t> drawn;
  reply->set_result(wheel->lottery(&player, msg->all(), drawn));
  // Copied only after lottery has filled the vector: one slot ID per spin, in draw order. It can
  // hold entries beside kNoSlot, when a later draw of the run failed.
  reply->mutable_rewardindex()->Add(drawn.begin(), drawn.end());
  (void)host->send_msg(reply);
  return true;
}

}  // namespace
}  // namespace fish_space

#define LUCKY_LOTTERY_PACKETS(REQUEST, REPLY)               \
  REQUEST(packetc2l_lucky_lottery, on_lucky_lottery, in_lobby) \
  REPLY(packetl2c_lucky_lottery_result)

BRINE_PACKET_LIST(lucky_lottery_packet_lines, LUCKY_LOTTERY_PACKETS)
