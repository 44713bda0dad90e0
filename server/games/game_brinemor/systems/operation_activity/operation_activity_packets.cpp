/*
 * Turns the client's activity overview request into a game event, so that this family needs no
 * knowledge of the individual activities.
 */
#include "game_brinemor/systems/operation_activity/operation_activity_packets.h"

#include "fish_activity2.pb.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/proc/proc_fish_logic.h"

namespace fish_space {
namespace {

bool on_activity_game_info(const boost::shared_ptr<i_game_player>& host,
                           const boost::shared_ptr<fish_protocols::packetc2l_req_activity_game_info>& msg) {
  // The event carries a raw pointer that `host` keeps valid during this call; a listener must not
  // store it for later.
  play::fire(play::activity_info_asked{host.get(), msg->activityid()});
  return true;
}

}  // namespace
}  // namespace fish_space

#define OPERATION_ACTIVITY_PACKETS(REQUEST, REPLY) \
  REQUEST(packetc2l_req_activity_game_info, on_activity_game_info, any_host)

BRINE_PACKET_LIST(operation_activity_packet_lines, OPERATION_ACTIVITY_PACKETS)
