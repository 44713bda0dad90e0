// MediumGradeSys: the server-wide system of the medium-grade special room (RoomID 2, type
// id 29), created by GlobalSysMgr::init. It keeps the players' records of the day (cached
// from a seat in any room until the player leaves), their points, which arrive as score
// items of category 52, and today's two lists: the points list (rank type 1, by the day's
// points) and the lucky list (rank type 2, by the day's largest single award), with their
// bands and the rise notice; the rank robots and the room's point corrections. It stores
// the records every 60 s and rebuilds both lists every 1800 s; on the default server it
// settles yesterday's lists at its start and at every new day (settled ranks, reward
// mails, the clean-up of old days). It performs the points exchanges of the room's rows
// for the exchange handler (medium_exchange.cpp). Its init subscribes the play events it
// hears and reads the tables. Database reads go through the game
// database's worker and are answered on a later tick. Host's calling thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/grade_points.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"
#include "game_brinemor/tables/fish_intermediateexchange.h"
#include "game_brinemor/tables/fish_intermediateranking.h"
#include "game_brinemor/tables/fish_rankpointparam.h"
#include "sshare/frame/alive_guard.h"

class i_game_player;

namespace fish_space {
class item_owner;
}

namespace fish_medium_grade {

inline constexpr int kMediumGradeRoom = 2;
inline constexpr int32_t kReasonMediumExchange = 89;
inline constexpr int32_t kReasonRankReward = 134;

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
inline constexpr int kScoreItemCategory = 52;
inline constexpr double kStorePeriod = 60.0;
inline constexpr double kRankRebuildPeriod = 1800.0;
// A player's place up to this one is announced when it rises to it.
inline constexpr int kNoticePlaces = 15;

// checkExchange stops after this many exchanges of one request.
inline constexpr int kMaxExchangesPerRequest = 1000;

// How the points list reads and refreshes a PointsRank: by "points".
struct points_list_policy : grade::listed_by_fields<points_list_policy> {
  using entry = PointsRank;
  static int64_t points(const entry& e) { return e.points; }
  static constexpr auto points_fields =
      std::make_tuple(saved_entry::field{"points", &entry::points},
          saved_entry::field{"singleMax", &entry::singleMax});
  static constexpr auto listed_fields = grade::profile_fields("viplv", &entry::vip);
  static constexpr auto refreshed = std::make_tuple(&entry::points, &entry::singleMax, &entry::headid, &entry::frameid);
};
// The lucky list: the same entry, by "singleMax".
struct lucky_list_policy : points_list_policy {
  static int64_t points(const entry& e) { return e.singleMax; }
};
using PointsRankList = grade::rank_list<points_list_policy>;
using LuckyRankList = grade::rank_list<lucky_list_policy>;
using DailyRank = PointsRankList::list;  // both lists hold the same entries

// The working records of one exchange request, filled by exchange and checkExchange and
// applied by the handler. The three int lists are parallel, one entry per exchange made.
struct MediumExchangeRecords {
  std::vector<int> exchange_ids;
  std::vector<int> extra_counts;   // count of the bonus reward given, 0 when none
  std::vector<int> special_flags;  // 1 when the exchange won its chance reward
  std::map<int32_t, int64_t> special_rewards;  // chance rewards: item -> count, summed
  std::vector<std::pair<int, int>> points;     // (points after the bonuses, boost) per exchange that paid points
  int64_t reward_value = 0;                    // summed GoldValue × count of the fixed rewards
  std::map<int32_t, int64_t> item_deltas;      // item -> taken (negative) or given, not applied
};

class MediumGradeSys : public game_sys_base, public grade_point_book {
  GAME_SYS_TYPE(29)

 public:
  using player_ptr = std::shared_ptr<PointsRankPlayer>;

  MediumGradeSys();
  ~MediumGradeSys() override;

  // Subscribes the events, registers the rules of room 2 and reads the configuration.
  void init() override;
  // On the default server only (medium_grade_settlement.cpp): each of yesterday's lists
  // without settled documents in brinemorMiddleRoomRank is built from its stored records,
  // its places mailed and written; after the lucky list's, clearOldDays. Then both lists'
  // bands and the rebuild timer go to 0 and today's two lists are asked for. The reads go
  // through the worker; a settlement runs once a day in a process. Always true.
  bool load() override;
  // load().
  void on_new_day() override;
  // Every 60 s (strictly more) every record is stored; every 1800 s today's two lists are
  // asked for again. On every server.
  void heartbeat(double elapsed) override;
  // Stores every record.
  void exit() override;

