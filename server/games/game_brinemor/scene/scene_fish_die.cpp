// The settlement of one kill of a single hit: the drop, the death effect, the kill tasks,
// the statistics, the die broadcast, the payment, the notices and the reward event.
#include <boost/make_shared.hpp>

#include <cstdint>
#include <utility>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/lobby/logic_room.h"
#include "game_brinemor/scene/logic_scene.h"
#include "game_brinemor/lobby/logic_table.h"
#include "game_brinemor/scene/scene_kill.h"
#include "game_brinemor/play/group_deaths.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/player/kill_and_send_score_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/spawn/out_fish_mgr.h"
#include "fish_protocol.pb.h"
#include "msg_type_def.pb.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"

namespace {

using fish_space::HitRewardEventData;
using fish_space::logic_bullet;
using fish_space::logic_fish;
using fish_space::logic_player;
namespace kill = fish_space::scene_kill;

// Warheads whose use is booked under their own reason.
constexpr int32_t kWarheadOwnReasonA = 1005;
// 1005 and 1006 are consumed under reason 110, every other warhead under reason 2.
constexpr int32_t kWarheadOwnReasonB = 1006;
constexpr int32_t kReasonWarheadOwn = 110;
constexpr int32_t kReasonWarhead = 2;
// Killing this fish removes the bombable fish whatever its own death effect is.
constexpr int32_t kClearScreenFish = 712;
constexpr int32_t kRosefinchItem = 114;
constexpr int32_t kRosefinchExempt = 708;

// Compared with the first entry of the fish row's mServerDieParam; other values have no effect on
// the scene.
constexpr int32_t kDieEffectBomb = 3;
constexpr int32_t kDieEffectFreeze = 4;
using fish_space::kDieTypeScreenBomb;
constexpr int32_t kPlainFishType = 1;

constexpr int32_t kTaskWarheadKill = 1;
constexpr int32_t kTaskWarheadGold = 101;

// The kill tasks of one fish, one line each: kind, whether the kill counts, and its a and b.
struct quest_scope {
  const Fish_FishCFGData& fish;
  const Fish_RoomCFGData& room;
};
// One row of the task table. Plain function pointers let the table be constexpr, and `a` and `b`
// become the two parameters of the progress entry.
struct kill_quest {
  int32_t kind;
  bool (*applies)(const quest_scope&);
  int64_t (*a)(const quest_scope&);
  int64_t (*b)(const quest_scope&);
};
int64_t zero(const quest_scope&) { return 0; }
int64_t fish_score(const quest_scope& s) { return s.fish.mScore; }
int64_t fish_kind(const quest_scope& s) { return s.fish.mID; }
int64_t room_id(const quest_scope& s) { return s.room.mRoomID; }
bool always(const quest_scope&) { return true; }
bool boss(const quest_scope& s) { return s.fish.mIsBOSS; }
// The show type alone decides this, so one fish can be both boss and golden and then matches all
// four rows below.
bool golden(const quest_scope& s) { return s.fish.mShowType == 2; }

// Every room's; a room's own follow from its rules.
constexpr kill_quest kKillQuests[] = {
    {7, always, fish_score, zero},
    {59, always, room_id, fish_kind},
    {11, boss, zero, zero},
    {22, golden, zero, zero},
};

int32_t warhead_reason(int32_t warhead_id) {
  return warhead_id == kWarheadOwnReasonA || warhead_id == kWarheadOwnReasonB ? kReasonWarheadOwn : kReasonWarhead;
}

}  // namespace

namespace fish_space::scene_kill {

// Robots raise no event, nor do players whose room rules switch it off. on_fish_die calls this
// after the payment, when the reward has its final values.
void fire_reward_event(logic_scene& scene, logic_player& player, HitRewardEventData& reward) {
  if (player.is_robot() || !play::rules_of_player(player).fires_reward_event()) return;
  play::fire(play::reward_paid{&scene, player, reward});
}

}  // namespace fish_space::scene_kill

