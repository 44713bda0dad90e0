// The scene's payout of a fish's kill (logic_fish::get_drop asks it through its
// fish_scene_port), up to the item drops (fish_drop.cpp).
#include <algorithm>
#include <cstdint>

#include "game_brinemor/scene/fish_drop.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/lobby/seated_room.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/player_systems.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/player/player_document.h"
#include "game_brinemor/player/player_lottery.h"
#include "game_brinemor/scene/logic_scene.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {

namespace {

// Change reasons of a kill's payout: a kill, or a kill by a bullet fired for a torpedo
// item (its "ItemCategory").
constexpr int32_t kReasonKill = 30;
constexpr int32_t kReasonTorpedoItem = 2;
constexpr int32_t kTorpedoItemCategory = 17;
// Kind "Type"s.
constexpr int32_t kLotteryType = 4;
constexpr int32_t kBombType = 11;
// The golden fish keeps this share of the split; the rest goes to the player's lottery.
constexpr double kGoldenShare = 0.9;
// A drill's wins stop at this multiple of its cap.
constexpr float kDrillCapFactor = 1.2f;

// The reason every change of this kill's payout carries.
int32_t payout_reason(const logic_bullet& bullet) {
  const M_ItemCFGData* item = M_ItemCFG::instance()->getData(bullet.get_ref_item_id());
  return item && item->mItemCategory == kTorpedoItemCategory ? kReasonTorpedoItem : kReasonKill;
}

// The kill's gold (the record's kills, ticket, gold and dimensity) for a kill that is not a
// warhead's.
void kill_gold(const logic_fish& fish, logic_bullet& bullet, HitRewardEventData& reward, logic_player& player) {
  const Fish_FishCFGData& kind = *fish.get_fish_cfg();
  const int32_t score = fish.get_score();
  const int32_t rate = bullet.get_rate();
  reward.kills += 1;
  if (kind.mType == kLotteryType) reward.ticket = item_owner_of(player).roll_tombola_drop(score, true);

  const int32_t total = static_cast<int32_t>(static_cast<uint32_t>(score) * static_cast<uint32_t>(rate));
  const bool golden_split = fish.is_show_type_2() &&
                            play::rules_of_player(play::seat_of(player)).splits_golden_fish() &&
                            !bullet.is_type_30() && !bullet.is_type_20() && bullet.get_score_cap() == 0;
  if (golden_split) {
    reward.gold = static_cast<int32_t>(total * kGoldenShare);
    if (PlayerLottery* lottery = play::systems_of(player).peek_sys<PlayerLottery>()) {
      lottery->add_golden_fish_kill(total - reward.gold);
    }
  } else {
    reward.gold = total;
  }

  if (bullet.is_type_30()) {
    reward.gold /= 2;
    const float cap = static_cast<float>(bullet.get_won_cap()) * kDrillCapFactor;
    // A drill already past its cap wins nothing more; it is never charged for a kill.
    if (static_cast<float>(reward.gold + bullet.get_won_gold()) > cap)
      reward.gold = std::max(0, static_cast<int32_t>(cap - static_cast<float>(bullet.get_won_gold())));
    bullet.add_won_gold(reward.gold);
  }
  if (kind.mType == kBombType) reward.gold = 0;
  reward.dimensity = fish.get_dimensity();
}

// Tickets won, or a lottery fish's gold, in the room's daily counters.
void book_tickets(const logic_fish& fish, const HitRewardEventData& reward, logic_player& player, int32_t reason) {
  logic_room* room = seated_room(player);
  if (reward.ticket != 0) {
    (void)item_owner_of(player).add_item(kTicketItem, reward.ticket, reason, std::string());
    if (room) room->add_counter(room_counter::TicketOutLay, reward.ticket);
  } else if (fish.get_fish_cfg()->mType == kLotteryType && room) {
    room->add_counter(room_counter::TicketFishOutLay, reward.gold);
  }
}

// A personal-pool kill is paid out of the player's personal pool.
void charge_personal_pool(const HitRewardEventData& reward, logic_player& player) {
  if (reward.buff_state != kHitStatePersonalPool) return;
  const int64_t pool = player_doc::PersonalPool(player).get() - reward.gold;
  player_doc::PersonalPool(player).set(pool);
  get_logger()->infoFmt("玩家<%d>个人池扣除:%d 当前:%lld", static_cast<int>(play::identity_of(player).get_player_id()),
                        reward.gold, static_cast<long long>(pool));
  if (pool <= 0) player_doc::OnPersonalCtr(player).set(false);
}

}  // namespace
}  // namespace fish_space

void logic_scene::pay_kill(fish_space::logic_fish& fish, fish_space::logic_bullet& bullet,
                           fish_space::HitRewardEventData& reward, fish_space::logic_player& player, bool warhead) {
  const Fish_FishCFGData& kind = *fish.get_fish_cfg();
  reward.refItemId = bullet.get_ref_item_id();
  const int32_t reason = fish_space::payout_reason(bullet);
  if (!warhead) fish_space::kill_gold(fish, bullet, reward, player);

  if (kind.mDropGem > 0) {
    reward.diamond += kind.mDropGem;
    (void)play::wallet_of(player).change_diamond(kind.mDropGem, reason, true);
  }
  fish_space::book_tickets(fish, reward, player, reason);
  fish_space::drop_map drops;
  play::fire(play::fish_killed{fish.get_scene(), player, fish, bullet, reward, drops});
  fish_space::charge_personal_pool(reward, player);
  if (kind.mIsBOSS && play::rules_of_player(play::seat_of(player)).books_boss_kill_gold()) {
    if (logic_room* room = seated_room(player)) room->add_boss_stat_value(reward.gold, kind.mID);
  }
  fish_space::settle_kill_drops(fish, bullet, reward, player, drops, reason);
}