  // ---- configuration -------------------------------------------------------------------
  // Fish_IntermediateRanking: per list its length (the largest EndRank of its Type) and
  // its limit (the Limit of row 1 for the points list, of row 7 for the lucky list; 0,
  // logged, without the row); the lists made again with them.
  void loadConfig();
  const grade::rank_limits& points_limits() const { return pointsRanks->limits(); }
  const grade::rank_limits& lucky_limits() const { return luckyRanks->limits(); }

  // ---- records -------------------------------------------------------------------------
  // The player's record (grade::record_cache): the cached one (of whatever day it was
  // made); else a new record of today from the host player (nickname, id, VIP level, head
  // and frame), cached at once, while today's stored document is read and taken when it
  // comes (the scores made meanwhile kept on top of it, then stored); it is not stored
  // before the answer. Empty for a null player.
  player_ptr getPlayer(i_game_player* player);
  // The cached record of the id; empty when none (never reads).
  player_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  // A stand-by record for a bare id: nickname the id in decimal, today, VIP 0, head 1300,
  // frame 1499; cached, not stored.
  player_ptr createPlayer(int32_t player_id);
  // One points award: the record's points rise by `amount` (stored, the points list
  // updated with a rise announced through the player), a larger single award than the
  // day's raises singleMax and its time (the lucky list updated next); then the
  // statistics record [47, 8, id, new points]. Nothing for a null player or one without
  // its game-side player.
  void addPoints(i_game_player* player, int amount);
  // The day's points total (largest award) := value for the player: the cached record,
  // else today's stored one, else a stand-by record; stored, and its list updated
  // without a notice. Its modify times stay.
  void applyCheckPoints(int32_t player_id, int32_t value) override;
  virtual void applyCheckSingleMax(int32_t player_id, int32_t value);
  // Stores every cached record in player-id order; true.
  bool storeAll();
  // A rank robot: for `type` 1 its singleMax, else its points := value, entered into the
  // lucky list (type 1) or the points list without a notice; an id already cached is
  // reused (logged, its other score kept). Empty for id 0.
  player_ptr addRankRobot(int type, int32_t robot_id, int32_t vip, int32_t head_id, int32_t frame_id,
                          const std::string& nickname, int32_t value);

  // ---- ranking -------------------------------------------------------------------------
  // Asks for the day's ranked documents of list `type` (1: the points list, any other:
  // the lucky list; settle: yesterday's, whatever day is given) and builds the day's list
  // when they come; without settle the bands take the entries. `built` runs with whether
  // the list is not empty.
  void buildDailyRank(int type, int64_t day, bool settle, std::function<void(bool)> built = {});
  // The live update of today's list of `type` from the record's scores; with a host
  // player a rise to place 15 or better is announced ("BCMiddleGradeRank2", kind 198,
  // with the points total and the place, on both lists).
  void broadcastGradeRank(int type, const PointsRankPlayer& record, i_game_player* host);
  // The list of `type` for the day (0: today); without one it is asked for and the list
  // is empty now.
  const DailyRank& getDailyRank(int type, int64_t day);
  // Whether today's two lists are read; asks for those it has none of.
  bool todaysListsRead();
  // Runs `then` once today's two lists are read: at once, at the heartbeat after their
  // answers, or with what is known after grade::read_waits::kWaitLimit seconds.
  void afterTodaysLists(std::function<void()> then);
  // The player's place in today's list of `type`; 0 without list or entry (never reads).
  int getPlayerDailyRank(int type, int32_t player_id) const;
  // The band's threshold: index 0 to 2 of the points list (type 1), 0 to 5 of the lucky
  // list (any other type); 0 outside them.
  int32_t getThreshold(int type, int index) const;
  // The cached record's points (singleMax); 0 without a cached record. Never reads.
  int64_t getPlayerPoints(int32_t player_id) const;
  int32_t getPlayerSingleMax(int32_t player_id) const;

