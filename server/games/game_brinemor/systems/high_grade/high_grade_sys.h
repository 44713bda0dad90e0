// HighGradeSys: the server-wide system of the high-grade special room (RoomID 3, type id
// 31), created by GlobalSysMgr::init. It keeps the players' daily and weekly records
// (cached from first use until the player leaves), today's and this week's rank lists with
// the rise notice, the rank robots and their delayed kill entries, the kill history, the
// senior jackpot that the hit attempts on its kinds feed and the income counters that
// their destruction feeds; it stores the records every 120 s and rebuilds both lists
// every 1800 s. Its init subscribes the play events it hears; its feature's registration
// hook registers the rules of room 3. Database reads go through the game database's
// worker and are answered on a later tick. Host's calling thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"

class i_game_player;

namespace fish_high_grade {

inline constexpr int32_t kHighRoomId = 3;
inline constexpr int32_t kRankRobotType = 5;  // RankingTyep of the room's rank robots
inline constexpr int32_t kScoreItemCategory = 56;
inline constexpr std::size_t kKillHistoryLimit = 20;  // an append reaching it drops the oldest
inline constexpr double kStorePeriod = 120.0;
inline constexpr double kRankRebuildPeriod = 1800.0;

// How the rank lists read and refresh a PointsRank.
struct points_rank_policy {
  using entry = PointsRank;
  static int64_t points(const entry& e) { return e.rankScore; }
  static void read_points(const bson_doc& doc, entry& e);
  static bool read_rest(const bson_doc& doc, entry& e);
  static void refresh(entry& listed, const entry& fresh);
};
using PointsRankList = grade::rank_list<points_rank_policy>;
using RankList = PointsRankList::list;

class HighGradeSys : public game_sys_base {
  GAME_SYS_TYPE(31)

 public:
  using daily_ptr = std::shared_ptr<HighGradeDailyPlayer>;
  using weekly_ptr = std::shared_ptr<HighGradeWeeklyPlayer>;
  static constexpr int64_t kJackpotCap = 999999999999;

  HighGradeSys();
  ~HighGradeSys() override;

  // Subscribes the events, reads the configuration and asks for today's and this week's
  // lists.
  void init() override;
  static void register_rules();
  // Every 120 s (strictly more): every record stored and one delayed robot entry into the
  // kill history; every 1800 s: both lists asked for again.
  void heartbeat(double elapsed) override;
  // Stores every record.
  void exit() override;

  // ---- configuration -------------------------------------------------------------------
  // Fish_SeniorRankingCFG: per Type (1 daily, 2 weekly) the list length (largest EndRank)
  // and the rank limit (the Limit of the Type's first row; 0, logged, without one).
  void loadConfig();
  const grade::rank_limits& daily_limits() const { return dailyRanks->limits(); }
  const grade::rank_limits& weekly_limits() const { return weeklyRanks->limits(); }

  // ---- records -------------------------------------------------------------------------
  // The player's record of today (of this week): the cached one; else a new one from the
  // host player (nickname, id, day or week, VIP level; the weekly one also its head and
  // frame; not a robot), cached at once, while the stored document of the day (week) is
  // read and taken when it comes (the scores made meanwhile kept on top of it). Empty for
  // a null player.
  daily_ptr getDailyPlayer(i_game_player* player);
  weekly_ptr getWeeklyPlayer(i_game_player* player);
  // The cached record of the id; empty when none (never reads).
  daily_ptr findDailyPlayer(int32_t player_id) const;
  weekly_ptr findWeeklyPlayer(int32_t player_id) const;
  // The player's scores := (f, m) in both records; the daily rank score goes out as the
  // statistics record [47, 8, id, rank score].
  void addPoints(i_game_player* player, int f, int m);
  // Stores every daily record, then every weekly one.
  void storeAll();

