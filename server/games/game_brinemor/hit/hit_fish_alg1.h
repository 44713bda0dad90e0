// HitFishAlg1: the game's hit algorithm, registered by HitAlgMgr under id 0. hitFish
// dispatches one attempt by bullet type: a warhead kills what its "AttackMode" admits, an
// execute bullet kills its targets while the player holds the bag item it was fired for,
// a drill bullet draws against fixed odds, and an ordinary bullet goes through the kill
// probability (calcHitRate, hit_rate.cpp): the fish's rate, the first rule of the chain
// that applies, the room's pump and the wing bonus, one draw, and the booking of the
// kill's value against the pool of the deciding rule.
// The odds controls of the chain (buffs, point kill, pool control) come from the plug-in
// set with set_odds_rules; without one they all answer "not applied".
// Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/hit/hit_odds_rules.h"
#include "game_brinemor/play/play_events.h"

namespace fish_space {

class HitFishAlg1 final : public HitAlgBase {
 public:
  // Fixed odds of a drill bullet on a fish whose "Type" is not 4.
  static constexpr int32_t kDrillShowType2Rate = 600000;
  static constexpr int32_t kDrillRate = 500000;

  HitFishAlg1();
  ~HitFishAlg1() override;

  // Subscribes the player's daily reset (onDailyReset).
  void init() override;
  bool applyBossBuff(HitFishContext& context, int32_t& rate) override { return rules_->boss_buff(context, rate); }
  // False for an unusable context; otherwise the branch of the bullet's type. A warhead
  // kill sets the fish's warhead_hit, an execute kill its item_hit.
  bool hitFish(HitFishContext* context) override;
  void reserved7(int32_t, int32_t, int32_t) override {}
  // The first "HitRate" element of the fish's odds row; -1 without a row or with an empty
  // list.
  int32_t getBaseHitRate(const HitFishContext& context) override;
  int32_t refreshBigPoolCtrl(logic_room* room, int32_t& coefficient, int32_t& bullets) override;
  int32_t refreshPlayPoolCtrl(logic_room* room, int32_t& coefficient) override;
  // The odds controls, asked of the plug-in; inline, as the chain asks them every attempt.
  bool applyColorFishBuff(HitFishContext& context, int32_t& rate) override {
    return rules_->colour_fish_buff(context, rate);
  }
  bool applyPersonalPoolBuff(HitFishContext& context, int32_t& rate) override {
    return rules_->personal_pool_buff(context, rate);
  }
  // Slots 13 to 15: buff candidates, 0 = no buff.
  virtual int32_t calcRechargeBuff(HitFishContext& context, int32_t kind, int32_t rate);
  virtual int32_t calcRechargeBuffBoss(HitFishContext& context, int32_t kind, int32_t rate);
  virtual int32_t calcNoviceBuff(HitFishContext& context, int32_t kind, int32_t rate);

  // The kill probability of one unit of an ordinary bullet. Writes the deciding state
  // when the fish has an odds row; a fish without one, or whose "HitRate" is empty (a
  // table error, logged), misses with no booking at all.
  bool calcHitRate(HitFishContext* context);
  bool applyGoldIngotBuff(HitFishContext& context, int32_t& rate) { return rules_->gold_ingot_buff(context, rate); }
  bool applyPointKill(HitFishContext& context, int32_t kill_and_send_score, int32_t& rate) {
    return rules_->point_kill(context, kill_and_send_score, rate);
  }
  // No draw. False (logged) without the warhead item in the bag or without its
  // Fish_BulletHeadCFG row; false in rooms of RoomType 2.
  bool hitByWarhead(HitFishContext& context);
  // No draw. The bullet's ref item must be a bag item (an M_ItemCFG row outside the
  // currencies) of which the player holds at least one; then its targets die.
  bool hitByItemBullet(HitFishContext& context);
  // A drill draws against 600000 / 500000, or the base rate on a "Type" 4 fish; never
  // kills a fish that cannot be bombed. A kill sets the fish's last_rate.
  bool hitByFixedOdds(HitFishContext& context);
  // The player's daily reset: nothing to reset.
  void onDailyReset(play::day_reset& reset);

  // The odds controls the chain asks; null brings back the default that applies none.
  void set_odds_rules(boost::shared_ptr<hit_odds_rules> rules);
  hit_odds_rules& odds_rules() const { return *rules_; }

 private:
  boost::shared_ptr<hit_odds_rules> rules_;
  play::subscriptions subscriptions_;
};

}  // namespace fish_space
