#include "game_brinemor/player/room_weight_mgr.h"

namespace {
const fish_space::saved_row kWeightRows[] = {
    {"DailyOutlay", e_field_int32, nullptr},
    {"MediumGiftRechargedCount", e_field_int32, nullptr},
    {"SharkGiftRechargedCount", e_field_int32, nullptr},
    {"MythicalGiftRechargedCount", e_field_int32, nullptr},
    {"SharkPlayFishNewplayerGiftCount", e_field_int32, nullptr},
    {"SharkPlayFishNewplayerCount", e_field_int32, nullptr},
    {"MythicalPointsNewplayerGiftCount", e_field_int32, nullptr},
    {"MythicalPointsNewplayerCount", e_field_int32, nullptr},
    {"MediumExchangeNewplayerGiftTimes", e_field_int32, nullptr},
    {"MediumExchangeNewplayerTimes", e_field_int32, nullptr},
};
}  // namespace

void RoomWeightMgr::init() { declare_on_player(*this, kWeightRows, std::size(kWeightRows)); }
