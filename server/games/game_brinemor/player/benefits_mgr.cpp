#include "game_brinemor/player/benefits_mgr.h"

namespace {
const fish_space::saved_row kRows[] = {
    {"hasReceiveAlmsCount", e_field_int8, nullptr},
    {"recvBenefitTime", e_field_time, nullptr},
    {"LastRecvBenefitDateTime", e_field_time, nullptr},
};
}  // namespace

void BenefitsMgr::init() { declare_on_player(*this, kRows, std::size(kRows)); }
