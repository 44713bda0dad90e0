/*
 * Decides whether one hit attempt kills, choosing the test by bullet type. Warhead and execute
 * bullets pass or fail on the player's bag and the fish's own admission, drill bullets take one
 * random draw, and the other types go on to the full probability chain. Buff and pool questions
 * are forwarded to the plug-in in rules_, which is present from construction on.
 */
#include "game_brinemor/hit/hit_fish_alg1.h"

#include <boost/make_shared.hpp>

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_seat.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

constexpr int32_t kRollTop = 999999;
constexpr int32_t kFixedOddsKindType = 4;

// Strict comparison against a draw starting at 0: a rate of 0 or -1 never wins, and 1000000 wins
// every time.
bool roll_below(int32_t rate) { return enable_random<mt19937>::get_instance()->rand(0, kRollTop) < rate; }

}  // namespace

HitFishAlg1::HitFishAlg1() : rules_(boost::make_shared<hit_odds_rules>()) {}

HitFishAlg1::~HitFishAlg1() = default;

void HitFishAlg1::init() { (void)subscriptions_.add(play::subscribe<&HitFishAlg1::onDailyReset>(this)); }

void HitFishAlg1::onDailyReset(play::day_reset&) {}

void HitFishAlg1::set_odds_rules(boost::shared_ptr<hit_odds_rules> rules) {
  // Null is swapped for a default object because the forwarding methods dereference rules_ without
  // a check.
  rules_ = rules ? std::move(rules) : boost::make_shared<hit_odds_rules>();
}

bool HitFishAlg1::hitFish(HitFishContext* context) {
  if (!context || !context->usable()) return false;
  HitFishContext& c = *context;
  switch (c.bullet->get_bullet_type()) {
    case logic_bullet::kWarhead: {
      const bool killed = hitByWarhead(c);
      // Marked only after a kill, so a refused warhead leaves the fish's flag as it was.
      if (killed) c.fish->set_warhead_hit(1);
      return killed;
    }
    case logic_bullet::kExecute: {
      const bool killed = hitByItemBullet(c);
      if (killed) c.fish->set_item_hit(1);
      return killed;
    }
    case logic_bullet::kDrill:
      return hitByFixedOdds(c);
    default:
      return calcHitRate(context);
  }
}

int32_t HitFishAlg1::getBaseHitRate(const HitFishContext& context) {
  const Fish_OddsCFGData* odds = context.fish ? context.fish->get_odds_cfg() : nullptr;
  // The empty test must come before front(), which is undefined on an empty vector.
  return odds && !odds->mHitRate.empty() ? odds->mHitRate.front() : -1;
}

bool HitFishAlg1::hitByWarhead(HitFishContext& c) {
  const int32_t item = c.bullet->get_ref_item_id();
  const logic_item_bag* bag = bag_of(*c.player);
  // The item is only counted here; this method takes nothing from the bag.
  if (!bag || bag->get_item_count(item) < 1) {
    get_logger()->infoFmt("弹头打鱼失败背包内不足 弹头id: %d，", item);
    return false;
  }
  if (play::rules_of_player(play::seat_of(*c.player)).refuses_warheads()) return false;
  const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(item);
  if (!row) {
    get_logger()->infoFmt("弹头打鱼失败找不到配置 %d，", item);
    return false;
  }
  return c.fish->can_hit_by_bullet_head(row->mAttackMode);
}

bool HitFishAlg1::hitByItemBullet(HitFishContext& c) {
  const logic_item_bag* bag = bag_of(*c.player);
  if (!bag || bag->get_bag_item_count(c.bullet->get_ref_item_id()) < 1) return false;
  return c.fish->is_item_bullet_target();
}

bool HitFishAlg1::hitByFixedOdds(HitFishContext& c) {
  if (!c.fish->can_bomb()) return false;
  int32_t rate = getBaseHitRate(c);
  // Both conditions must hold to replace the base rate. A type 30 bullet on a fish of another kind
  // than 4 gets 600000 with show type 2, otherwise 500000; kind 4 keeps its base rate, and a
  // missing one (-1) makes the draw fail.
  if (c.bullet->is_type_30() && c.fish->get_type() != kFixedOddsKindType) {
    rate = c.fish->is_show_type_2() ? kDrillShowType2Rate : kDrillRate;
  }
  const bool killed = roll_below(rate);
  // Stores the rate that won the draw; a miss leaves the earlier value in place.
  if (killed) c.fish->set_last_rate(rate);
  return killed;
}

// The odds controls' candidates, asked of the plug-in.
int32_t HitFishAlg1::calcRechargeBuff(HitFishContext& c, int32_t kind, int32_t rate) {
  return rules_->recharge_buff(c, kind, rate);
}
int32_t HitFishAlg1::calcRechargeBuffBoss(HitFishContext& c, int32_t kind, int32_t rate) {
  return rules_->recharge_buff_boss(c, kind, rate);
}
int32_t HitFishAlg1::calcNoviceBuff(HitFishContext& c, int32_t kind, int32_t rate) {
  return rules_->novice_buff(c, kind, rate);
}
int32_t HitFishAlg1::refreshBigPoolCtrl(logic_room* room, int32_t& coefficient, int32_t& bullets) {
  return rules_->refresh_big_pool(room, coefficient, bullets);
}
int32_t HitFishAlg1::refreshPlayPoolCtrl(logic_room* room, int32_t& coefficient) {
  return rules_->refresh_play_pool(room, coefficient);
}

}  // namespace fish_space
