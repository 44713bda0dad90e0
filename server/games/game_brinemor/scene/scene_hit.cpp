// The scene's hit road: hit reports of a seated player's bullets on fish, the drill's
// explosion and the area settlement of a bullet that killed a bomb fish.
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/play/group_deaths.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_mgr.h"
#include "game_brinemor/hit/hit_fish_alg1.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/scene/scene_kill.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"

namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using fish_space::logic_player;
using fish_space::TurretMgr;
namespace kill = fish_space::scene_kill;

// A violent bullet's power is tripled instead of doubled while this skill has a non-zero addition.
constexpr int32_t kHitSkillTripleViolent = 11;
constexpr int32_t kSkillLock = 17;
// Income from this boss kind is also added to the firing player's own shark outlay.
constexpr int32_t kSharkBoss = 706;
// The statistics id of a bomb settlement and the row its notice names.
constexpr int32_t kBombStatFish = 307;
using fish_space::kDieTypeBomb;
// A bullet whose buff state has this value charges its settlement to the player's special novice
// pool.
constexpr uint8_t kSpecialNoviceState = 2;
// A drill's kills are handed on while its won gold stays below this share of its cap; a
// bomb settlement adds kills up to it and is raised to the floor share.
constexpr float kWonCapShare = 1.2f;
// With a cap of 1000, a bomb that collected 500 is raised to 800 before it is paid.
constexpr float kBombFloorShare = 0.8f;
// Percent of drill score times rate. The base draw gives the ordinary payout, the buff draw the
// extra that a dominant gold pool must cover, and the rise draw lifts gold that already beats the
// base.
constexpr int kDrillBaseLow = 45, kDrillBaseHigh = 50;
constexpr int kDrillBuffLow = 20, kDrillBuffHigh = 50;
constexpr int kDrillRiseLow = 1, kDrillRiseHigh = 5;

int draw(int low, int high) { return enable_random<mt19937>::get_instance()->rand(low, high); }

// Credits the bullet's rate, not its value. A player for whom peek_sys finds no manager is
// skipped.
void credit_score_pool(logic_player& player, const logic_bullet& bullet) {
  if (KillAndSendScoreMgr* pool = player.peek_sys<KillAndSendScoreMgr>()) pool->addScorePool(bullet.get_rate());
}

// Appends to the list without clearing it, so a list that already holds items keeps them.
void fill_items(google::protobuf::RepeatedPtrField<fish_protocols::msg_item>* out, const HitRewardEventData& reward) {
  for (const fish_space::reward_item& item : reward.items) {
    fish_protocols::msg_item* m = out->Add();
    m->set_item_id(item.item_id);
    m->set_item_count(item.count);
  }
}

// A kill's reward record, with the deciding state of the killing hit.
HitRewardEventData reward_of(uint8_t buff_state) {
  HitRewardEventData reward;
  reward.buff_state = buff_state;
  return reward;
}

}  // namespace

// Packs the hit into a context for the game's hit algorithm and returns its verdict. The context
// lives on the stack and holds plain pointers, so it is valid only during this call.
bool logic_scene::decide_hit(fish_space::logic_fish& fish, logic_player* player, logic_bullet* bullet,
                             int32_t* state) {
  fish_space::HitFishContext context;
  context.player = player;
  context.bullet = bullet;
  context.scene = this;
  context.fish = &fish;
  context.state = state;
  return fish_space::HitAlgMgr::instance().game_alg().hitFish(&context);
}

