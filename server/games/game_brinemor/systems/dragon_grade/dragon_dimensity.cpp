// DragonGradeSys's dimensity income: a palace fish's kill (the flood dragon's hand-off to
// its lottery, an ordinary bullet's amount, a dragon arrow's draw and cost), the room's
// books and logs of it, and the one road of every gain (addDimensity) with its record half.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/fish/logic_bullet.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/hit/hit_alg_base.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/player/player_stat_writers.h"
#include "game_brinemor/systems/dragon_grade/dragon_grade_sys.h"
#include "game_brinemor/tables/fish_fishcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/tables/fish_squamadragonarrowcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_dragon_grade {

namespace {

constexpr int32_t kPalaceFishType = 5;
constexpr int32_t kTaskDimensityGain = 104;
constexpr int kStatPayout = 15;
// Used for the logged gold only; the room's outlay is valued with the item table's gold value
// instead.
constexpr int64_t kLoggedGoldPerDimensity = 1000;

// A dragon arrow: its item, the row of Fish_SquamaDragonArrowCFG and the reason of its cost.
struct arrow_kind {
  int32_t item_id;
  int32_t row_id;
  int32_t reason;
};
constexpr arrow_kind kArrows[] = {{88, 1, 114}, {89, 2, 115}};

// A null answer means the bullet came from no listed arrow and the kill scores by its bullet rate.
const arrow_kind* arrow_of(int32_t item_id) {
  for (const arrow_kind& arrow : kArrows) {
    if (arrow.item_id == item_id) return &arrow;
  }
  return nullptr;
}

// Without an item row the value is 0: the dimensity is still paid, but the outlay booked for it is
// 0.
int64_t gold_value_of_dimensity() {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(kDimensityItem);
  return row ? row->mGoldValue : 0;
}

// What an arrow kill scores: its amount, points and cost.
struct arrow_score {
  int32_t amount = 0;
  // Week points, which may differ from the amount by the row's addition.
  int32_t points = 0;
  int32_t cost = 0;
};

// The arrow's row, item and gold taken; empty when the kill scores as an ordinary bullet's
// (no row, a row without its two rewards, no arrow in the bag).
std::optional<arrow_score> take_arrow(fish_space::item_owner& player, const arrow_kind& arrow,
                                      fish_space::HitRewardEventData& reward) {
  CLOG* log = get_logger();
  const Fish_SquamaDragonArrowCFGData* row = Fish_SquamaDragonArrowCFG::instance()->getData(arrow.row_id);
  // Checked before anything is taken, so a faulty table row costs the player neither arrow nor
  // gold.
  if (!row || row->mRewardList.size() < 2) {
    log->errorFmt("配置错误 Fish_SquamaDragonArrowCFG ID:%d 缺少或 RewardList 不足两项", arrow.row_id);
    return std::nullopt;
  }
  // The arrow is taken before the gold, so a player without the arrow is not charged mConsume.
  if (!player.take_kill_item(arrow.item_id, arrow.reason, reward)) {
    log->errorFmt("诛龙箭扣除失败 itemid:%d pid:%lld", arrow.item_id, static_cast<long long>(player.get_player_id()));
    return std::nullopt;
  }
  (void)player.change_gold_now(-static_cast<int64_t>(row->mConsume), arrow.reason, false);
  int low = row->mRewardList[0];
  int high = row->mRewardList[1];
  // The draw gets its bounds in ascending order even when the row lists them the other way round.
  if (low > high) std::swap(low, high);
  arrow_score score;
  score.amount = enable_random<mt19937>::get_instance()->rand(low, high);
  // The addition is a percentage on top of the amount: amount 200 with mIntegralAddition 50 gives
  // 200 * 0.01 * 150 = 300 points. Fractions are cut off.
  score.points = static_cast<int32_t>(score.amount * 0.01 * (row->mIntegralAddition + 100));
  score.cost = row->mConsume;
  return score;
}

}  // namespace

