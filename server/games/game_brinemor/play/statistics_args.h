// The records a statistics event (play::statistics, event 10) carries by pointer, for the
// kinds whose figures do not fit its buffer of ints: the fire site owns them, the writer
// reads them during the synchronous fire and keeps nothing. Shared here so that a system
// that fires a kind and the statistics writers meet without including each other.
// Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace play {

// Counts by id: item id -> count (drawn or exchanged items), or kill id -> count.
using stat_counts = std::map<int32_t, int32_t>;

// One item of a draw, in draw order.
struct stat_item {
  int32_t item_id = 0;
  int32_t count = 0;
};
using stat_items = std::vector<stat_item>;

// One room's kill-crab figures since the last report, keyed by room id in
// crab_room_stats. The kill-crab report's writer empties the map after writing it.
struct crab_room_stat {
  int32_t roomId = 0;
  int32_t income = 0;
  int32_t killCount = 0;
  int32_t dropCount = 0;
  bool dirty = false;  // changed since the record was last reported
};
using crab_room_stats = std::map<int32_t, crab_room_stat>;

// The legendary-fish room's running counters since its last report; each field is written
// under its own name (the four hatch rewards as "hatchRewardCount1" to "4").
struct legendary_room_counters {
  int64_t coinOutlay = 0;
  int64_t coinIncome = 0;
  int64_t fishCoinOutlay = 0;
  int32_t callBossDiamondIncome = 0;
  int32_t callBossGoldOutlay = 0;
  int32_t bounsOutlay = 0;
  int32_t hatchCount = 0;
  int32_t hatchAtOnceCount = 0;
  int32_t hatchRewardCount[4] = {};
  int32_t hatchOutlayValue = 0;
  int32_t HoopTorpedoChipFromGift = 0;
  int32_t composeHoopTorpedoCount = 0;
  int32_t diamondCost = 0;
  int32_t refreshItemCost = 0;
};

}  // namespace play
