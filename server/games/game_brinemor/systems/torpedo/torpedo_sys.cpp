#include "game_brinemor/systems/torpedo/torpedo_sys.h"

#include <boost/format.hpp>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace {
constexpr int32_t kSettled = 1;
}  // namespace

void TorpedoSys::init() { (void)subscriptions_.add(play::subscribe<&TorpedoSys::on_warhead_settle>(this)); }

void TorpedoSys::on_warhead_settle(play::warhead_settle& kill) {
  TorpedoHitResult settled;
  settled.warhead_id = kill.warhead_id;
  settled.count = 1;
  settled.fish_score = kill.fish_score;
  settled.player = &kill.player;
  if (torpedoHitFish(settled) != kSettled) return;
  kill.settled = true;
  kill.gold = settled.getReward(TorpedoHitResult::kRewardGold);
  kill.ticket = settled.getReward(TorpedoHitResult::kRewardTicket);
}

namespace {

constexpr int32_t kReasonTorpedo = 2;
constexpr int32_t kReasonOwnTorpedo = 110;
constexpr int32_t kOwnReasonTorpedoA = 1005;
constexpr int32_t kOwnReasonTorpedoB = 1006;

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
  fish_space::item_owner* player = result.player;
  if (!player) {
    result.addReward(TorpedoHitResult::kRewardGold,
                     enable_random<mt19937>::get_instance()->rand(row->mGoldUseMin, row->mGoldUseMax));
    return 1;
  }
  const bullethead_draw drawn = draw_bullethead_reward(*row, *player);
  result.addReward(TorpedoHitResult::kRewardGold, drawn.gold);
  if (drawn.ticket_won) result.addReward(TorpedoHitResult::kRewardTicket, drawn.tickets);
  const std::string text = (boost::format("torpedoId:%1%") % result.warhead_id).str();
  const int32_t reason = reason_of(result.warhead_id);
  (void)player->add_item(TorpedoHitResult::kRewardGold, result.getReward(TorpedoHitResult::kRewardGold), reason, text);
  (void)player->add_item(TorpedoHitResult::kRewardTicket, result.getReward(TorpedoHitResult::kRewardTicket), reason,
                         text);
  return 1;
}
