#include "game_brinemor/player/player_lottery.h"

namespace {
const fish_space::saved_row kRows[] = {
    {"goldfishkillcount", e_field_int32, nullptr},
    {"lotteryPool", e_field_int32, nullptr},
    {"m_lotteryCount", e_field_int32, nullptr},
    {"lotteryValuePool", e_field_int32, nullptr},
};
}  // namespace

void PlayerLottery::init() { declare_on_player(*this, kRows, std::size(kRows)); }
