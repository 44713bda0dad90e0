// MediumGradeSys: the server-wide system of the medium-grade special room (RoomID 2, type
// id 29), created by GlobalSysMgr::init. It holds the room's exchange rows (costs and
// fixed rewards), today's two rankings with their thresholds and its players' records,
// books exchanges for the medium-grade exchange handler, answers the points-rank handler,
// and takes the room's point corrections. The rows, lists and records are set by their
// owner (set_exchange_row, set_daily_rank, set_thresholds, set_player_record); this build
// gives no special rewards, points or extra gifts. Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/systems/grade_points.h"

namespace fish_space {
class logic_player;
}

namespace fish_medium_grade {

inline constexpr int kMediumGradeRoom = 2;
inline constexpr int32_t kReasonMediumExchange = 89;

// Result codes of exchange and checkExchange (e_msg_result_def).
inline constexpr int kExchangeRefused = 0;
inline constexpr int kExchangeDone = 1;
inline constexpr int kExchangeFailed = 2;
inline constexpr int kExchangeItemShort = 86;

// Rank types of the daily lists.
inline constexpr int kPointsRank = 1;     // by points, then the earlier modify time
inline constexpr int kSingleMaxRank = 2;  // by single best, then the earlier modify time
// Threshold entries per rank type.
inline constexpr int kPointsThresholds = 3;
inline constexpr int kSingleMaxThresholds = 6;

// checkExchange stops after this many exchanges of one request.
inline constexpr int kMaxExchangesPerRequest = 1000;

struct MediumGradeRankEntry {
  int32_t playerId = 0;
  std::string nickName;
  uint8_t rank = 0;  // place, 1 for the first
  int64_t points = 0;
  int32_t singleMax = 0;
  uint8_t vipLv = 0;
  uint16_t headid = 0;
  uint16_t frameid = 0;
};
using MediumGradeRankList = std::vector<MediumGradeRankEntry>;

struct MediumItemCount {
  int32_t item = 0;
  int64_t count = 0;
};

// One exchange row: what it takes and the fixed rewards it gives.
struct MediumExchangeRow {
  int32_t id = 0;
  std::vector<MediumItemCount> costs;
  std::vector<MediumItemCount> rewards;
};

// The working records of one exchange request, filled by exchange and checkExchange and
// applied by the handler. The int lists are parallel, one entry per exchange made.
struct MediumExchangeRecords {
  std::vector<int> exchange_ids;
  std::vector<int> extra_counts;   // count of the extra gift given, 0 when none
  std::vector<int> special_flags;  // 1 when the exchange gave its special reward
  std::map<int32_t, int64_t> special_rewards;  // item -> count, summed
  std::vector<std::pair<int, int>> points;     // (points, card bonus) per exchange
  int64_t reward_value = 0;                    // summed GoldValue × count of the rewards booked
  std::map<int32_t, int64_t> item_deltas;      // item -> taken (negative) or given, not applied
};

class MediumGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(29)

 public:
  // Registers the rules of room 2.
  void init() override;

  // The player's single-best record in the room := value.
  virtual void applyCheckSingleMax(int32_t player_id, int32_t value) { single_max_[player_id] = value; }
  std::optional<int32_t> get_check_single_max(int32_t player_id) const {
    auto found = single_max_.find(player_id);
    if (found == single_max_.end()) return std::nullopt;
    return found->second;
  }

  // Rows, lists and records.
  void set_exchange_row(MediumExchangeRow row);
  void clear_exchange_rows() { rows_.clear(); }
  // Today's list of `type` := entries (in place order).
  void set_daily_rank(int type, MediumGradeRankList entries);
  // The thresholds of `type` := values.
  void set_thresholds(int type, std::vector<int32_t> values);
  void set_player_record(int32_t player_id, int64_t points, int32_t single_max);

  // The list of `type` for `day` (0 = today); null when the system holds none.
  const MediumGradeRankList* getDailyRank(int type, int64_t day) const;
  // Entry `index` of the thresholds of `type`; 0 when it has none there.
  int32_t getThreshold(int type, int index) const;
  // The player's place in today's list of `type`; 0 when the list or the player is missing.
  int64_t getPlayerDailyRank(int type, int32_t player_id) const;
  // The system's record of the player; 0 when it holds none.
  int64_t getPlayerPoints(int32_t player_id) const;
  int32_t getPlayerSingleMax(int32_t player_id) const;

  // One exchange of row `exchange_id` (`reward_id` is not read), booked into `records`.
  // kExchangeRefused for a null player, a player at no table, or no row; kExchangeItemShort
  // when a cost item held plus its booked delta is below the cost; kExchangeFailed when a
  // reward item has no M_ItemCFG row. A refusal books nothing (earlier bookings stay).
  // kExchangeDone: costs booked negative, rewards positive, reward_value raised by each
  // reward's GoldValue × count, the id appended with extra count 0, flag 0 and points
  // (0, 0), and the player's exchange count of the row raised.
  virtual int exchange(fish_space::logic_player* player, int32_t exchange_id, int32_t reward_id,
                       MediumExchangeRecords& records);
  // As many exchanges as the player can pay for, row by row from the highest id down to 1,
  // into `records`: each row is repeated until it stops answering kExchangeDone (a row
  // without a positive cost at most once), and the run stops after
  // kMaxExchangesPerRequest exchanges with an error line. kExchangeRefused for a null
  // player or one outside the medium-grade room, else kExchangeDone.
  virtual int checkExchange(fish_space::logic_player* player, MediumExchangeRecords& records);

  // Exchanges of row `exchange_id` the player made since the start.
  int32_t exchange_count(int32_t player_id, int32_t exchange_id) const;

 private:
  struct player_record {
    int64_t points = 0;
    int32_t single_max = 0;
  };

  std::map<int32_t, int32_t> single_max_;
  std::map<int32_t, MediumExchangeRow> rows_;
  std::map<int, MediumGradeRankList> today_;
  std::map<int, std::vector<int32_t>> thresholds_;
  std::map<int32_t, player_record> players_;
  std::map<std::pair<int32_t, int32_t>, int32_t> exchange_counts_;  // (player, row) -> count
};

}  // namespace fish_medium_grade
