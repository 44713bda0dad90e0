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
// TelephoneDrop: {unused, least tickets, most tickets, chance in ten-thousandths}.
constexpr std::size_t kTicketDropSize = 4;

int32_t reason_of(int32_t torpedo_id) {
  return torpedo_id == kOwnReasonTorpedoA || torpedo_id == kOwnReasonTorpedoB ? kReasonOwnTorpedo : kReasonTorpedo;
}

}  // namespace

bullethead_draw draw_bullethead_reward(const Fish_BulletHeadCFGData& row, fish_space::logic_player& player) {
  auto* random = enable_random<mt19937>::get_instance();
  bullethead_draw drawn;
  drawn.gold = random->rand(row.mGoldUseMin, row.mGoldUseMax);
  const std::vector<int>& drop = row.mTelephoneDrop;
  if (drop.size() < kTicketDropSize) return drawn;
  const int roll = random->rand_10000();
  if (roll < drop[3]) {
    drawn.ticket_won = true;
    drawn.tickets = player.roll_tombola_drop(random->rand(drop[1], drop[2]), false);
  }
  get_logger()->infoFmt("鱼雷掉落话费概率:%d 随机数:%d 掉落数量:%d", drop[3], roll, drawn.tickets);
  return drawn;
}

int32_t TorpedoSys::calRandGoldInBag(TorpedoHitResult& result) {
  const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(result.warhead_id);
  if (!row) {
    get_logger()->errorFmt("TorpedoSys::calRandGoldInBag, not find bullethead %d", result.warhead_id);
    return 0;
  }
  fish_space::logic_player* player = result.player;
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
