#include "game_brinemor/proc/proc_fish_protocol.h"

#include "fish_protocol.pb.h"
#include "game_brinemor/proc/packet_lists.h"
#include "game_brinemor/proc/proc_fish_goldfish.h"
#include "game_brinemor/proc/proc_fish_grades.h"
#include "game_brinemor/proc/proc_fish_logic.h"
#include "game_brinemor/proc/proc_fish_looks.h"
#include "game_brinemor/proc/proc_fish_records.h"
#include "game_brinemor/proc/proc_fish_seating.h"
#include "game_brinemor/proc/proc_fish_shop.h"
#include "game_brinemor/proc/proc_fish_state.h"
#include "game_brinemor/proc/proc_fish_trades.h"

// The general messages in registration order: REQUEST(message, handler body) for a
// message the client sends, REPLY(message) for one the module sends or builds by id.
#define FISH_PROTOCOL_PACKETS(REQUEST, REPLY)                            \
  REQUEST(packetc2l_get_room_info, on_get_room_info)                     \
  REPLY(packetl2c_get_room_info_result)                                  \
  REQUEST(packetc2l_enter_table, on_enter_table)                         \
  REPLY(packetl2c_enter_table_result)                                    \
  REQUEST(packetc2l_leave_table, on_leave_table)                         \
  REPLY(packetl2c_leave_table_result)                                    \
  REQUEST(packetc2l_check_state, on_check_state)                         \
  REPLY(packetl2c_check_state_result)                                    \
  REQUEST(packetc2l_buy_item, on_buy_item)                               \
  REPLY(packetl2c_buy_item_result)                                       \
  REQUEST(packetc2l_use_item, on_use_item)                               \
  REQUEST(packetc2l_change_turret, on_change_turret)                     \
  REPLY(packetl2c_change_turret_result)                                  \
  REQUEST(packetc2l_auto_fire, on_auto_fire)                             \
  REPLY(packetl2c_use_item_result)                                       \
  REQUEST(packetc2l_get_shoplist, empty_handler)                         \
  REPLY(packetl2c_get_shoplist_result)                                   \
  REQUEST(packetc2l_get_points_rank, on_get_points_rank)                 \
  REPLY(packetl2c_get_points_rank_result)                                \
  REQUEST(packetc2l_medium_grade_exchange, on_medium_grade_exchange)     \
  REPLY(packetl2c_medium_grade_exchange_result)                          \
  REQUEST(packetc2l_change_table, on_change_table)                       \
  REPLY(packetl2c_change_table_result)                                   \
  REPLY(packetl2c_give_item_result)                                      \
  REPLY(packetl2c_player_auto_levelup)                                   \
  REQUEST(packetc2l_buy_func_item, empty_handler)                        \
  REPLY(packetl2c_buy_func_item_result)                                  \
  REQUEST(packetc2l_turret_levelup, on_turret_levelup)                   \
  REPLY(packetl2c_turret_levelup_result)                                 \
  REQUEST(packetc2l_rand_turret_addition, on_rand_turret_addition)       \
  REPLY(packetl2c_rand_turret_addition_result)                           \
  REQUEST(packetc2l_turret_addition_confirm, on_turret_addition_confirm) \
  REPLY(packetl2c_turret_addition_confirm_result)                        \
  REQUEST(packetc2l_turret_addition_reset, on_turret_addition_reset)     \
  REPLY(packetl2c_turret_addition_reset_result)                          \
  REQUEST(packetc2l_torpedo_exchange, on_torpedo_exchange)               \
  REPLY(packetl2c_torpedo_exchange_result)                               \
  REQUEST(packetc2l_torpedo_compose, on_torpedo_compose)                 \
  REPLY(packetl2c_torpedo_compose_result)                                \
  REQUEST(packetc2l_goldfish_lottery, on_goldfish_lottery)               \
  REPLY(packetl2c_goldfish_lottery_result)                               \
  REQUEST(packetc2l_exchange_dimensity, empty_handler)                   \
  REPLY(packetl2c_exchange_dimensity_result)                             \
  REPLY(packetl2c_bc_table_finish_turntablefish_balance)                 \
  REQUEST(packetc2l_lucky_lottery, on_lucky_lottery)                     \
  REPLY(packetl2c_lucky_lottery_result)                                  \
  REQUEST(packetc2l_syn_record_info, on_syn_record_info)                 \
  REQUEST(packetc2l_change_headid, on_change_headid)                     \
  REPLY(packetl2c_change_headid_result)

namespace fish_space {

#define FISH_PROTOCOL_REQUEST_FACTORY(M, Body) \
  class M##_factory final : public fish_logic_factory<fish_protocols::M, &Body> {};
#define FISH_PROTOCOL_REPLY_FACTORY(M) \
  class M##_factory final : public reply_packet_factory<fish_protocols::M> {};
FISH_PROTOCOL_PACKETS(FISH_PROTOCOL_REQUEST_FACTORY, FISH_PROTOCOL_REPLY_FACTORY)
#undef FISH_PROTOCOL_REQUEST_FACTORY
#undef FISH_PROTOCOL_REPLY_FACTORY

}  // namespace fish_space

void regedit_fish_protocol_packets() {
#define FISH_PROTOCOL_REGEDIT(M, ...) regedit_packet<fish_protocols::M, fish_space::M##_factory>();
  FISH_PROTOCOL_PACKETS(FISH_PROTOCOL_REGEDIT, FISH_PROTOCOL_REGEDIT)
#undef FISH_PROTOCOL_REGEDIT
}
