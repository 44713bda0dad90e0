// The scene's fire step: the checks a shot must pass at its table, the cost of an ordinary
// shot and the bullets it makes in the shooter's turret.
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>

#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/play/fire_info.h"
#include "game_brinemor/player/envelope_rooms.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/task_progress_mgr.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_baseinfocfg.h"

namespace {

using fish_space::fire_info;
using fish_space::logic_bullet;
using fish_space::logic_player;
using fish_space::TurretMgr;

// What fire returns to its caller. The reason a shot was refused travels separately, in
// fire.result.
constexpr int32_t kAccepted = 1;
constexpr int32_t kRefused = -1;

// Result codes the client reads in the fire broadcast.
constexpr int32_t kResultFired = 1;
// Refusals without a closer code: a rate out of range, a bullet id in use, an ended violent skill,
// a cost that is not positive, or a charge that failed.
constexpr int32_t kResultRefused = 2;
constexpr int32_t kResultGoldShort = 10;
constexpr int32_t kResultItemShort = 86;

// Skill 17 must be active for a violent shot to pass; a non-zero addition from skill 11 then
// raises its price factor from 2 to 3.
constexpr int32_t kSkillViolent = 17;
constexpr int32_t kSkillTripleViolent = 11;

constexpr int32_t kItemGreatShark = 74;
constexpr int32_t kItemRosefinch = 114;
constexpr int32_t kItemDrill = 525;
// Keys of the base-info rows holding the gold a player must own before such a shot. It is a
// threshold only: these checks take no gold.
constexpr const char* kGreatSharkGoldKey = "Greatsharksaredeterminedtoconsumegoldcoins";
constexpr const char* kRosefinchGoldKey = "RosefinchTreasure";

constexpr int32_t kReasonShot = 11;
constexpr int32_t kReasonDrill = 107;
// Also the number of consecutive bullet ids a multi shot occupies. shot_multiplier has its own
// literal 3 for the price, so the two must change together.
constexpr int kMultiBullets = 3;

// Task kinds of the gold a paid shot costs: every room's, by room id, and the ordinary
// rooms' (where the room's rules count it).
constexpr int32_t kTaskRoomGoldFired = 21;
constexpr int32_t kTaskGoldFired = 18;

// A missing row gives 0, so the threshold then stops nobody whose gold is zero or more.
int64_t base_value(const char* key) {
  const M_BaseInfoCFGData* row = M_BaseInfoCFG::instance()->requireData(key);
  return row ? row->mValue : 0;
}

// The current turret's rate list, null when it opens none.
const std::set<int>* turret_rates(const TurretMgr& turrets) {
  // An empty list is folded into null, so callers have one test for "no restriction" and never
  // refuse every rate because of an empty set.
  const std::set<int>* rates = turrets.getCurRateLimits();
  return rates && !rates->empty() ? rates : nullptr;
}

// Whether one of the ids the shot will take is a bullet still in flight.
bool reuses_live_bullet(const TurretMgr& turrets, const fire_info& fire) {
  // A multi shot needs all three ids free. The sum is made in 64 bits: with bullet_id 2147483646
  // the third id is 2147483648, past INT32_MAX, and counts as taken instead of wrapping to a
  // negative id.
  const int count = fire.is_multi ? kMultiBullets : 1;
  for (int i = 0; i < count; ++i) {
    const int64_t id = int64_t{fire.bullet_id} + i;
    if (id > INT32_MAX || turrets.findBullet(static_cast<int32_t>(id))) return true;
  }
  return false;
}

// The execute shot's item: a bag item (no currency) the player holds.
bool holds_execute_item(const logic_player& player, int32_t item_id) {
  const fish_space::logic_item_bag* bag = player.get_item_bag();
  return bag && fish_space::logic_item_bag::is_bag_item(item_id) && bag->get_item_count(item_id) >= 1;
}

// Sets param2 too, because the caller's array starts without an initialiser and an unset member
// would carry a stray value into the tasks.
void set_progress(logic_player::task_progress& progress, int32_t kind, int64_t amount, int64_t param1) {
  progress.kind = kind;
  progress.amount = amount;
  progress.param1 = param1;
  progress.param2 = 0;
}

// The factors multiply: an ordinary single shot is 1, a multi shot 3, a violent one 2, a multi
// violent one 6, or 9 when skill 11 has an addition.
int64_t shot_multiplier(const TurretMgr& turrets, const fire_info& fire) {
  int64_t multiplier = 1;
  if (fire.is_multi) multiplier *= 3;
  if (fire.is_violent) multiplier *= turrets.getSkillAddition(kSkillTripleViolent) != 0 ? 3 : 2;
  return multiplier;
}

}  // namespace