  // ---- settlement (medium_grade_settlement.cpp) ---------------------------------------
  // The places of yesterday's list of `type` and their rewards: every entry with a reward
  // row, robots too (mailed with reason 134, key "room_2_rank_<place>", texts
  // "SendGiftPacksTitle1"/"Content1" for the points list, "...4" for the lucky list; the
  // tickets lower the contribution).
  std::vector<grade::rewarded_place> rewardedPlaces(int type) const;
  // Inserts the entry's settled document of list `type`, dated yesterday.
  void saveRankRecord(int type, const PointsRank& entry);
  // Inserts the settled documents of yesterday's list of `type` (after its mails).
  void storeSettledPlaces(int type);
  // The first Fish_IntermediateRanking row of the type whose places hold `place`; null
  // when none.
  const Fish_IntermediateRankingData* findRankingRow(int type, int place) const;
  // Drops the cached records of other days than today (not stored), removes the stored
  // records older than three days and empties both lists of every day.
  void clearOldDays();

  // ---- exchange (medium_exchange.cpp) -------------------------------------------------
  // One exchange of the Fish_IntermediateExchange row `exchange_id` (`reward_id` is not
  // read) into `records`. kExchangeRefused for a null player, one at no table or a table
  // without a room, or no row; kExchangeItemShort when a cost item held plus its booked
  // change is below the cost; kExchangeFailed when a fixed reward has no M_ItemCFG row.
  // A refusal leaves `records` and the player as they were. kExchangeDone: the costs,
  // fixed rewards, a won chance reward and the bonus reward booked into item_deltas; the
  // points drawn from the player's gear's list, raised above K by the contribution and
  // daily-count bonuses, capped by the contribution row and raised by a boost item, given
  // at once (reason 89, "exchangeId:<id>"); the player's counters, the room's daily
  // exchange counter and the first-exchange statistics.
  virtual int exchange(fish_space::item_owner* player, int32_t exchange_id, int32_t reward_id,
                       MediumExchangeRecords& records);
  // As many exchanges as the player can pay for, for the ids from the number of rows down
  // to 1, into `records`: each id is repeated until it stops answering kExchangeDone (a
  // row without a positive cost at most once), and the run stops after
  // kMaxExchangesPerRequest exchanges with an error line. kExchangeRefused for a null
  // player or one outside the medium-grade room, else kExchangeDone.
  virtual int checkExchange(fish_space::item_owner* player, MediumExchangeRecords& records);

  // ---- event handlers ------------------------------------------------------------------
  void onPlayerEnterRoom(play::seat_asked& seat);
  void onScoreItem(play::score_item_received& item);

 private:
  // The record's singleMax := value and its time := now, then the lucky list's update.
  void setSingleMax(PointsRankPlayer& record, int32_t value, i_game_player* host);
  // Runs `then` with the id's record of today: the cached one at once; else, once today's
  // document is read, the record loaded from it (cached), or without one a stand-by record
  // (`stand_by`) or nothing.
  void withRecordOfToday(int32_t player_id, bool stand_by, std::function<void(const player_ptr&)> then);
  // The stored record taken into the one made new while it was read (unless it left the
  // cache): the points made meanwhile go on top, the larger single award stays, the host's
  // looks stay.
  void adopt_loaded(PointsRankPlayer& fresh, PointsRankPlayer& stored);
  // The settlement of yesterday's list of `type` (grade::period_settlement): the lucky
  // list's check follows the points list's, and today's lists are read again after both.
  grade::period_settlement::steps settlement_steps(int type);
  void loadExchangeConfig();
  // The exchange's points step; the points given, or nothing without a usable list.
  void givePoints(fish_space::item_owner& player, const Fish_IntermediateExchangeData& row,
                  MediumExchangeRecords& records, const std::string& reason_text);

  grade::record_cache<PointsRankPlayer, player_ptr> cache_;  // rank robots' records too
  grade::read_waits waits_;
  std::unique_ptr<PointsRankList> pointsRanks;  // keyed by local midnight
  std::unique_ptr<LuckyRankList> luckyRanks;
  std::set<std::pair<int, int64_t>> building_;  // (type, day) lists getDailyRank asked for
  double storeTimer = 0.0;
  double rankTimer = 0.0;

  grade::period_settlement pointsSettlement_{settlement_steps(kPointsRank)};
  grade::period_settlement luckySettlement_{settlement_steps(kSingleMaxRank)};

  std::map<int32_t, Fish_IntermediateExchangeData> rows_;
  std::map<int, Fish_RankPointParamData> countBonus;         // by Thresholds
  std::map<int, Fish_RankPointParamData> contributionBonus;  // by Thresholds
  int32_t kValue = 0;  // "IntermeK"
  play::subscriptions subscriptions_;
  grade::profile_events profile_;
  alive_guard alive_;
};

}  // namespace fish_medium_grade