// The order matters. The warhead check comes first because it alone can still refuse after the
// null tests; drop and death effect then settle the reward, the broadcast and the payment use it,
// and the fish leaves last because the earlier steps still read it and book on it.
bool logic_scene::on_fish_die(const boost::shared_ptr<logic_fish>& fish, const boost::shared_ptr<logic_bullet>& bullet,
                              logic_player& player, HitRewardEventData& reward) {
  logic_room* r = room();
  const Fish_FishCFGData* cfg = fish ? fish->get_fish_cfg() : nullptr;
  if (!r || !cfg || !bullet) return false;
  CLOG* log = get_logger();
  const int32_t kind = cfg->mID;
  const int32_t rate = bullet->get_rate();
  const int32_t ref_item = bullet->get_ref_item_id();
  const bool warhead = bullet->is_type_10();
  const play::room_rules_set rules = r->rules();

  if (warhead) {
    // The handlers answer through this object. If it comes back unsettled, the kill ends here
    // before the reward, the item or a task is touched, and the fish stays in the sea.
    play::warhead_settle settled{player, ref_item, fish->get_score()};
    play::fire(settled);
    if (!settled.settled) return false;
    reward.refItemId = ref_item;
    reward.gold = settled.gold;
    reward.ticket = settled.ticket;
    fish_space::logic_item_bag* bag = player.get_item_bag();
    // The warhead is already settled at this point, so a failed take is logged and the kill goes
    // on.
    if (!bag || !bag->consume_item(ref_item, 1, warhead_reason(ref_item))) {
      log->errorFmt("弹头扣除失败 itemid:%d pid:%lld", ref_item, static_cast<long long>(player.get_player_id()));
    }
    player.add_task_progress(kTaskWarheadKill, 1, ref_item, 0);
    fish->get_warhead_drop(bullet, &reward, &player);
    r->stats().add_item_use(player.get_player_id(), ref_item, 1);
    notice_torpedo_get_ticket(player, reward.ticket, ref_item);
    auto used = boost::make_shared<fish_protocols::packetl2c_use_item_result>();
    used->set_item_id(ref_item);
    used->set_item_count(1);
    used->set_result(msg_type_def::e_rmt_success);
    (void)player.send_msg(used);
    play::fire(play::warhead_paid{player, ref_item, reward});
    // Booked after get_warhead_drop, which gets the reward by pointer, so the task sees the gold
    // as that call left it. The earlier task counts the use, this one the amount.
    player.add_task_progress(kTaskWarheadGold, reward.gold, 0, 0);
  } else {
    fish->get_drop(bullet, &reward, &player, false);
    // Only a type-20 bullet reaches take_kill_item, thanks to the short-circuit. The fish is
    // already being settled, so a failed take is only logged.
    if (bullet->is_type_20() && !rules.take_kill_item(player, ref_item, reward)) {
      log->errorFmt("斩杀道具扣除失败 itemid:%d pid:%lld", ref_item, static_cast<long long>(player.get_player_id()));
    }
  }

  // No kill tasks are counted here for the fish this removes, unlike the bomb effect further down.
  if (kind == kClearScreenFish) fishes_->remove_bombable();
  // Type-30 bullets leave the score pool alone and are also passed over by the ordinary payment
  // below.
  if (!bullet->is_type_30()) {
    if (KillAndSendScoreMgr* pool = player.peek_sys<KillAndSendScoreMgr>()) pool->subScorePool(reward.gold);
  }
  // Counts the dead fish only. Fish that a bomb takes along are counted in the bomb branch, which
  // leaves this one out so that it is not counted twice.
  update_kill_quests(player, *cfg);

  // The first entry names the effect and later ones are its arguments. An empty list gives 0,
  // which matches no effect.
  const int32_t effect = cfg->mServerDieParam.empty() ? 0 : cfg->mServerDieParam.front();
  if (effect == kDieEffectBomb) {
    const fish_space::logic_pos pos = fish->get_position();
    // Every other bombable fish dies with it; the dead fish itself is reported once,
    // with the die broadcast below.
    std::vector<fish_space::fish_ptr> bombed;
    // The victims are gathered first, so the calls made for each of them cannot disturb the walk
    // over the fish map, and the shared pointers keep them alive.
    for (const auto& [id, other] : fishes_->get_fishes()) {
      if (other != fish && other->can_bomb()) bombed.push_back(other);
    }
    // Tasks and spawner hear of each victim before remove_bombable drops them from the manager. A
    // victim without a config row gets no task progress but is still reported to the spawner.
    for (const fish_space::fish_ptr& other : bombed) {
      if (const Fish_FishCFGData* other_cfg = other->get_fish_cfg()) update_kill_quests(player, *other_cfg);
      get_out_fish_mgr()->on_fish_die(other->get_fish_id());
    }
    fishes_->remove_bombable();
    // Replaces the gold from the drop, and everything below works with the new sum. A score of 200
    // at rate 50 gives 10000.
    reward.gold = fish->get_score() * rate;
    auto msg = boost::make_shared<fish_protocols::packetl2c_bc_fishs_die>();
    msg->set_player_id(static_cast<int32_t>(player.get_player_id()));
    msg->set_die_type(kDieTypeScreenBomb);
    // The parameters go by position: fish id, then x, then y, with the fractions of the position
    // cut off.
    msg->add_die_params(static_cast<int32_t>(fish->get_id()));
    msg->add_die_params(static_cast<int32_t>(pos.x));
    msg->add_die_params(static_cast<int32_t>(pos.y));
    msg->set_total_score(reward.gold);
    msg->set_base_rate(rate);
    msg->set_fishcfgid(kind);
    if (reward.dimensity > 0) msg->set_total_dimensity(reward.dimensity);
    if (reward.ticket > 0) msg->set_ticket(reward.ticket);
    for (const fish_space::reward_item& item : reward.items) {
      fish_protocols::msg_item* m = msg->add_items();
      m->set_item_id(item.item_id);
      m->set_item_count(item.count);
    }
    table_->broadcast(msg);
  } else if (effect == kDieEffectFreeze) {
    // Without its second entry the freeze is skipped with a log line, and the rest of the kill is
    // settled as usual.
    if (cfg->mServerDieParam.size() < 2) {
      log->errorFmt("配置错误 Fish_FishCFG ID:%d ServerDieParam 缺少冰冻时间", kind);
    } else {
      // The entry is in milliseconds and freeze takes seconds: {4, 3000} stops the sea for 3
      // seconds.
      freeze(cfg->mServerDieParam[1] * 0.001, true);
    }
  }

  // Rooms that pay in chips stay out of the boss outlay, which counts gold.
  if (fish->is_boss() && !rules.pays_in_chips()) r->stats().add_boss_outlay(kind, reward.gold);
  if (cfg->mType != kPlainFishType) {
    if (fish_space::db_log* db = log_db()) db->write_fish_die(r->get_room_id(), kind, 1);
  }
  // Sent after the death effect, since the bomb branch may have replaced reward.gold and the table
  // must see the sum that is booked.
  bc_fish_die(*fish, player, reward);
  get_out_fish_mgr()->on_fish_die(kind);

  // Item 114 pays directly, except for fish 708, which falls through to the ordinary branch. That
  // branch also adds the catch gold and books the outlay on the fish, as chips or as gold by the
  // room's rules. A warhead or type-30 kill that matches neither branch gets no reward.gold here.
  if (ref_item == kRosefinchItem && kind != kRosefinchExempt) {
    (void)player.change_gold_now(reward.gold, kill::kReasonRosefinch, true);
  } else if (!warhead && !bullet->is_type_30()) {
    (void)player.change_gold_via_proxy(reward.gold, kill::kReasonKill, true);
    player.add_catch_gold(reward.gold);
    if (rules.pays_in_chips()) {
      fish->add_chip_outlay(reward.gold);
    } else {
      fish->add_outlay(reward.gold);
    }
  }
  // The card score comes on top of the gold and does not depend on which branch above was taken.
  if (reward.card.score != 0) (void)player.change_gold_via_proxy(reward.card.score, kill::kReasonKill, false);

  // The notices follow the payment, so a notice that cannot be sent leaves a settled kill.
  if (ref_item == 0 && reward.ticket != 0) {
    notice_kill_ticket_fish(player, *cfg, rate, reward.ticket);
  } else if (warhead) {
    notice_use_torpedo(player, reward.gold, ref_item);
  } else if (reward.dimensity != 0 && !bullet->is_type_20()) {
    notice_get_dimensity(*cfg, reward.dimensity, rate, player);
  }
  // Separate from the chain above, so an ordinary kill can announce its ticket and its gold. A
  // type-20 kill gets the execute notice in its place.
  if (!warhead && !bullet->is_type_20()) notice_hit_fish(player, rate, cfg, reward.gold);
  if (bullet->is_type_20()) notice_execute(player, *cfg, reward);

  kill::fire_reward_event(*this, player, reward);
  fishes_->remove_fish(fish->get_id());
  return true;
}

