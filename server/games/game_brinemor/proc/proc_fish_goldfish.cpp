/*
 * Runs one golden-fish draw for a seated player and tells the whole table the outcome. The lottery
 * system decides and returns a code and a position, which the handler turns into one reply; a
 * failed draw is broadcast too.
 */
#include "game_brinemor/proc/proc_fish_goldfish.h"

#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "msg_type_def.pb.h"

namespace fish_space {

bool on_goldfish_lottery(logic_player& player, const boost::shared_ptr<i_game_player>& /*host*/,
                         const boost::shared_ptr<fish_protocols::packetc2l_goldfish_lottery>& msg) {
  // A seated line: the frame found the table.
  i_player_table* table = play::seat_of(player).get_table();
  auto reply = require_reply<fish_protocols::packetl2c_goldfish_lottery_result>();
  boost::shared_ptr<PlayerLottery> lottery = require_sys<PlayerLottery>(play::systems_of(player));

  int32_t position = 0;
  const int32_t code = lottery->drawGoldFishLottery(msg->id(), &position);
  // The code is a plain int, so a value the protocol enum does not know is sent as e_rmt_fail.
  reply->set_result(msg_type_def::e_msg_result_def_IsValid(code) ? static_cast<msg_type_def::e_msg_result_def>(code)
                                                                 : msg_type_def::e_rmt_fail);
  reply->set_playerid(static_cast<int32_t>(play::identity_of(player).get_player_id()));
  reply->set_id(msg->id());
  // Left unset on failure, so the starting 0 of position is not sent as a prize.
  if (code == msg_type_def::e_rmt_success) reply->set_rewardid(position);
  table->broadcast(static_cast<uint16_t>(reply->packet_id()), reply);
  return true;
}

}  // namespace fish_space
