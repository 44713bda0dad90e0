// PlayerLottery: the per-player system of the player's golden-fish lottery (type id 35),
// taken from its pool by create_player_systems. Its init declares "goldfishkillcount",
// "lotteryPool", "m_lotteryCount" and "lotteryValuePool" (int32) on the player document.
// A golden-fish kill that splits its gold hands the lottery its share; the golden-fish
// lottery request draws a prize of Fish_LuckyDrawCFG (through the lobby's
// LuckyDrawStarIndex) by tier and weight, pays it, records it in the log database and
// announces a large ticket prize to the world. Host's calling thread only.
#pragma once

#include <cstdint>

#include "game_brinemor/base/player_document_fields.h"
#include "sshare/frame/enable_obj_pool.h"

class PlayerLottery : public game_sys_base, public EnableObjPool<PlayerLottery>, public fish_space::player_document_fields {
  GAME_SYS_TYPE(35)
 public:
  enum : std::size_t { goldfishkillcount, lotteryPool, m_lotteryCount, lotteryValuePool };
  // Golden fish a player needs before a draw: before the first draw, and after it.
  static constexpr int32_t kFirstDrawKills = 2;
  static constexpr int32_t kDrawKills = 5;

  void init() override;
  // One golden-fish kill: "goldfishkillcount" + 1, "lotteryPool" and "lotteryValuePool"
  // + amount (marked changed), then the seated player is told the count and the pool.
  // Nothing while the system has no player.
  void add_golden_fish_kill(int32_t amount);

  // One draw of lottery `id` (a Fish_FreeLotteryCFG row; its prizes are the rows of star
  // level id - 1). Answers an e_msg_result_def code:
  //   2  no such lottery, no prize rows, a weight list shorter than the tier, no positive
  //      weight, a first draw of lottery 1 without a ticket row, or a prize the player's
  //      add_item refuses (logged);
  //   39 "lotteryPool" below "BaseGold", or fewer golden fish than kFirstDrawKills (no
  //      draw made yet) or kDrawKills;
  //   28 the prize's item has no M_ItemCFG row;
  //   1  the prize was paid (reason 39): *reward_position is its "Index" mod 6 (6 for 0),
  //      both records written, "lotteryPool" and "goldfishkillcount" 0, "m_lotteryCount"
  //      + 1, "lotteryValuePool" less the prize's "ItemValue", a ticket prize of 100 or
  //      more announced ("BCLuckyLottery", dropped with an error line when the host's
  //      pattern does not fit), task kind 51 + 1.
  // Every answer other than 1 leaves counters, items and records as they were. The first
  // draw of lottery 1 always pays its first ticket row. Diagnostic lines go to the info
  // log, twice for a player on the server tool's watch list.
  [[nodiscard]] int32_t drawGoldFishLottery(int32_t id, int32_t* reward_position);

  // The draw's two statistics upserts of today: 38 {"date", "gear"} $inc "income_gold",
  // "outlay_gold" and "gear<position>count"; 39 {"date", "playerId", "gear"} $inc
  // "gear<position>count", "itemid" and "itemcount". Nothing without a log database.
  static void writeLotteryLog(uint32_t player_id, int32_t lottery_id, int32_t reward_position, int32_t item_id,
                              int32_t item_count, int64_t pool_gold, int64_t prize_gold);
};