void logic_scene::bc_fish_die(const logic_fish& fish, const logic_player& player, const HitRewardEventData& reward) {
  boost::shared_ptr<fish_protocols::packetl2c_bc_fish_die> msg = die_broadcasts_.take();
  msg->set_fish_id(static_cast<int32_t>(fish.get_id()));
  msg->set_kill_id(static_cast<int32_t>(player.get_player_id()));
  msg->set_fishcfgid(fish.get_fish_id());
  // A card win shows its own score in place of the fish's; the same test decides below whether the
  // card details are attached.
  msg->set_fishscore(reward.card.score != 0 ? reward.card.score : fish.get_score());
  msg->set_refitemid(static_cast<int16_t>(reward.refItemId));
  msg->set_score(reward.gold);
  // Amounts of zero or less are left unset in the message.
  if (reward.dimensity > 0) msg->set_dimensity(reward.dimensity);
  if (reward.diamond > 0) msg->set_diamond(reward.diamond);
  if (reward.ticket > 0) msg->set_ticket(reward.ticket);
  if (reward.point > 0) msg->set_point(reward.point);
  if (reward.addpoint > 0) msg->set_addpoint(reward.addpoint);
  if (reward.qualifyPoint > 0) msg->set_qualifypoint(reward.qualifyPoint);
  // Each entry carries its own player id, so the coins need not belong to the player who made the
  // kill.
  for (const auto& [player_id, count] : reward.legendary_coins) {
    fish_protocols::LegindaryCoinGainInfo* coin = msg->add_legendarycoin();
    coin->set_playerid(player_id);
    coin->set_count(count);
  }
  for (const fish_space::reward_item& item : reward.items) {
    fish_protocols::msg_item* m = msg->add_items();
    m->set_item_id(item.item_id);
    m->set_item_count(item.count);
  }
  if (reward.card.score != 0) {
    fish_protocols::ArmedSharkCardTypeInfo* card = msg->mutable_dailytopcardinfo();
    card->set_cards(reward.card.cards);
    card->set_cardtype(reward.card.cardType);
    card->set_basepoints(reward.card.basePoints);
    card->set_expoints(reward.card.exPoints);
    card->set_giftpoints(reward.card.giftPoints);
    card->set_count(reward.card.count);
  }
  // Read before the call because the order in which arguments are evaluated is not fixed, and msg
  // is null once moved from. The move leaves no reference here, so the message can be reused when
  // the table's queue lets it go.
  const auto packet_id = static_cast<uint16_t>(msg->packet_id());
  table_->broadcast_owned(packet_id, std::move(msg));
}

// Called once per dead fish, by a single kill and for each bomb victim. Without a room or its
// config row nothing is counted.
void logic_scene::update_kill_quests(logic_player& player, const Fish_FishCFGData& fish_cfg) {
  const logic_room* r = room();
  const Fish_RoomCFGData* room_cfg = r ? r->get_room_cfg() : nullptr;
  if (!room_cfg) return;
  const play::room_rules_set rules = play::rules_of_room(*room_cfg);
  if (!rules.counts_kill_quests()) return;
  const quest_scope scope{fish_cfg, *room_cfg};
  for (const kill_quest& quest : kKillQuests) {
    // Each match adds 1. Fish 712 killed in room 3 gives kind 59 the parameters 3 and 712, and a
    // fish of score 50 gives kind 7 the parameters 50 and 0.
    if (quest.applies(scope)) player.add_task_progress(quest.kind, 1, quest.a(scope), quest.b(scope));
  }
  // The room's own tasks come on top of the shared table, and only when the rules count kill tasks
  // at all.
  rules.add_kill_quests(player, fish_cfg, *room_cfg);
}
