/*
 * Turns the activity's client requests into calls on NationalDayActivitySys and its results into
 * reply packets. The draw and exchange handlers build the reply first and wrap it in an answer
 * function, which the system calls at once or after the player's record has been read. The
 * handler's true therefore means the request was taken, not that the reply has gone out.
 */
#include "game_brinemor/systems/national_day_activity/national_day_activity_packets.h"

#include <cstdint>
#include <vector>

#include "fish_activity.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/systems/national_day_activity/national_day_activity_sys.h"

namespace fish_space {
namespace {

bool on_nd_activity_info(const boost::shared_ptr<i_game_player>& host,
                      const boost::shared_ptr<fish_protocols::packetc2l_Nd_get_activity_info>& /*msg*/) {
  require_sys<NationalDayActivitySys>(*GlobalSysMgr::get_instance())->sendActivityInfo(host.get());
  return true;
}

bool on_nd_lottery(const boost::shared_ptr<i_game_player>& host,
                const boost::shared_ptr<fish_protocols::packetc2l_Nd_start_Lottery>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_Nd_start_Lottery_result>();
  // Reply and system are both obtained before the draw starts, so tickets are not spent when
  // either is missing.
  auto national_day = require_sys<NationalDayActivitySys>(*GlobalSysMgr::get_instance());
  const int32_t time = msg->time();
  // Host, reply and time are captured by value because the answer may run after this handler has
  // returned, when the record must first be read.
  auto answer = [host, reply, time](int32_t result, const std::vector<int32_t>& ids) {
    reply->set_result(result);
    reply->set_time(time);
    for (int32_t id : ids) reply->add_rewardid(id);
    (void)host->send_msg(reply);
  };
  // A host without a bound player is refused here, with the requested time still echoed in the
  // reply.
  if (!bound_player(host)) {
    answer(NationalDayActivitySys::kFail, {});
    return true;
  }
  national_day->startLottery(host, time, answer);
  return true;
}

bool on_nd_exchange(const boost::shared_ptr<i_game_player>& host,
                 const boost::shared_ptr<fish_protocols::packetc2l_Nd_item_exchange>& msg) {
  auto reply = require_reply<fish_protocols::packetl2c_Nd_item_exchange_result>();
  auto national_day = require_sys<NationalDayActivitySys>(*GlobalSysMgr::get_instance());
  auto answer = [host, reply](int32_t result, const std::vector<int32_t>& ids) {
    reply->set_result(result);
    reply->mutable_exchangeids()->Reserve(static_cast<int>(ids.size()));
    for (int32_t id : ids) reply->add_exchangeids(id);
    (void)host->send_msg(reply);
  };
  // Type 1 exchanges the one id in the message; any other type asks for as many exchanges as the
  // player can afford.
  const bool single = msg->type() == 1;
  if (!bound_player(host)) {
    if (single) {
      // A refused single exchange still names the requested id, as doExchange does, while the
      // refused full exchange carries an empty list.
      answer(NationalDayActivitySys::kFail, {msg->exchangeid()});
    } else {
      answer(NationalDayActivitySys::kUnknown, {});
    }
    return true;
  }
  if (single) {
    national_day->doExchange(host, msg->exchangeid(), answer);
  } else {
    national_day->itemExchange(host, answer);
  }
  return true;
}

}  // namespace
}  // namespace fish_space

// In registration order, as the game lists them.
#define NATIONAL_DAY_ACTIVITY_PACKETS(REQUEST, REPLY)                                      \
  REPLY(packetl2c_activity_item_change)                                                    \
  REQUEST(packetc2l_start_Sd_Lottery, empty_handler, in_lobby)                             \
  REPLY(packetl2c_start_Sd_Lottery_result)                                                 \
  REQUEST(packetc2l_Sd_item_exchange, empty_handler, in_lobby)                             \
  REPLY(packetl2c_Sd_item_exchange_result)                                                 \
  REQUEST(packetc2l_Nd_get_activity_info, on_nd_activity_info, any_host)                      \
  REPLY(packetl2c_Nd_get_activity_info_result)                                             \
  REQUEST(packetc2l_Nd_start_Lottery, on_nd_lottery, any_host)                                \
  REPLY(packetl2c_Nd_start_Lottery_result)                                                 \
  REQUEST(packetc2l_Nd_item_exchange, on_nd_exchange, any_host)                               \
  REPLY(packetl2c_Nd_item_exchange_result)

// Builds the function that the feature declaration points to from the list above. The two
// summer-day requests are bound to empty_handler in the lobby, the three national-day ones to the
// handlers in this file for any host.
BRINE_PACKET_LIST(national_day_activity_packet_lines, NATIONAL_DAY_ACTIVITY_PACKETS)
