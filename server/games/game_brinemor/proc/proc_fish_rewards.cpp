#include "game_brinemor/proc/proc_fish_rewards.h"

#include "game_brinemor/player/logic_player.h"

namespace fish_space {

bool on_benefits(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                 const boost::shared_ptr<fish_protocols::packet_c2l_benefits>& /*msg*/) {
  return true;
}

bool on_play_ad_reward(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                       const boost::shared_ptr<fish_protocols::packetc2l_play_ad_reward>& /*msg*/) {
  return true;
}

bool on_receive_redpacket_reward(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                                 const boost::shared_ptr<fish_protocols::packetc2l_receive_redpacket_reward>& /*msg*/) {
  return true;
}

bool on_receive_tommorrow_reward(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                                 const boost::shared_ptr<fish_protocols::packetc2l_receive_tommorrow_reward>& /*msg*/) {
  return true;
}

bool on_req_drop_rate(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                      const boost::shared_ptr<fish_protocols::packetc2l_req_drop_rate>& /*msg*/) {
  return true;
}

bool on_req_lottery_mysterous_shell(
    logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
    const boost::shared_ptr<fish_protocols::packetc2l_req_lottery_mysterous_shell>& /*msg*/) {
  return true;
}

bool on_req_lottery_dice_game(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                              const boost::shared_ptr<fish_protocols::packetc2l_req_lottery_dice_game>& /*msg*/) {
  return true;
}

bool on_egg_treasure_lottery(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                             const boost::shared_ptr<fish_protocols::packetc2l_egg_treasure_lottery>& /*msg*/) {
  return true;
}

bool on_treasure_bowl_lottery(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                              const boost::shared_ptr<fish_protocols::packetc2l_treasure_bowl_lottery>& /*msg*/) {
  return true;
}

bool on_flood_dragon_fly_lottery(logic_player& /*player*/, const boost::shared_ptr<i_game_player>& /*host*/,
                                 const boost::shared_ptr<fish_protocols::packetc2l_flood_dragon_fly_lottery>& /*msg*/) {
  return true;
}

}  // namespace fish_space