// Settles one kill of a palace fish. The amount is worked out first, then paid through
// addDimensity, then booked on the table and the fish, and logged last. The reward is rewritten on
// the way, so its dimensity fields hold the final amount and not the fish's base value.
void DragonGradeSys::onFishDie(play::fish_killed& kill) {
  const Fish_FishCFGData* row = kill.fish.get_fish_cfg();
  if (!row || row->mType != kPalaceFishType) return;
  fish_space::item_owner& player = fish_space::item_owner_of(kill.player);
  fish_space::HitRewardEventData& reward = kill.reward;
  const int32_t rate = kill.bullet.get_rate();
  if (row->mID == kFloodDragonKind) {
    // The event gets the base dimensity and the bullet rate unscaled. The reward's own dimensity
    // is cleared after that, so this kill does not report it as paid here as well.
    play::fire(play::flood_dragon_killed{kill.player, reward.dimensity, rate, reward.buff_state == fish_space::kHitStatePointKill});
    reward.dimensity = 0;
    return;
  }

  const int32_t room_id = player.get_room_id();
  // The bullet rate works as a percentage: rate 150 on a base of 5 gives 7.5, cut to 7. A
  // successful arrow replaces both amount and points below.
  int32_t amount = static_cast<int32_t>(rate * 0.01 * reward.dimensity);
  int32_t points = amount;
  bool boosted = false;
  int32_t arrow_cost = 0;
  fish_space::db_log* db = log_db();
  const arrow_kind* arrow = arrow_of(kill.bullet.get_ref_item_id());
  if (arrow) {
    if (const std::optional<arrow_score> score = take_arrow(player, *arrow, reward)) {
      amount = score->amount;
      points = score->points;
      arrow_cost = score->cost;
      boosted = true;
      if (db) {
        writeDragonPalaceItemGold(*db, room_id, arrow->item_id, score->cost, int64_t{amount} * kLoggedGoldPerDimensity);
      }
    } else {
      // The arrow was not scored, so the kill keeps the bullet's amount and must be booked as an
      // ordinary one; the outlay branch below tests this pointer.
      arrow = nullptr;
    }
  }

  reward.dimensity_amount = amount;
  reward.dimensity = amount;
  fish_space::i_player_table* table = player.get_table();
  int64_t value = 0;
  if (amount > 0) {
    const Fish_OddsCFGData* odds = kill.fish.get_odds_cfg();
    // The points go by address and are read again below for bonus_points, so this call has to stay
    // ahead of that line.
    addDimensity(player.get_host_player(), kDimensityItem, amount, &points, odds ? odds->mID : 0, boosted,
                 kKillReason);
    value = gold_value_of_dimensity() * amount;
    if (table) {
      // Arrow kills stay out of the room's general and trick outlay; the boss books and the fish's
      // own outlay count both sorts of kill.
      if (!arrow) {
        table->add_room_outlay(value);
        if (kill.fish.uses_play_pool()) table->add_room_trick_outlay(static_cast<int32_t>(value));
      }
      if (kill.fish.is_boss()) {
        table->add_room_boss_dimensity(row->mID, amount);
        table->add_room_boss_outlay(row->mID, value);
      }
    }
    kill.fish.add_outlay(static_cast<int32_t>(value));
    reward.items.push_back({kDimensityItem, amount});
  }
  // What the points exceed the amount by: 300 points on an amount of 200 leave a bonus of 100.
  reward.bonus_points = points - reward.dimensity_amount;

  if (!db) return;
  fish_space::ExecuteStat stat;
  stat.fishId = row->mID;
  stat.roomId = room_id;
  stat.playerId = static_cast<int32_t>(player.get_player_id());
  stat.nickName = player.get_nickname();
  stat.bulletRate = rate;
  stat.gold = static_cast<int32_t>(int64_t{amount} * kLoggedGoldPerDimensity);
  // The gold the arrow cost, 0 for an ordinary bullet.
  stat.income = arrow_cost;
  fish_space::write_execute(*db, stat);
  if (player.get_room_type() == kDragonRoomType) writeDragonPalaceRoomGold(*db, room_id, rate, int64_t{reward.gold} + value);
}

void DragonGradeSys::addDimensity(i_game_player* player, int32_t itemId, int32_t amount, int32_t* weekPoints,
                                  int32_t source, bool boosted, int32_t reason) {
  // Robots keep no record: the palace ranks no robots.
  if (!player || itemId != kDimensityItem || player->is_robot()) return;
  const player_ptr record = getPlayer(player);
  fish_space::item_owner* logic = fish_space::item_owner_of(player);
  if (!record || !logic) return;
  // Room 0 stands for a player without a table and keeps the gain out of the room statistics
  // below.
  const int32_t room = logic->get_table() ? logic->get_room_id() : 0;
  gain(*record, logic, amount, weekPoints, boosted, source, player);
  // An amount of 0 is a gain of week points alone: the record has taken it above, while balance
  // and task progress stay as they are.
  if (amount != 0) {
    (void)logic->change_palace_dimensity(amount, reason, reason != kFloodDragonReason, false);
    logic->add_task_progress(kTaskDimensityGain, amount, 0, 0);
  }
  // Only an unboosted gain with a source, made at a table, is counted as payout. Arrow kills and
  // gains received as items (source 0) end here.
  if (boosted || room == 0 || source == 0 || amount == 0) return;
  CMemoryBuffer buffer(kStatBuffer);
  buffer.writeInt(kStatDragonPalace);
  buffer.writeInt(kStatPayout);
  buffer.writeInt(room);
  buffer.writeInt(source);
  buffer.writeInt(amount);
  play::fire(play::statistics{buffer, nullptr, nullptr, nullptr});
}

// The record half, shared by every gain and by exchangeScales, which passes a negative amount. It
// changes the record, stores it and then passes it on for the rank broadcast.
void DragonGradeSys::gain(DragonPlayer& record, fish_space::item_owner* logic, int32_t amount, int32_t* weekPoints,
                          bool boosted, int32_t source, i_game_player* host) {
  (void)record.addDimensity(logic, amount, weekPoints, boosted, source);
  const int32_t id = record.playerId->get();
  // While the stored document is still being read the record is not written, so a provisional
  // state does not replace that document.
  if (!reading(id)) (void)record.store_game_object();
  broadcastGradeRank(record, host);
}

}  // namespace fish_dragon_grade
