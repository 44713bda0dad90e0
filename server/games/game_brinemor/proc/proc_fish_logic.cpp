/*
 * Declares the table-play packets as one macro list and turns it into the lines that the registry
 * files. Each request line ties a message to its handler body and to the state the player must be
 * in, while a reply line only makes a message known by its id. The handler frame reads that state
 * before the body runs, so the bodies rely on what their line says. Two helpers serve handlers:
 * one gets from a host player to the game's player, the other picks the name under which a player
 * is listed.
 */
#include "game_brinemor/proc/proc_fish_logic.h"

#include "fish_logic.pb.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/proc/packet_registry.h"
#include "game_brinemor/proc/proc_fish_play.h"
#include "game_brinemor/proc/proc_fish_rewards.h"

// The table-play messages in registration order: REQUEST(message, handler body, when it
// may run) for a message the client sends, REPLY(message) for one the module sends.
#define FISH_LOGIC_PACKETS(REQUEST, REPLY) \
  REQUEST(packetc2l_get_scene_info, on_get_scene_info, seated)                              \
  REPLY(packetl2c_get_scene_info_result)                                                    \
  REQUEST(packetc2l_hit_fish, on_hit_fish, in_lobby)                                        \
  REQUEST(packetc2l_hit_fishs, on_hit_fishs, seated)                                        \
  REQUEST(packetc2l_manual_fire, on_manual_fire, seated)                                    \
  REQUEST(packetc2l_change_rate, on_change_rate, seated)                                    \
  REQUEST(packetc2l_lock_fish, on_lock_fish, seated)                                        \
  REQUEST(packetc2l_sync_gold, on_sync_gold, seated)                                        \
  REPLY(packetl2c_bc_enter_seat)                                                            \
  REPLY(packetl2c_bc_leave_seat)                                                            \
  REPLY(packetl2c_bc_change_rate)                                                           \
  REPLY(packetl2c_bc_create_fish)                                                           \
  REPLY(packetl2c_bc_manual_fire)                                                           \
  REPLY(packetl2c_bc_fish_die)                                                              \
  REPLY(packetl2c_bc_bullet_explode)                                                        \
  REPLY(packetl2c_bc_change_attr)                                                           \
  REPLY(packetl2c_bc_create_generator)                                                      \
  REPLY(packetl2c_bc_change_scene)                                                          \
  REPLY(packetl2c_bc_using_item)                                                            \
  REPLY(packetl2c_bc_stop_using_item)                                                       \
  REPLY(packetl2c_bc_changeturret)                                                          \
  REPLY(packetl2c_bc_lock_fish)                                                             \
  REPLY(packetl2c_bc_freeze)                                                                \
  REPLY(packetl2c_bc_fishs_die)                                                             \
  REPLY(packetl2c_bc_specialfish_die)                                                       \
  REPLY(packetl2c_bc_change_scene_bg)                                                       \
  REPLY(packetl2c_bc_scene_time)                                                            \
  REPLY(packetl2c_bc_hit_fishs)                                                             \
  REPLY(packetl2c_bc_turret_rotate)                                                         \
  REPLY(packetl2c_bc_change_max_power)                                                      \
  REPLY(packetl2c_bc_finish_boss_scene)                                                     \
  REPLY(packetl2c_bc_table_lottery)                                                         \
  REPLY(packetl2c_kill_goldfish)                                                            \
  REPLY(packetl2c_bc_change_jackpot)                                                        \
  REPLY(packetl2c_robot_enter)                                                              \
  REPLY(packetl2c_robot_leave)                                                              \
  REQUEST(packetc2l_req_drop_rate, on_req_drop_rate, in_lobby)                              \
  REPLY(packetl2c_req_drop_rate_result)                                                     \
  REQUEST(packet_c2l_benefits, on_benefits, in_lobby)                                       \
  REPLY(packet_l2c_benefits_result)                                                         \
  REPLY(packetl2c_bc_table_kill_chipfish)                                                   \
  REPLY(packetl2c_bc_table_kill_turntablefish)                                              \
  REPLY(packetl2c_notify_bullet_explode)                                                    \
  REQUEST(packetc2l_play_ad_reward, on_play_ad_reward, in_lobby)                            \
  REPLY(packetl2c_play_ad_reward_result)                                                    \
  REQUEST(packetc2l_receive_redpacket_reward, on_receive_redpacket_reward, in_lobby)        \
  REPLY(packetl2c_receive_redpacket_reward_result)                                          \
  REQUEST(packetc2l_change_room_rate, on_change_room_rate, in_lobby)                        \
  REPLY(packetl2c_change_room_rate_result)                                                  \
  REQUEST(packetc2l_change_bullet_power, on_change_bullet_power, in_lobby)                  \
  REPLY(packetl2c_change_bullet_power_result)                                               \
  REPLY(packetl2c_send_item)                                                                \
  REQUEST(packetc2l_receive_tommorrow_reward, on_receive_tommorrow_reward, in_lobby)        \
  REPLY(packetl2c_receive_tommorrow_reward_result)

// Expands the list into fish_logic_packet_lines. The last word of a request is a promise to its
// body: on_hit_fishs is seated and can count on a table, while on_hit_fish is in_lobby and also
// runs for a player without one, so it has to check for itself. Before changing in_lobby to
// seated, remember that an unseated player's packet is then answered true without reaching the
// body. If two lines carry the same id, the earlier one keeps it, so order matters there.
BRINE_PACKET_LIST(fish_logic_packet_lines, FISH_LOGIC_PACKETS)

boost::shared_ptr<fish_space::logic_player> bound_player(const boost::shared_ptr<i_game_player>& host) {
  // An empty host gives an empty result. Otherwise the pointer returned is the logic_player, but
  // the reference count is the handler's, so holding the result keeps the handler alive and no
  // second owner ever deletes the player. Callers should test the result before use, as it also
  // compares null when logic_of finds no player.
  if (!host) return boost::shared_ptr<fish_space::logic_player>();
  // The player shares the ownership of the handler it is.
  return boost::shared_ptr<fish_space::logic_player>(host->get_phandler(), fish_space::logic_of(host.get()));
}

// The requester's flag decides, not the listed player's: with it off the nickname is returned
// unchanged, even if empty, and with it on the id takes its place. The id is cut to its low 32
// bits and printed as signed, the same width on_goldfish_lottery sends as playerid. So 4294967301
// (2^32 + 5) is listed as "5", and 3000000000 as "-1294967296".
std::string listed_name(i_game_player& requester, int64_t player_id, const std::string& nickname) {
  if (!requester.show_id_flag()) return nickname;
  return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(player_id)));
}

// Files this one family in the shared packet manager. The same list is also named in
// packet_lists.cpp, so if it has been filed from there already, the first factories stay and each
// id is logged as taken.
void regedit_fish_logic_packets() { regedit_packet_lines(fish_logic_packet_lines(), *packet_manager::get_instance()); }
