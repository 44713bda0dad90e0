/*
 * Collects golden-fish kills into a player's gold pool and value pool, and pays one prize draw out
 * of them. A kill raises the counters and reports them to a seated player. A draw checks the pool
 * and kill count, picks a prize row by tier and weight, pays it through add_item, and only after
 * that clears the gold pool and kills. The value pool outlives the draw, less the prize's value,
 * and so steers the tier of the next one. Both paths do nothing while the player or the declared
 * fields are absent.
 */
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/player/player_lottery.h"

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/hit_trace.h"
#include "game_brinemor/play/world_notice.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_lobby.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/tables/fish_freelotterycfg.h"
#include "game_brinemor/tables/fish_luckydrawcfg.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/saturate.h"
#include "sshare/frame/weight_random.h"
#include "sshare/module/game_interfaces.h"
#include "sshare/tables/m_itemcfg.h"

namespace {

using fish_space::logic_player;
using fish_space::player_lobby;

const fish_space::saved_row kLotteryRows[] = {
    {"goldfishkillcount", e_field_int32, nullptr},
    {"lotteryPool", e_field_int32, nullptr},
    {"m_lotteryCount", e_field_int32, nullptr},
    {"lotteryValuePool", e_field_int32, nullptr},
};

// Results of a draw: kBeyondLimit for too small a pool or too few kills, kNotFindItem for a prize
// without an item row, kFail for the other failures, a refused prize included.
constexpr int32_t kSuccess = 1;
constexpr int32_t kFail = 2;
constexpr int32_t kNotFindItem = 28;
constexpr int32_t kBeyondLimit = 39;

constexpr int32_t kFirstTicketLottery = 1;
constexpr int32_t kTicketRecharge = 100;  // a recharge above it may draw with the ticket weights
// A change reason for add_item, unrelated to the result code kBeyondLimit that has the same
// number.
constexpr int32_t kRewardReason = 39;
constexpr int32_t kRewardPositions = 6;
constexpr int32_t kLotteryTask = 51;

constexpr uint16_t kTypeLottery = 38;
constexpr uint16_t kTypePlayerLottery = 39;

constexpr const char* kNoticeKey = "BCLuckyLottery";
constexpr int32_t kNoticeTickets = 100;

using Rows = LuckyDrawStarIndex::Rows;

// Lottery ids start at 1 and star levels at 0, so id 1 reads the rows of star 0. Null without a
// lobby.
const Rows* prize_rows(const logic_player& player, int32_t id) {
  const player_lobby* lobby = fish_space::lobby_door(player.get_lobby());
  return lobby ? lobby->lucky_draw_index().rowsOf(id - 1) : nullptr;
}

// The tier of a value pool: the highest index of the thresholds strictly below it; 0 when
// none is (also for an empty list).
int tier_of(const std::vector<int>& thresholds, int64_t value_pool, bool* hit) {
  *hit = false;
  // The scan runs from the end, so the thresholds must ascend for the first match to be the
  // highest one. With {100, 500, 1000}, a pool of 600 gives tier 1, while exactly 500 gives tier
  // 0.
  for (std::size_t i = thresholds.size(); i-- > 0;) {
    if (thresholds[i] < value_pool) {
      *hit = true;
      return static_cast<int>(i);
    }
  }
  // The same tier as a match on the first threshold; only `hit` tells the two apart.
  return 0;
}

const Fish_LuckyDrawCFGData* first_ticket_row(const Rows& rows) {
  for (const Fish_LuckyDrawCFGData& row : rows) {
    if (row.mItemType == fish_space::kTicketItem) return &row;
  }
  return nullptr;
}

// A weighted pick by each row's weight of the tier; null (logged) when a row's list is
// shorter than the tier or no weight is positive.
const Fish_LuckyDrawCFGData* weighted_row(const Rows& rows, int tier, bool tickets, int32_t id) {
  std::vector<int> weights;
  weights.reserve(rows.size());
  for (const Fish_LuckyDrawCFGData& row : rows) {
    const std::vector<int>& list = tickets ? row.mNormalProb : row.mNoChipProb;
    if (static_cast<std::size_t>(tier) >= list.size()) {
      get_logger()->errorFmt("golden-fish lottery %d: row %d has no %s weight for tier %d", id, row.mIndex,
                             tickets ? "NormalProb" : "NoChipProb", tier);
      return nullptr;
    }
    // Zero weights are pushed as well: the drawn index is used directly on `rows`, so both lists
    // must stay aligned.
    weights.push_back(list[static_cast<std::size_t>(tier)]);
  }
  WeightRandom random;
  const int index = random.init(weights) ? random.randIndex() : -1;
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) {
    get_logger()->errorFmt("golden-fish lottery %d: no positive weight for tier %d", id, tier);
    return nullptr;
  }
  return &rows[static_cast<std::size_t>(index)];
}

