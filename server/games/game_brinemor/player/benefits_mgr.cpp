#include "game_brinemor/player/benefits_mgr.h"

#include <algorithm>

#include "game_brinemor/engine/engine_services.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_proxy.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_baseinfocfg.h"
#include "sshare/tables/m_vipprofitcfg.h"

namespace {
const fish_space::saved_row kRows[] = {
    {"hasReceiveAlmsCount", e_field_int8, nullptr},
    {"recvBenefitTime", e_field_time, nullptr},
    {"LastRecvBenefitDateTime", e_field_time, nullptr},
};
constexpr int kResultUnknown = 0;
constexpr int kResultSuccess = 1;
constexpr int kResultRunOut = 19;
constexpr int kResultTooEarly = 20;
constexpr int kResultNotBankrupt = 71;
constexpr int32_t kReasonAlms = 10;

int base_info(const char* key) {
  const M_BaseInfoCFGData* row = M_BaseInfoCFG::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// "almsMaxCount", read on first use and kept for the run.
int alms_max_count() {
  static const int count = base_info("almsMaxCount");
  return count;
}

// "WatchVideo2" of Fish_BaseInfo, read at every request; absent counts as 0.
int ad_limit() {
  const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->getData("WatchVideo2");
  return row ? row->mValue : 0;
}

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

int BenefitsMgr::receiveAlms(bool doubled) {
  fish_space::logic_player* player = sys_player(*this);
  if (!player || field_count() <= LastRecvBenefitDateTime) return kResultUnknown;
  if (player->DailyAdTimes().get() >= ad_limit()) return kResultRunOut;
  if (const auto& proxy = player->get_proxy(); proxy && !proxy->allows_alms()) return kResultUnknown;
  if (player->get_gold_value() != 0) return kResultNotBankrupt;
  auto& ready_at = static_cast<Tfield<long long>&>(field(recvBenefitTime));
  const long long now = static_cast<long long>(ToolHelper::get_instance()->getTime());
  if (ready_at.get() == 0 || ready_at.get() > now) return kResultTooEarly;
  const M_VIPProfitCFGData* vip = M_VIPProfitCFG::instance()->getData(player->get_vip_level());
  if (!vip) return kResultUnknown;
  auto& taken = static_cast<Tfield<signed char>&>(field(hasReceiveAlmsCount));
  if (taken.get() >= alms_max_count()) return kResultRunOut;

  const int64_t relief = vip->mBankruptcyRelief;
  if (doubled) {
    if (fish_space::db_log* log = log_db()) log->write_play_ad(&player->log_view(), vip->mBankruptcyRelief);
  }
  (void)player->change_gold_now(doubled ? 2 * relief : relief, kReasonAlms, true);
  taken.set(static_cast<signed char>(taken.get() + 1));
  ready_at.set(0);
  static_cast<Tfield<long long>&>(field(LastRecvBenefitDateTime)).set(now);
  player->apply_bankruptcy_conversion();
  return kResultSuccess;
}
