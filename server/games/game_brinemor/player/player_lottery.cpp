#include "game_brinemor/player/player_lottery.h"

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/sys_player.h"

namespace {
const fish_space::saved_row kRows[] = {
    {"goldfishkillcount", e_field_int32, nullptr},
    {"lotteryPool", e_field_int32, nullptr},
    {"m_lotteryCount", e_field_int32, nullptr},
    {"lotteryValuePool", e_field_int32, nullptr},
};
}  // namespace

void PlayerLottery::init() { declare_on_player(*this, kRows, std::size(kRows)); }

void PlayerLottery::add_golden_fish_kill(int32_t amount) {
  fish_space::logic_player* player = sys_player(*this);
  if (!player || field_count() == 0) return;
  fish_space::set_field_int(field(goldfishkillcount), fish_space::field_int(field(goldfishkillcount)) + 1);
  fish_space::set_field_int(field(lotteryPool), fish_space::field_int(field(lotteryPool)) + amount);
  fish_space::set_field_int(field(lotteryValuePool), fish_space::field_int(field(lotteryValuePool)) + amount);
  (void)player->send_kill_goldfish(static_cast<int32_t>(fish_space::field_int(field(goldfishkillcount))),
                                   fish_space::field_int(field(lotteryPool)));
}