  // ---- ranking -------------------------------------------------------------------------
  // Asks for the day's (week's) ranked documents and builds its list when they come.
  void buildDailyRank(int64_t day);
  void buildWeeklyRank(int week);
  // The live update of today's list from the record; with a host player a rise to place
  // 10 or better is announced ("BCAdvancedGradeRank", kind 198).
  void broadcastGradeRank(const HighGradeDailyPlayer& record, i_game_player* host);
  // The live update of this week's list; never a notice.
  void updateWeeklyRank(const HighGradeWeeklyPlayer& record, i_game_player* host);
  // The day's (week's) list, 0 meaning today (this week); null when none is held or it
  // is empty. Never reads.
  const RankList* getDailyRank(int64_t day) const;
  const RankList* getWeeklyRank(int week) const;

  // ---- rank robots and the kill history ------------------------------------------------
  // A rank robot with `points` monkey score entered into today's list (no notice) and
  // 1 to 5 delayed kill entries; an id already cached is updated in place. Empty for id 0.
  daily_ptr addDailyRankRobots(int32_t player_id, int vip, int headid, int frameid, const std::string& name,
                               int points);
  // Appended newest last; the oldest goes when it then holds 20 entries.
  void addKillHistory(const KillMonkeyHistoryItem& item);
  const std::deque<KillMonkeyHistoryItem>* getKillHistory() const { return &killHistory; }
  const std::deque<KillMonkeyHistoryItem>& getDelayedRobotHistory() const { return delayedRobotHistory; }

  // ---- jackpot and income --------------------------------------------------------------
  // Every hit attempt on kinds 703, 27 and 28: the senior jackpot (capped) and the kind's
  // counter grow by the amount.
  void addJackpot(int32_t kind_id, int32_t amount) {
    jackpot_ = std::min(jackpot_ + amount, kJackpotCap);
    kind_jackpot_[kind_id] += amount;
  }
  int64_t getJackpot() const { return jackpot_; }
  int64_t getKindJackpot(int32_t kind_id) const {
    auto it = kind_jackpot_.find(kind_id);
    return it == kind_jackpot_.end() ? 0 : it->second;
  }
  // Kind-703 fish, and kinds 27 and 28; an income not 0 sets the income flag.
  void addKind703Income(int32_t income) { kind703_income_ += income; flag(income); }
  void addSecondIncome(int32_t income) { second_income_ += income; flag(income); }
  int64_t getKind703Income() const { return kind703_income_; }
  int64_t getSecondIncome() const { return second_income_; }
  bool hasIncome() const { return income_flag_; }

  // ---- event handlers ------------------------------------------------------------------
  void onPlayerEnterRoom(play::seat_asked& seat);
  void onVipChange(play::vip_changed& change);
  void onHeadFrameChange(play::head_frame_changed& change);
  void onAddRankRobots(play::rank_robots_wanted& wanted);
  void onPlayerLeave(play::player_left& left);
  void onScoreItem(play::score_item_received& item);

 private:
  void flag(int32_t income) { if (income != 0) income_flag_ = true; }
  void on_fish_hit(play::fish_hit& hit);
  void on_fish_destroyed(play::fish_destroyed& destroyed);
  // One delayed robot entry into the kill history.
  void moveDelayedRobotHistory();
  // The stored record taken into the one made new while it was read (unless it left the
  // cache): the scores made meanwhile go on top of the stored ones, the host's looks stay.
  void adopt_daily(const daily_ptr& fresh, HighGradeDailyPlayer& stored);
  void adopt_weekly(const weekly_ptr& fresh, HighGradeWeeklyPlayer& stored);

  std::map<int32_t, daily_ptr> dailyPlayers;  // rank robots' records too
  std::map<int32_t, weekly_ptr> weeklyPlayers;
  std::unique_ptr<PointsRankList> dailyRanks;   // keyed by local midnight
  std::unique_ptr<PointsRankList> weeklyRanks;  // keyed by week index
  double storeTimer = 0.0;
  double rankTimer = 0.0;
  std::deque<KillMonkeyHistoryItem> killHistory;
  std::deque<KillMonkeyHistoryItem> delayedRobotHistory;

  play::subscriptions subscriptions_;
  int64_t jackpot_ = 0;
  std::map<int32_t, int64_t> kind_jackpot_;
  int64_t kind703_income_ = 0;
  int64_t second_income_ = 0;
  bool income_flag_ = false;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace fish_high_grade
