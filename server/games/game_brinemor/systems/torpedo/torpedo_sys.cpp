#include "game_brinemor/systems/torpedo/torpedo_sys.h"

#include <boost/format.hpp>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace {

constexpr int32_t kReasonTorpedo = 2;
constexpr int32_t kReasonOwnTorpedo = 110;
constexpr int32_t kOwnReasonTorpedoA = 1005;
constexpr int32_t kOwnReasonTorpedoB = 1006;
// TelephoneDrop: {unused, least tickets, most tickets, chance in ten-thousandths}.
constexpr std::size_t kTicketDropSize = 4;

int32_t reason_of(int32_t torpedo_id) {
  return torpedo_id == kOwnReasonTorpedoA || torpedo_id == kOwnReasonTorpedoB ? kReasonOwnTorpedo : kReasonTorpedo;
}

}  // namespace

int32_t TorpedoSys::calRandGoldInBag(TorpedoHitResult& result) {
  const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(result.warhead_id);
  if (!row) {
    get_logger()->errorFmt("TorpedoSys::calRandGoldInBag, not find bullethead %d", result.warhead_id);
    return 0;
  }
  auto* random = enable_random<mt19937>::get_instance();
  const int32_t gold = random->rand(row->mGoldUseMin, row->mGoldUseMax);
  result.addReward(TorpedoHitResult::kRewardGold, gold);

  fish_space::logic_player* player = result.player;
  const std::vector<int>& drop = row->mTelephoneDrop;
  if (player && drop.size() >= kTicketDropSize) {
    const int roll = random->rand_10000();
    int32_t tickets = 0;
    if (roll < drop[3]) {
      tickets = player->roll_tombola_drop(random->rand(drop[1], drop[2]), false);
      result.addReward(TorpedoHitResult::kRewardTicket, tickets);
    }
    get_logger()->infoFmt("鱼雷掉落话费概率:%d 随机数:%d 掉落数量:%d", drop[3], roll, tickets);
  }
  if (player) {
    const std::string text = (boost::format("torpedoId:%1%") % result.warhead_id).str();
    const int32_t reason = reason_of(result.warhead_id);
    (void)player->add_item(TorpedoHitResult::kRewardGold, result.getReward(TorpedoHitResult::kRewardGold), reason,
                           text);
    (void)player->add_item(TorpedoHitResult::kRewardTicket, result.getReward(TorpedoHitResult::kRewardTicket),
                           reason, text);
  }
  return 1;
}