// Settles one reported hit in a fixed order: find the bullet and fish, mark the bullet spent, book
// boss income, roll for the kill, then pay out. A drill takes its own branch and stays live to hit
// more fish; hit_fishs settles it after it has exploded.
void logic_scene::hit_fish(logic_player& player, int32_t bullet_id, int32_t fish_id) {
  TurretMgr* turrets = player.peek_turret_mgr();
  if (!turrets) return;
  const boost::shared_ptr<logic_bullet> bullet = turrets->findBullet(bullet_id);
  if (!bullet) return;
  logic_room* r = room();
  if (!r) return;
  // Most hits kill nothing: the fish is read through the stored pointer, and a share of it
  // is taken only where a kill removes it (hold()).
  const fish_space::fish_ptr& stored = fishes_->stored_fish(static_cast<uint32_t>(fish_id));
  if (!stored) {
    // Only a bullet that is spent by this report pays the pool: a drill or a capped bullet
    // stays live and would pay again on every later report.
    if (bullet->is_type_1() && !bullet->is_hit()) {
      // The shot met no fish, so its value goes to the abandoned pool. Marking the bullet spent
      // straight after keeps a repeated report from paying again.
      table_->add_abandoned_bullet(player, bullet->get_value());
      bullet->set_hit();
    }
    return;
  }
  fish_space::logic_fish* const fish = stored.get();
  // The raw fish pointer is good only while something owns the fish. A kill can take it out of the
  // store, and the lines after the kill still read its id and kind, so each kill branch keeps this
  // copy until it returns.
  const auto hold = [&stored] { return fish_space::fish_ptr(stored); };
  const int32_t kind = fish->get_fish_id();
  const bool boss = fish->is_boss();
  // Comes after the missing-fish branch, which does its own check, and before anything is booked,
  // so a spent bullet changes nothing here.
  if (bullet->is_hit()) return;
  if (bullet->is_type_30()) {
    // A drill passes through bosses and through fish of other kinds without a roll. It is not
    // marked spent, which lets one drill report many hits.
    if (!(fish->is_show_type_2() || fish->is_plain_kind()) || boss) return;
  } else {
    bullet->set_hit();
  }
  // Drills have already returned for a boss and other bullets are marked spent above, so one
  // bullet's value is booked as boss income at most once.
  if (boss && bullet->is_type_1()) {
    const int32_t value = bullet->get_value();
    r->stats().add_boss_income(kind, value);
    record_boss_hit(player.get_player_id(), kind);
    if (kind == kSharkBoss) player.sharkOutlay().add(value);
  }

  uint8_t attempts = bullet->get_power();
  if (attempts == 0) {
    get_logger()->errorFmt("威力错误:%d pid:%lld", attempts, static_cast<long long>(player.get_player_id()));
    attempts = 1;
  }
  // A violent bullet of power 2 gets 4 rolls, or 6 with the skill's addition.
  if (bullet->is_violent()) {
    attempts = static_cast<uint8_t>(attempts * (turrets->getSkillAddition(kHitSkillTripleViolent) != 0 ? 3 : 2));
  }
  int32_t state = 0;
  bool killed = false;
  // Each unit of power is one roll, and the first kill ends the loop. The state passed to the
  // rolls then goes into the hit and death parameters, so those must be filled after the loop.
  while (attempts > 0 && !killed) {
    killed = fish->hit(&player, bullet, &state);
    --attempts;
  }

  fish_space::NvBalanceHitFishParam hit;
  hit.player = &player;
  hit.fish = fish;
  hit.bullet = bullet.get();
  hit.state = state;
  hit.room = r;
  // A kill's reward record and balance report; made only where the hit kills, most hits
  // need neither.
  const uint8_t buff_state = static_cast<uint8_t>(state);
  // Call this only after on_fish_die has accepted the kill, since it passes on the reward filled
  // there. It captures by reference and must not outlive this call.
  const auto report_die = [&](HitRewardEventData& reward) {
    fish_space::NvBalanceFishDieParam die;
    die.player = &player;
    die.fish = fish;
    die.bullet = bullet.get();
    die.state = state;
    die.reward = &reward;
    nv_balance_.onFishDie(&die);
  };

  if (bullet->is_type_30()) {
    // With a cap of 1000, kills are settled while the won gold is below 1200, although the drill
    // explodes from 1000. A kill reported between the two marks is still settled.
    if (killed && static_cast<float>(bullet->get_won_cap()) * kWonCapShare > static_cast<float>(bullet->get_won_gold())) {
      const fish_space::fish_ptr held = hold();
      HitRewardEventData reward = reward_of(buff_state);
      if (on_fish_die(held, bullet, player, reward)) report_die(reward);
    }
    // Checked on every accepted drill hit, after any kill has been settled, so the kill that fills
    // the cap triggers the explosion in the same report. The exploded mark is what lets hit_fishs
    // settle the drill.
    if (bullet->get_won_gold() >= bullet->get_won_cap()) {
      bullet->set_exploded();
      auto msg = boost::make_shared<fish_protocols::packetl2c_notify_bullet_explode>();
      msg->set_playerid(static_cast<int32_t>(player.get_player_id()));
      msg->set_bulletid(bullet->get_bullet_id());
      table_->broadcast(msg);
    }
    return;
  }
  if (killed) {
    // A warhead kill the torpedo system refused leaves the fish and everything else as
    // it was.
    const fish_space::fish_ptr held = hold();
    HitRewardEventData reward = reward_of(buff_state);
    if (!on_fish_die(held, bullet, player, reward)) return;
    report_die(reward);
    // Done only once the kill is accepted; after a refused kill the fish lives on and players keep
    // their locks on it.
    release_fish_locks(fish->get_id());
    player.flush_play_stats(false);
    nv_balance_.onHitFish(&hit);
    return;
  }
  // A type 1 fish that survived the rolls gets a second chance to die, decided by the balance from
  // abandoned bullets. Such a kill goes through on_fish_die too, but makes no balance death or hit
  // report. If the fish survives again, the hit is reported and credited for any bullet type.
  if (fish->get_type() == 1) {
    if (nv_balance_.hitByAbandonedBullets(&hit)) {
      const fish_space::fish_ptr held = hold();
      HitRewardEventData reward = reward_of(buff_state);
      if (!on_fish_die(held, bullet, player, reward)) return;
      get_logger()->infoFmt("废弹击杀鱼:%d", kind);
      release_fish_locks(fish->get_id());
      player.flush_play_stats(false);
      return;
    }
    nv_balance_.onHitFish(&hit);
    credit_score_pool(player, *bullet);
    return;
  }
  // For other fish, a surviving hit is reported and credited only for type 1 bullets.
  if (bullet->is_type_1()) {
    nv_balance_.onHitFish(&hit);
    credit_score_pool(player, *bullet);
  }
}

