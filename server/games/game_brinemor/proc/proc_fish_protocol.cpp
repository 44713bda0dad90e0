/*
 * Ties the general client messages to their handler bodies and files them with the packet manager.
 * The one list is expanded twice, first into a factory class per message and then into the rows
 * that registration passes on, so the two cannot drift apart. When a listed request arrives, its
 * factory opens the log scope, the frame finds the player and checks for a table where the line
 * says seated, and the body in the feature's own source file does the work. The bodies take their
 * replies from the registry by id, so registration has to come before the first request.
 */
#include "game_brinemor/proc/proc_fish_protocol.h"

#include "fish_protocol.pb.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/proc/proc_fish_goldfish.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/proc/proc_fish_looks.h"
#include "game_brinemor/proc/proc_fish_records.h"
#include "game_brinemor/proc/proc_fish_seating.h"
#include "game_brinemor/proc/proc_fish_shop.h"
#include "game_brinemor/proc/proc_fish_state.h"
#include "game_brinemor/proc/proc_fish_trades.h"

// The general messages in registration order: REQUEST(message, handler body, when it may
// run) for a message the client sends, REPLY(message) for one the module sends or builds
// by id.
#define FISH_PROTOCOL_PACKETS(REQUEST, REPLY) \
  REQUEST(packetc2l_get_room_info, on_get_room_info, in_lobby)                      \
  REPLY(packetl2c_get_room_info_result)                                             \
  REQUEST(packetc2l_enter_table, on_enter_table, in_lobby)                          \
  REPLY(packetl2c_enter_table_result)                                               \
  REQUEST(packetc2l_leave_table, on_leave_table, seated)                            \
  REPLY(packetl2c_leave_table_result)                                               \
  REQUEST(packetc2l_check_state, on_check_state, in_lobby)                          \
  REPLY(packetl2c_check_state_result)                                               \
  REQUEST(packetc2l_buy_item, on_buy_item, in_lobby)                                \
  REPLY(packetl2c_buy_item_result)                                                  \
  REQUEST(packetc2l_use_item, on_use_item, in_lobby)                                \
  REQUEST(packetc2l_change_turret, on_change_turret, in_lobby)                      \
  REPLY(packetl2c_change_turret_result)                                             \
  REQUEST(packetc2l_auto_fire, on_auto_fire, in_lobby)                              \
  REPLY(packetl2c_use_item_result)                                                  \
  REQUEST(packetc2l_get_shoplist, empty_handler, in_lobby)                          \
  REPLY(packetl2c_get_shoplist_result)                                              \
  REQUEST(packetc2l_change_table, on_change_table, in_lobby)                        \
  REPLY(packetl2c_change_table_result)                                              \
  REPLY(packetl2c_give_item_result)                                                 \
  REPLY(packetl2c_player_auto_levelup)                                              \
  REQUEST(packetc2l_buy_func_item, empty_handler, in_lobby)                         \
  REPLY(packetl2c_buy_func_item_result)                                             \
  REQUEST(packetc2l_turret_levelup, on_turret_levelup, in_lobby)                    \
  REPLY(packetl2c_turret_levelup_result)                                            \
  REQUEST(packetc2l_rand_turret_addition, on_rand_turret_addition, in_lobby)        \
  REPLY(packetl2c_rand_turret_addition_result)                                      \
  REQUEST(packetc2l_turret_addition_confirm, on_turret_addition_confirm, in_lobby)  \
  REPLY(packetl2c_turret_addition_confirm_result)                                   \
  REQUEST(packetc2l_turret_addition_reset, on_turret_addition_reset, in_lobby)      \
  REPLY(packetl2c_turret_addition_reset_result)                                     \
  REQUEST(packetc2l_torpedo_exchange, on_torpedo_exchange, in_lobby)                \
  REPLY(packetl2c_torpedo_exchange_result)                                          \
  REQUEST(packetc2l_torpedo_compose, on_torpedo_compose, in_lobby)                  \
  REPLY(packetl2c_torpedo_compose_result)                                           \
  REQUEST(packetc2l_goldfish_lottery, on_goldfish_lottery, seated)                  \
  REPLY(packetl2c_goldfish_lottery_result)                                          \
  REQUEST(packetc2l_exchange_dimensity, empty_handler, in_lobby)                    \
  REPLY(packetl2c_exchange_dimensity_result)                                        \
  REPLY(packetl2c_bc_table_finish_turntablefish_balance)                            \
  REQUEST(packetc2l_syn_record_info, on_syn_record_info, in_lobby)                  \
  REQUEST(packetc2l_change_headid, on_change_headid, in_lobby)                      \
  REPLY(packetl2c_change_headid_result)

// Stands outside fish_space because the macro opens that namespace itself and defines
// fish_protocol_packet_lines at the scope where it is used. The leave_table entry, for example,
// yields the class packetc2l_leave_table_factory and a row marked seated, so a player at no table
// gets true and the body is not run. An in_lobby line makes no table check, and its body may meet
// a player with or without one. Listing a message twice does not compile, as its factory class
// would be defined twice. A request given empty_handler still passes through the frame but sends
// nothing.
BRINE_PACKET_LIST(fish_protocol_packet_lines, FISH_PROTOCOL_PACKETS)

void regedit_fish_protocol_packets() {
  // Passes on the rows in list order; no handler body runs here. The REPLY rows matter as much as
  // the requests: without the one for packetl2c_change_headid_result, require_reply in
  // on_change_headid would have nothing to create and would throw before the head changes.
  regedit_packet_lines(fish_protocol_packet_lines(), *packet_manager::get_instance());
}