// packetl2c_kill_goldfish to the seated player alone.
void send_kill_goldfish(logic_player& player, int32_t kill_count, int64_t gold_pool) {
  // A kill away from a table still counts; just the message is dropped.
  if (!player.get_table()) return;
  auto msg = boost::make_shared<fish_protocols::packetl2c_kill_goldfish>();
  msg->set_killcount(kill_count);
  msg->set_goldpool(saturate_int32(gold_pool));
  (void)player.send_msg(msg);
}

}  // namespace

void PlayerLottery::init() { declare_on_player(*this, kLotteryRows, std::size(kLotteryRows)); }

// The kill count rises by one whatever the amount, and the amount goes into both pools. From empty
// fields, an amount of 50 leaves 1 kill and 50 in each pool; only a draw makes the pools differ.
void PlayerLottery::add_golden_fish_kill(int32_t amount) {
  fish_space::logic_player* player = sys_player(*this);
  if (!player || field_count() == 0) return;
  fish_space::set_field_int(field(goldfishkillcount), fish_space::field_int(field(goldfishkillcount)) + 1);
  fish_space::set_field_int(field(lotteryPool), fish_space::field_int(field(lotteryPool)) + amount);
  fish_space::set_field_int(field(lotteryValuePool), fish_space::field_int(field(lotteryValuePool)) + amount);
  send_kill_goldfish(*player, static_cast<int32_t>(fish_space::field_int(field(goldfishkillcount))),
                     fish_space::field_int(field(lotteryPool)));
}