// Runs in a fixed order: checks, then the item or gold charge, then the bullets. Gold is taken
// only after every check above it has passed, so a new check that can refuse belongs before the
// charge. `fire` is changed in place: bullet_rate may be clamped, result is set, and a multi shot
// advances bullet_id.
int32_t logic_scene::fire(player_id_t player_id, fire_info& fire, const play::room_rules_set* shot_rules) {
  CLOG* log = get_logger();
  // The shooter's own frame (logic_player::fire) holds it for the whole shot: its seat is
  // looked up without a share of ownership.
  logic_player* const player = table_ ? table_->peek_player(player_id) : nullptr;
  if (!player) {
    log->infoFmt("子弹发射失败 player空 pid:%lld", static_cast<long long>(player_id));
    return kRefused;
  }
  TurretMgr* const turrets = player->peek_turret_mgr();
  if (!turrets) {
    log->infoFmt("子弹发射失败 turret空 pid:%lld", static_cast<long long>(player_id));
    return kRefused;
  }
  logic_room* r = room();
  if (!r) return kRefused;

  // A rate missing from the turret's list is not refused at once. The room clamps it, and the
  // clamped value must still pass the range check that follows.
  if (const std::set<int>* rates = turret_rates(*turrets); rates && rates->count(fire.bullet_rate) == 0) {
    uint32_t rate = static_cast<uint32_t>(fire.bullet_rate);
    r->clamp_rate_to_room(0, rate);
    fire.bullet_rate = static_cast<int32_t>(rate);
  }
  // The rate prices the shot and every payout of its bullets: it must be one the room and
  // the player may fire.
  if (fire.bullet_rate <= 0 || fire.bullet_rate > r->get_max_rate() || fire.bullet_rate > player->get_max_rate()) {
    fire.result = kResultRefused;
    log->infoFmt("子弹发射失败 倍率无效 rate:%d pid:%lld", fire.bullet_rate, static_cast<long long>(player_id));
    return kRefused;
  }
  if (!turrets->checkFireParams(fire)) return kRefused;
  // Done before any payment, so a repeated id costs nothing and cannot meet a bullet still in
  // flight under the same id.
  if (reuses_live_bullet(*turrets, fire)) {
    fire.result = kResultRefused;
    log->infoFmt("子弹发射失败 子弹id重复 bullet_id:%d pid:%lld", fire.bullet_id, static_cast<long long>(player_id));
    return kRefused;
  }
  // The flag in `fire` is not enough by itself; the turret must still have the skill running at
  // the moment of the shot.
  if (fire.is_violent && !turrets->isSkillActive(kSkillViolent)) {
    fire.result = kResultRefused;
    log->infoFmt("子弹发射失败 狂暴结束 pid:%lld", static_cast<long long>(player_id));
    return kRefused;
  }
  if (fire.refItemId == kItemGreatShark && player->get_gold() < base_value(kGreatSharkGoldKey)) {
    fire.result = kResultGoldShort;
    log->infoFmt("子弹发射失败 巨鲨斩立决金币不足 pid:%lld", static_cast<long long>(player_id));
    return kRefused;
  }
  if (fire.refItemId == kItemRosefinch) {
    if (player->get_gold() < base_value(kRosefinchGoldKey)) {
      log->infoFmt("子弹发射失败 圣兽斩立决金币不足 pid:%lld", static_cast<long long>(player_id));
      fire.result = kResultGoldShort;
      return kRefused;
    }
    ++rosefinch_shots_;
  }
  // Holding one item is enough here and none is taken at this point.
  if (fire.bullet_type == logic_bullet::kExecute && !holds_execute_item(*player, fire.refItemId)) {
    fire.result = kResultItemShort;
    log->infoFmt("子弹发射失败 斩杀道具不足 itemid:%d pid:%lld", fire.refItemId, static_cast<long long>(player_id));
    return kRefused;
  }
  if (fire.refItemId == kItemDrill) {
    fish_space::logic_item_bag* bag = player->get_item_bag();
    // A missing bag counts as zero drills, and the short-circuit below then keeps the null bag
    // from being used. The whole count held is consumed: with 3 drills, 3 go.
    const int32_t drills = bag ? bag->get_item_count(kItemDrill) : 0;
    if (drills < 1 || !bag->consume_item(kItemDrill, drills, kReasonDrill)) {
      log->infoFmt("子弹发射失败 钻头不足 pid:%lld", static_cast<long long>(player_id));
      fire.result = kResultItemShort;
      return kRefused;
    }
  }

  // Only ordinary bullets are priced. In a room whose rules make shots free, the whole block of
  // cost, tasks and balance is skipped.
  if (fire.bullet_type == logic_bullet::kOrdinary) {
    const int64_t multiplier = shot_multiplier(*turrets, fire);
    const play::room_rules_set rules = shot_rules ? *shot_rules : play::rules_of_player(*player);
    if (rules.shots_cost_gold()) {
      // The leading int64_t makes the whole product 64-bit. Rate 100, multiplier 6, room rate 1
      // and power 2 cost 1200 gold.
      const int64_t cost = int64_t{fire.bullet_rate} * multiplier * fire.room_rate * fire.bullet_power;
      // A zero or negative factor would make the shot free, or turn the charge below into a gain.
      if (cost <= 0) {
        fire.result = kResultRefused;
        log->infoFmt("子弹发射失败 消耗无效 cost_gold:%lld pid:%lld", static_cast<long long>(cost),
                     static_cast<long long>(player_id));
        return kRefused;
      }
      if (cost > player->get_mode_gold()) {
        fire.result = kResultGoldShort;
        log->infoFmt("子弹发射失败 金币不足 cost_gold:%lld pid:%lld", static_cast<long long>(cost),
                     static_cast<long long>(player_id));
        return kRefused;
      }
      // The charge comes before the bookkeeping and the bullets, so a failed one leaves no outlay,
      // no task progress and no bullet.
      if (!player->change_gold_via_proxy(-cost, kReasonShot, false)) {
        fire.result = kResultRefused;
        log->infoFmt("子弹发射失败 扣费失败 cost_gold:%lld pid:%lld", static_cast<long long>(cost),
                     static_cast<long long>(player_id));
        return kRefused;
      }
      // Shot costs are gathered only until the envelope gear is reached.
      if (envelope_rooms* envelopes = player->peek_sys<envelope_rooms>(); envelopes && !envelopes->isGearReached()) {
        envelopes->addPendingAcc(static_cast<int32_t>(cost));
      }
      player->PlayerGoldOutlay().set(player->PlayerGoldOutlay().get() + cost);
      // Filled member by member: an aggregate's initialiser also zeroes the padding, a
      // block store on every shot.
      logic_player::task_progress fired[2];
      set_progress(fired[0], kTaskRoomGoldFired, cost, r->get_room_id());
      set_progress(fired[1], kTaskGoldFired, cost, 0);
      // The count passed decides whether the second entry is used, so the entry for every room
      // must stay first in the array.
      player->add_task_progresses(fired, rules.counts_gold_fired_task() ? 2 : 1);
      fish_space::NvBalanceFireParam balance;
      balance.player = player;
      // The balance takes a 32-bit cost, so a larger one is held at INT32_MAX instead of wrapping.
      balance.cost = static_cast<int32_t>(std::min<int64_t>(cost, INT32_MAX));
      nv_balance_.onFire(&balance);
    }
  } else {
    fire.result = kResultFired;
  }

  const int32_t rate = fire.shot_rate();
  if (fire.is_multi) {
    // From bullet_id 40 the bullets get 40, 41 and 42, and fire.bullet_id ends at 43. The id moves
    // on even when a creation fails, so the later bullets keep their own ids.
    for (int i = 0; i < kMultiBullets; ++i) {
      const boost::shared_ptr<logic_bullet>& bullet = turrets->createBullet(fire.bullet_id, fire.bullet_type, rate);
      if (bullet) {
        bullet->set_ref_item_id(fire.refItemId);
      } else {
        log->errorFmt("子弹创建失败 bullet_id:%d pid:%lld", fire.bullet_id, static_cast<long long>(player_id));
      }
      ++fire.bullet_id;
    }
    return kAccepted;
  }
  const boost::shared_ptr<logic_bullet>& bullet = turrets->createBullet(fire.bullet_id, fire.bullet_type, rate);
  if (!bullet) {
    log->errorFmt("子弹创建失败 bullet_id:%d pid:%lld", fire.bullet_id, static_cast<long long>(player_id));
    // The charge is already made by now, so a missing bullet is logged and the shot still counts
    // as accepted.
    return kAccepted;
  }
  bullet->set_ref_item_id(fire.refItemId);
  bullet->set_violent(fire.is_violent);
  bullet->set_power(fire.bullet_power);
  if (fire.refItemId == kItemDrill) {
    // The player's scratch holds the values of the pending drill. They move to this bullet and are
    // zeroed, so the next drill shot cannot inherit them.
    logic_player::drill_drop& pending = player->get_drop_scratch();
    // Going through uint32_t keeps the cap from being negative: a 32-bit -1 becomes 4294967295.
    bullet->set_won_cap(static_cast<int64_t>(static_cast<uint32_t>(pending.start_score)));
    bullet->set_drill_score(pending.fish_score);
    // Replaces the rate the bullet was created with.
    bullet->set_rate(pending.rate);
    pending.start_score = 0;
    pending.fish_score = 0;
    pending.rate = 0;
  }
  return kAccepted;
}