// Walks every seat, because players other than the killer may have locked the same fish. Empty
// seats and players without a turret manager are skipped.
void logic_scene::release_fish_locks(uint32_t fish_id) {
  if (!table_) return;
  for (int seat = 0; seat < fish_space::i_player_table::kSeatCount; ++seat) {
    const boost::shared_ptr<logic_player> p = table_->get_seat_player(seat);
    if (!p) continue;
    TurretMgr* turrets = p->peek_turret_mgr();
    if (!turrets || static_cast<uint32_t>(turrets->getLockFishId()) != fish_id) continue;
    p->lock_fish(0);
    // The lock target is cleared first, then the lock skill is switched off if it is still
    // running.
    if (turrets->isSkillActive(kSkillLock)) (void)turrets->updateSkillState({kSkillLock, -1, true});
  }
}

// Settles an area hit in one of two ways. An exploded drill pays the better of its collected gold
// and a formula; a bomb bullet adds up the drops of the listed fish within its cap. Both pay once
// for the whole list and broadcast one message.
void logic_scene::hit_fishs(logic_player& player, int32_t bullet_id, int32_t /*hit_param*/,
                            const std::vector<int32_t>& fish_ids, int32_t /*hit_type*/) {
  const boost::shared_ptr<TurretMgr> turrets = player.get_turret_mgr();
  if (!turrets) return;
  logic_room* r = room();
  if (!r) return;
  HitRewardEventData reward;
  // A report with id 0 stands for the bomb bullet the player has pending, if there is one.
  if (bullet_id == 0 && player.get_pending_bomb_bullet() != 0) bullet_id = player.get_pending_bomb_bullet();
  const boost::shared_ptr<logic_bullet> bullet = turrets->findBullet(bullet_id);
  if (!bullet) return;
  CLOG* log = get_logger();
  const int32_t rate = bullet->get_rate();
  const int32_t player_id = static_cast<int32_t>(player.get_player_id());

  if (bullet->is_type_30()) {
    // A drill that hit_fish has not yet marked as exploded is left untouched.
    if (!bullet->is_exploded()) return;
    std::vector<int32_t> killed_ids;
    int32_t state = 0;
    for (int32_t id : fish_ids) {
      const fish_space::fish_ptr fish = fishes_->find_fish(static_cast<uint32_t>(id));
      if (!fish || !fish->can_bomb() || !(fish->is_show_type_2() || fish->is_plain_kind())) continue;
      // One roll per fish here, without the power attempts of hit_fish. A kill only removes the
      // fish and lists its id; the payout comes from the formulas below, not from the fish's drop.
      if (fish->hit(&player, bullet, &state)) {
        killed_ids.push_back(id);
        fishes_->remove_fish(static_cast<uint32_t>(id));
      }
      release_fish_locks(static_cast<uint32_t>(id));
    }
    int64_t won = bullet->get_won_gold();
    const int64_t drill_score = bullet->get_drill_score();
    log->infoFmt("钻头当前值%d 钻头最大值%d 钻头鱼分值:%d", static_cast<int32_t>(won),
                 static_cast<int32_t>(bullet->get_won_cap()), static_cast<int32_t>(drill_score));
    const int r1 = draw(kDrillBaseLow, kDrillBaseHigh);
    // A drill score of 200 at rate 100 with a draw of 48 gives 200 * 0.01 * 100 * 48 = 9600.
    const int64_t base = static_cast<int64_t>(static_cast<double>(drill_score) * 0.01 * rate * r1);
    log->infoFmt("基础公式随机值 %d", r1);
    const int r2 = draw(kDrillBuffLow, kDrillBuffHigh);
    const int64_t buff = static_cast<int64_t>(static_cast<double>(drill_score) * 0.01 * rate * r2);
    log->infoFmt("BUFF公式随机值 %d", r2);
    log->infoFmt("鱼分值%d 炮倍%d", static_cast<int32_t>(drill_score), rate);
    // Collected gold above the base is kept and raised: 10000 with a draw of 3 becomes 10300.
    // Otherwise the base replaces it, without a raise.
    if (base < won) {
      const int r3 = draw(kDrillRiseLow, kDrillRiseHigh);
      won = static_cast<int64_t>(static_cast<double>(won) * 0.01 * (r3 + 100));
      log->infoFmt("钻头分值大于普通公式 上浮:%d 最终值%d", r3, static_cast<int32_t>(won));
    } else {
      won = base;
      log->infoFmt("钻头分值小于等于普通公式 公式值:%f 最终值%f", static_cast<double>(base), static_cast<double>(won));
    }
    // The buff is paid whole or not at all. The new player pool is tried first and the recharge
    // pool second; a buff of 2000 is dropped if the pools hold 1500 and 1800, since they are not
    // combined.
    if (buff <= player.NewPlayerDominantGoldPool().get()) {
      won += buff;
      player.NewPlayerDominantGoldPool().add(-buff);
      log->infoFmt("钻头新手BUFF 公式值:%f 扣除后新手BUFF:%d 最终值%d", static_cast<double>(buff),
                   static_cast<int32_t>(player.NewPlayerDominantGoldPool().get()), static_cast<int32_t>(won));
    } else if (buff <= player.PlayerRecDominantGoldPool().get()) {
      won += buff;
      player.PlayerRecDominantGoldPool().add(-buff);
      log->infoFmt("钻头充值BUFF 公式值:%f 扣除后充值BUFF:%d 最终值%d", static_cast<double>(buff),
                   static_cast<int32_t>(player.PlayerRecDominantGoldPool().get()), static_cast<int32_t>(won));
    }
    // Set before the reward event is fired, so that the event carries the final amount including
    // any buff.
    reward.gold = static_cast<int32_t>(won);
    (void)player.change_gold_via_proxy(won, kill::kReasonDrill, true);
    table_->add_drill_outlay(player.get_drop_scratch().fish_id, won);
    notice_hit_fish(player, rate, Fish_FishCFG::instance()->getData(player.get_drop_scratch().fish_id), won);
    kill::fire_reward_event(*this, player, reward);
    if (bullet->get_buff_state() == kSpecialNoviceState) {
      log->infoFmt("特殊新手buff变化(钻头击杀):-%d 原值:%d", static_cast<int32_t>(won),
                   static_cast<int32_t>(player.SpNewPlayerDominantGoldPool().get()));
      player.SpNewPlayerDominantGoldPool().add(-won);
    }
    auto msg = boost::make_shared<fish_protocols::packetl2c_bc_bullet_explode>();
    msg->set_playerid(player_id);
    msg->set_score(static_cast<int32_t>(won));
    msg->set_bulletid(bullet->get_bullet_id());
    for (int32_t id : killed_ids) msg->add_fishids(id);
    fill_items(msg->mutable_items(), reward);
    table_->broadcast(msg);
    return;
  }

  // Without a cap there is no budget to share out, so the fish stay in the scene and only the
  // stats are flushed.
  const int64_t cap = bullet->get_score_cap();
  if (cap == 0) {
    player.flush_play_stats(false);
    return;
  }
  std::vector<int32_t> killed_ids;
  for (int32_t id : fish_ids) {
    const fish_space::fish_ptr fish = fishes_->find_fish(static_cast<uint32_t>(id));
    if (!fish || !fish->can_bomb()) continue;
    killed_ids.push_back(id);
    fish->get_drop(bullet, &reward, &player, false);
    // With a cap of 1000 and 900 collected, a gold of 300 reaches 1200 and is added, while 400 is
    // left out. The fish is removed and listed as dead either way.
    if (static_cast<float>(bullet->get_bomb_total()) + static_cast<float>(reward.gold) <=
        static_cast<float>(cap) * kWonCapShare) {
      bullet->add_bomb_total(reward.gold);
    }
    fishes_->remove_fish(static_cast<uint32_t>(id));
  }
  const float floor_gold = static_cast<float>(cap) * kBombFloorShare;
  // Tops the total up to the floor, even when no listed fish could be bombed.
  if (static_cast<float>(bullet->get_bomb_total()) < floor_gold) {
    bullet->add_bomb_total(static_cast<int32_t>(floor_gold - static_cast<float>(bullet->get_bomb_total())));
  }
  const int32_t total = bullet->get_bomb_total();
  r->add_total_outlay(total);
  (void)player.change_gold_via_proxy(total, kill::kReasonKill, true);
  fish_stat_report stat;
  stat.stat_id = kBombStatFish;
  stat.outlay = total;
  r->add_fish_stat(stat);
  if (bullet->get_buff_state() == kSpecialNoviceState) {
    log->infoFmt("特殊新手buff变化(炸弹击杀):%d 原值:%d", -total,
                 static_cast<int32_t>(player.SpNewPlayerDominantGoldPool().get()));
    player.SpNewPlayerDominantGoldPool().add(-int64_t{total});
  }
  r->add_money(room_money::big_pool_outlay, total);
  notice_hit_fish(player, rate, Fish_FishCFG::instance()->getData(kBombStatFish), total);
  // The event must report the settled total, so it stands in for the drop gold during the call and
  // the old value is put back afterwards.
  const int32_t drop_gold = reward.gold;
  reward.gold = total;
  kill::fire_reward_event(*this, player, reward);
  reward.gold = drop_gold;

  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_fishs_die>();
  msg->set_player_id(player_id);
  msg->set_die_type(kDieTypeBomb);
  for (int32_t id : killed_ids) msg->add_die_params(id);
  msg->set_total_score(total);
  msg->set_base_rate(rate);
  if (reward.dimensity > 0) msg->set_total_dimensity(reward.dimensity);
  if (reward.ticket > 0) msg->set_ticket(reward.ticket);
  fill_items(msg->mutable_items(), reward);
  table_->broadcast(msg);
  // From here on a report with id 0 no longer leads back to this bomb.
  player.set_pending_bomb_bullet(0);
  player.flush_play_stats(false);
}
