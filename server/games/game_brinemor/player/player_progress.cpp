// The player's looks, levels and the entry and daily steps.
#include "game_brinemor/player/logic_player.h"

namespace fish_space {

int logic_player::change_head(int32_t /*head_id*/, int32_t /*frame_id*/) { return 2; }
int logic_player::change_turret(int32_t /*turret_id*/, int32_t /*wing_id*/) { return 2; }
void logic_player::grant_vip_profit_items() {}
void logic_player::tidy_items_on_enter() {}
void logic_player::clear_item_93_expiry() {}
void logic_player::reset_daily_counters() {}
void logic_player::refresh_month_card(int32_t kind) {
  if (i_game_player* host = get_player().get()) host->refresh_month_card(kind);
}
void logic_player::answer_item_consume(int32_t /*result*/, int32_t /*item_id*/, int32_t /*count*/,
                                       const std::string& /*text*/) {}

}  // namespace fish_space
