#include "game_brinemor/player/benefits_mgr.h"

#include <algorithm>

#include "sshare/frame/tool_helper.h"

namespace {
const fish_space::saved_row kRows[] = {
    {"hasReceiveAlmsCount", e_field_int8, nullptr},
    {"recvBenefitTime", e_field_time, nullptr},
    {"LastRecvBenefitDateTime", e_field_time, nullptr},
};
}  // namespace

void BenefitsMgr::init() { declare_on_player(*this, kRows, std::size(kRows)); }

int64_t BenefitsMgr::getAlmsWaitSeconds() {
  if (field_count() <= recvBenefitTime) return 0;
  const long long at = static_cast<Tfield<long long>&>(field(recvBenefitTime)).get();
  return std::max<int64_t>(0, at - static_cast<int64_t>(ToolHelper::get_instance()->getTime()));
}

int8_t BenefitsMgr::getReceivedAlmsCount() {
  if (field_count() <= hasReceiveAlmsCount) return 0;
  return static_cast<Tfield<signed char>&>(field(hasReceiveAlmsCount)).get();
}