// Every check comes before the payment, so a failed draw leaves the four fields as they were and
// does not write `reward_position`.
int32_t PlayerLottery::drawGoldFishLottery(int32_t id, int32_t* reward_position) {
  using fish_space::field_int;
  using fish_space::hit_trace;
  using fish_space::set_field_int;
  logic_player* player = sys_player(*this);
  if (!player || field_count() == 0) return kFail;
  const uint32_t player_id = player->get_player_id();
  const int32_t recharge = player->get_total_recharge();

  const Fish_FreeLotteryCFGData* lottery = Fish_FreeLotteryCFG::instance()->getData(id);
  if (!lottery) return kFail;
  const long long pool = field_int(field(lotteryPool));
  const long long kills = field_int(field(goldfishkillcount));
  const long long draws = field_int(field(m_lotteryCount));
  // mBaseGold is an entry threshold, not a price: a successful draw clears the whole pool, however
  // far above it.
  if (pool < lottery->mBaseGold) return kBeyondLimit;
  // The draw count is shared by all lottery ids, so the first-draw threshold applies once per
  // player, not once per id.
  if (kills < (draws == 0 ? kFirstDrawKills : kDrawKills)) return kBeyondLimit;

  const Rows* rows = prize_rows(*player, id);
  if (!rows || rows->empty()) {
    get_logger()->errorFmt("golden-fish lottery %d has no prize rows", id);
    return kFail;
  }
  const long long value_pool = field_int(field(lotteryValuePool));
  hit_trace::line(player_id, "黄金鱼抽奖当前价值池:%d", static_cast<int>(value_pool));

  bool tier_hit = false;
  // The first row's thresholds serve the whole set, so each row's weight lists must reach every
  // tier those thresholds can give.
  const int tier = tier_of(rows->front().mPinValue, value_pool, &tier_hit);
  if (tier_hit) hit_trace::line(player_id, "黄金鱼抽奖价值档位:%d", tier + 1);

  bool tickets = false;
  if (recharge > kTicketRecharge) {
    if (const Fish_LuckyDrawCFGData* ticket_row = first_ticket_row(*rows)) {
      const double contribution = player->ContributionValue().get();
      // The comparison is strict: for a ticket row of 50, a contribution of 50 keeps the
      // NoChipProb weights and 50.5 switches to NormalProb. The contribution is only read here,
      // not spent.
      if (contribution > ticket_row->mItemCount) {
        tickets = true;
        hit_trace::line(player_id, "黄金鱼抽奖判断掉落彩券 需要贡献:%d 当前贡献:%f", ticket_row->mItemCount, contribution);
      }
    }
  }

  // A player's first draw, if made in lottery 1, takes the first ticket row without any weighting;
  // a set without such a row makes that draw fail.
  const Fish_LuckyDrawCFGData* prize = (draws == 0 && id == kFirstTicketLottery)
                                           ? first_ticket_row(*rows)
                                           : weighted_row(*rows, tier, tickets, id);
  if (!prize) return kFail;
  hit_trace::line(player_id, "黄金鱼抽奖配表档位ID:%d", prize->mIndex);

  const M_ItemCFGData* item = M_ItemCFG::instance()->getData(prize->mItemType);
  if (!item) return kNotFindItem;
  // Positions run from 1 to 6 and repeat with the row index: 7 gives 1, and 12 gives 6 instead of
  // 0.
  const int32_t position = prize->mIndex % kRewardPositions == 0 ? kRewardPositions : prize->mIndex % kRewardPositions;

  // Payment must precede the resets below; after a refusal the pool and kills are still there for
  // another try.
  if (!player->add_item(prize->mItemType, prize->mItemCount, kRewardReason, "id:" + std::to_string(prize->mIndex))) {
    get_logger()->errorFmt("golden-fish lottery %d: player %u was refused prize row %d (item %d x %d)", id, player_id,
                           prize->mIndex, prize->mItemType, prize->mItemCount);
    return kFail;
  }
  if (reward_position) *reward_position = position;
  // The cast makes the multiplication 64-bit, since count times gold value may not fit in 32 bits.
  writeLotteryLog(player_id, id, position, prize->mItemType, prize->mItemCount, pool,
                  static_cast<int64_t>(prize->mItemCount) * item->mGoldValue);

  set_field_int(field(lotteryPool), 0);
  set_field_int(field(goldfishkillcount), 0);
  // A value pool of 800 and a prize worth 300 leave 500 for the next tier choice. A prize worth
  // more than the pool makes this negative.
  const long long left = value_pool - prize->mItemValue;
  set_field_int(field(lotteryValuePool), left);
  hit_trace::line(player_id, "黄金鱼抽奖扣除道具价值:%d 当前:%f", prize->mItemValue,
                  static_cast<double>(field_int(field(lotteryValuePool))));
  // Ends the first-draw rules: later draws need kDrawKills and are always weighted.
  set_field_int(field(m_lotteryCount), draws + 1);

  if (prize->mItemType == fish_space::kTicketItem && prize->mItemCount >= kNoticeTickets) {
    fish_space::send_world_notice(*player, kNoticeKey, {fish_space::ticket_text(prize->mItemCount)});
  }
  player->add_task_progress(kLotteryTask, 1, 0, 0);
  return kSuccess;
}

// Adds the draw to two running records, one per day and lottery, the other per day, player and
// lottery. Without a log it does nothing, and the draw still stands.
void PlayerLottery::writeLotteryLog(uint32_t player_id, int32_t lottery_id, int32_t reward_position, int32_t item_id,
                                    int32_t item_count, int64_t pool_gold, int64_t prize_gold) {
  fish_space::db_log* log = log_db();
  if (!log) return;
  // Position 3 counts under "gear3count", so each position has its own counter in both records.
  const std::string position_counter = "gear" + std::to_string(reward_position) + "count";
  const bson_date today = fish_space::log_day_stamp();
  log->push_update(kTypeLottery, bson_doc().add("date", today).add("gear", lottery_id),
                   bson_doc().add("$inc", bson_doc()
                                              .add("income_gold", static_cast<long long>(pool_gold))
                                              .add("outlay_gold", static_cast<long long>(prize_gold))
                                              .add(position_counter, 1)));
  log->push_update(kTypePlayerLottery,
                   bson_doc()
                       .add("date", today)
                       .add("playerId", fish_space::log_player_id(player_id))
                       .add("gear", lottery_id),
                   bson_doc().add("$inc",
                                  bson_doc().add(position_counter, 1).add("itemid", item_id).add("itemcount", item_count)));
}
