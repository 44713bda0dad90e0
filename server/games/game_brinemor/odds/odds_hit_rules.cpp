/*
 * Connects the kill decision's questions to the buff rules, the point kill and the pool control.
 * An attempt opens with begin_attempt, which remembers the context and returns a mask of the buffs
 * worth asking, and closes with end_attempt. In between, the first rule that needs the shooter's
 * and fish's values gathers them through view_of, and later rules share that view. Cheap tests run
 * before the gathering, so a rule that cannot apply costs little.
 */
#include "game_brinemor/odds/odds_hit_rules.h"

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/lobby/seated_room.h"
#include "game_brinemor/odds/hit_buffs.h"
#include "game_brinemor/odds/pool_control.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/player_systems.h"

namespace odds {

using fish_space::HitFishContext;

namespace {

// Dereferences the player and the fish, so callers test usable() first.
odds_hit_rules::buff_view view_for(const HitFishContext& c) {
  return {buff_player_of(*c.player, c.fish->get_fish_id()), buff_fish_of(*c.fish)};
}

}  // namespace

uint32_t odds_hit_rules::begin_attempt(const HitFishContext& context) {
  // Set and cleared before the usable() test, so that even a refused context drops the previous
  // attempt's view. Contexts are told apart by address alone, and a new one may reuse an old
  // address.
  attempt_ = &context;
  view_.reset();
  if (!context.usable()) return 0;
  // Each buff's own first test, as the buff below makes it.
  const fish_space::logic_fish& fish = *context.fish;
  // A VIP level already held by the context spares the identity lookup; kVipUnread marks one that
  // has not been read.
  const int vip = context.vip_level != HitFishContext::kVipUnread ? context.vip_level
                                                                  : play::identity_of(*context.player).get_vip_level();
  uint32_t buffs = 0;
  if (colour_fish_may_apply(fish, context.bullet->get_rate())) buffs |= kColourFishBuff;
  if (boss_may_apply(fish)) buffs |= kBossBuff;
  if (gold_ingot_may_apply(fish)) buffs |= kGoldIngotBuff;
  if (personal_pool_may_apply(vip)) buffs |= kPersonalPoolBuff;
  return buffs;
}

// The view holds pointers into the player's fields and the fish's odds row, so it must not be kept
// beyond the attempt.
void odds_hit_rules::end_attempt() {
  attempt_ = nullptr;
  view_.reset();
}

odds_hit_rules::buff_view& odds_hit_rules::view_of(const HitFishContext& c, std::optional<buff_view>& own) {
  // The returned reference points into either the member or the caller's own, which is why each
  // caller declares that optional in its own scope. Within one attempt the copied pools and kill
  // counts stay as they were at the first question, while the series counter and personal flag are
  // read live through their pointers.
  std::optional<buff_view>& kept = &c == attempt_ ? view_ : own;
  if (!kept) kept.emplace(view_for(c));
  return *kept;
}

int32_t odds_hit_rules::novice_buff(HitFishContext& c, int32_t kind, int32_t rate) {
  if (!c.usable()) return 0;
  std::optional<buff_view> own;
  const buff_view& v = view_of(c, own);
  return odds::novice_buff(v.player, v.fish, kind, rate, buff_draws::thread_draws());
}

int32_t odds_hit_rules::recharge_buff(HitFishContext& c, int32_t kind, int32_t rate) {
  if (!c.usable()) return 0;
  std::optional<buff_view> own;
  // The view is not const here because the rule spends or starts a series. The write goes through
  // the pointer to the player's field, so it lasts even when the view is the temporary one.
  buff_view& v = view_of(c, own);
  return odds::recharge_buff(v.player, v.fish, kind, rate, buff_draws::thread_draws());
}

int32_t odds_hit_rules::recharge_buff_boss(HitFishContext& c, int32_t kind, int32_t rate) {
  if (!c.usable()) return 0;
  std::optional<buff_view> own;
  buff_view& v = view_of(c, own);
  return odds::recharge_buff_boss(v.player, v.fish, kind, rate, buff_draws::thread_draws());
}

bool odds_hit_rules::point_kill(HitFishContext& c, int32_t kill_and_send_score, int32_t& rate) {
  // Needs the player alone, so usable() is not asked. A null system gives false and leaves the
  // rate as it was.
  if (!c.player) return false;
  KillAndSendScoreMgr* pool = play::systems_of(*c.player).peek_sys<KillAndSendScoreMgr>();
  return pool && pool->applyPointKill(kill_and_send_score, rate);
}

bool odds_hit_rules::colour_fish_buff(HitFishContext& c, int32_t& rate) {
  if (!c.usable()) return false;
  // Most shots are not at a colour fish: skip the room and the shooter's values for them
  // (and likewise below: a rule whose first test fails gathers nothing).
  if (!colour_fish_may_apply(*c.fish, c.bullet->get_rate())) return false;
  const logic_room* room = fish_space::seated_room(*c.player);
  // Without a room there are no thresholds to compare, so the rule does not apply and the chain
  // can go on.
  if (!room) return false;
  std::optional<buff_view> own;
  const buff_view& v = view_of(c, own);
  return odds::colour_fish_buff(v.player, v.fish, c.bullet->get_rate(), colour_ctr_of(*room), rate);
}

bool odds_hit_rules::boss_buff(HitFishContext& c, int32_t& rate) {
  if (!c.usable() || !boss_may_apply(*c.fish)) return false;
  std::optional<buff_view> own;
  const buff_view& v = view_of(c, own);
  return odds::boss_buff(v.player, v.fish, rate);
}

bool odds_hit_rules::gold_ingot_buff(HitFishContext& c, int32_t& rate) {
  if (!c.usable() || !gold_ingot_may_apply(*c.fish)) return false;
  std::optional<buff_view> own;
  const buff_view& v = view_of(c, own);
  return odds::gold_ingot_buff(v.player, v.fish, rate);
}

bool odds_hit_rules::personal_pool_buff(HitFishContext& c, int32_t& rate) {
  if (!c.usable()) return false;
  const int vip =
      c.vip_level != HitFishContext::kVipUnread ? c.vip_level : play::identity_of(*c.player).get_vip_level();
  // Tested before view_of, so a shooter below the level does not cause the gathering of pools and
  // kill counts.
  if (!personal_pool_may_apply(vip)) return false;
  std::optional<buff_view> own;
  buff_view& v = view_of(c, own);
  return odds::personal_pool_buff(v.player, v.fish, rate);
}

int32_t odds_hit_rules::refresh_big_pool(logic_room* room, int32_t& coefficient, int32_t& bullets) {
  // With no room the result is -1 and both output values keep what the caller put in them.
  if (!room) return -1;
  return refresh_big_pool_ctrl(pool_figures_of(*room), pool_params::instance(), coefficient, bullets);
}

int32_t odds_hit_rules::refresh_play_pool(logic_room* room, int32_t& coefficient) {
  if (!room) return -1;
  return refresh_play_pool_ctrl(pool_figures_of(*room), pool_params::instance(), coefficient);
}

}  // namespace odds
