// HighGradeSys: the server-wide system of the high-grade special room (RoomID 3, type id
// 31), created by GlobalSysMgr::init. It keeps the players' daily and weekly records
// (cached from first use until the player leaves), today's and this week's rank lists with
// the rise notice, the rank robots and their delayed kill entries, the kill history, the
// senior jackpot (saved with room 3's document) that the hit attempts on its kinds feed,
// the kills of the monkey boss (703) and its companions (27, 28) with their notices, and
// the room's counters; it stores the records and writes the counters every 120 s and
// rebuilds both lists every 1800 s. On the default server its load and new day settle
// yesterday's and last week's lists (settled ranks, reward mails, the wipe), and it
// exchanges items over Fish_SeniorItemExchangeCFG. Its init subscribes the play events it hears; its feature's registration
// hook registers the rules of room 3. Database reads go through the game database's
// worker and are answered on a later tick. Host's calling thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/room_rules.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/high_grade/high_grade_records.h"
#include "sshare/frame/alive_guard.h"

class i_game_player;

namespace fish_space {
class logic_fish;
class item_owner;
}  // namespace fish_space

namespace fish_high_grade {

inline constexpr int32_t kHighRoomId = 3;
inline constexpr int32_t kRankRobotType = 5;  // RankingTyep of the room's rank robots
inline constexpr int32_t kScoreItemCategory = 56;
inline constexpr std::size_t kKillHistoryLimit = 20;  // an append reaching it drops the oldest
inline constexpr double kStorePeriod = 120.0;
inline constexpr double kRankRebuildPeriod = 1800.0;

// How the rank lists read and refresh a PointsRank.
struct points_rank_policy : grade::listed_by_fields<points_rank_policy> {
  using entry = PointsRank;
  static int64_t points(const entry& e) { return e.rankScore; }
  static constexpr auto points_fields =
      std::make_tuple(saved_entry::field{"rankScore", &entry::rankScore},
          saved_entry::field{"fishScore", &entry::fishScore}, saved_entry::field{"monkeyScore", &entry::monkeyScore});
  static constexpr auto listed_fields =
      std::tuple_cat(grade::profile_fields("viplv", &entry::vip),
          std::make_tuple(saved_entry::field{"isRobot", &entry::isRobot}));
  static constexpr auto refreshed = std::make_tuple(&entry::fishScore, &entry::monkeyScore, &entry::rankScore,
                                                    &entry::headid, &entry::frameid);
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
  // Every 120 s (strictly more): every record stored, the room's counters written when
  // changed and one delayed robot entry into the kill history; every 1800 s: both lists asked for again.
  void heartbeat(double elapsed) override;
  // Stores every record.
  void exit() override;

  // ---- settlement and exchange (high_grade_settlement.cpp) ------------------------------
  // On the default server only: yesterday (last week) is settled unless its settled ranks
  // are stored; each check and its settlement run through the database's worker, one in
  // flight per day (week). A settlement lists the day (week) from its stored records,
  // stores the settled places, mails the rewards and wipes the records, the cache and the
  // lists; a day (week) without a ranked record wipes nothing and is tried again at the
  // next load; a check whose read failed is asked again at a later heartbeat
  // (grade::period_settlement). The reward mails of a settled list: robots skipped, at
  // most maxRank mails, reason 135, key "room_3_rank_<rank>". True.
  bool load() override;
  // load, then the lists of other days and weeks are dropped (on every server).
  void on_new_day() override;
  // One exchange of the row: 2 (no player, no row, or no reward weight above 0), 86 (a
  // cost not held; nothing taken), else 1 with the costs taken (reason 165), one reward
  // drawn by weight added to `rewards` and the id appended to `exchanged`. The caller gives
  // the rewards.
  int exchangeItem(i_game_player* player, int exchangeId, std::map<int, int>& rewards, std::vector<int>& exchanged);
  // Every row from the row count down to 1, each exchanged as often as it can be paid (a
  // row that costs nothing once). 1.
  int checkExchangeItems(i_game_player* player, std::map<int, int>& rewards, std::vector<int>& exchanged);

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
  // read and taken when it comes (the scores made meanwhile kept on top of it); it is not
  // stored before the answer (grade::record_cache). Empty for a null player.
  daily_ptr getDailyPlayer(i_game_player* player);
  weekly_ptr getWeeklyPlayer(i_game_player* player);
  // The cached record of the id; empty when none (never reads).
  daily_ptr findDailyPlayer(int32_t player_id) const { return dailyPlayers_.find(player_id); }
  // Stores the record; a cached one whose stored document is being read is stored at the
  // answer.
  void storeRecord(HighGradeDailyPlayer& record);
  void storeRecord(HighGradeWeeklyPlayer& record);
  weekly_ptr findWeeklyPlayer(int32_t player_id) const { return weeklyPlayers_.find(player_id); }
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

  // ---- jackpot, kills and room statistics (high_grade_kills.cpp) ----------------------
  // Every hit attempt on kinds 703, 27 and 28: the jackpot grows by amount × "Senior1" %
  // (truncated), or becomes the cap once jackpot + amount reaches it; the gain is booked
  // as kind 703's or the companions' jackpot income (the changed flag untouched).
  void addJackpot(int32_t kind_id, int32_t amount);
  // Room 3's document takes the jackpot as its saved int64 field "jackpot".
  void bindRoomJackpot(play::room_binding& room);
  int64_t getJackpot() const { return jackpot->get(); }
  const boost::shared_ptr<Tfield<long long>>& jackpotField() const { return jackpot; }
  // A player's call of room 3's boss group into his scene: 2 (not seated in room 3, no
  // scene, or a monkey alive), 118 (diamonds below "Senior7"), else the scene's answer; on
  // 1 the diamonds are taken and "JuKunFuHua7" of item 93 given (reason 166) with task 61.
  int callMonkey(i_game_player* player);
  // What is left before room 3's boss group is due in the player's scene; -1 when the
  // player is not in room 3 or has no scene.
  int getBossRemaining(i_game_player* player);
  // A kill of kind 703, 27 or 28 in room 3: the system's own payout, history and notice.
  void onMonkeyFishDie(play::fish_killed& kill);
  // The room's counters since their last write.
  const fish_space::AdvancedRoomStat& roomStat() const { return roomStat_; }

  // ---- event handlers ------------------------------------------------------------------
  void onPlayerEnterRoom(play::seat_asked& seat);
  void onScoreItem(play::score_item_received& item);

 private:
  void on_fish_hit(play::fish_hit& hit);
  void on_fish_destroyed(play::fish_destroyed& destroyed);
  void killMonkey(fish_space::item_owner& player, fish_space::logic_fish& fish, int32_t rate);
  void killCompanion(fish_space::item_owner& player, fish_space::logic_fish& fish, int32_t rate);
  void writeRoomStat();
  void set_up_settlements();
  void storeSettledRank(const PointsRank& entry, const std::string& collection, bool weekly);
  void wipeDaily();
  void wipeWeekly();
  // One delayed robot entry into the kill history.
  void moveDelayedRobotHistory();
  // The stored record taken into the one made new while it was read (unless it left the
  // cache): the scores made meanwhile go on top of the stored ones, the host's looks stay.
  void adopt_daily(HighGradeDailyPlayer& fresh, HighGradeDailyPlayer& stored);
  void adopt_weekly(HighGradeWeeklyPlayer& fresh, HighGradeWeeklyPlayer& stored);

  grade::record_cache<HighGradeDailyPlayer, daily_ptr> dailyPlayers_;  // rank robots' records too
  grade::record_cache<HighGradeWeeklyPlayer, weekly_ptr> weeklyPlayers_;
  std::unique_ptr<PointsRankList> dailyRanks;   // keyed by local midnight
  std::unique_ptr<PointsRankList> weeklyRanks;  // keyed by week index
  double storeTimer = 0.0;
  double rankTimer = 0.0;
  std::deque<KillMonkeyHistoryItem> killHistory;
  std::deque<KillMonkeyHistoryItem> delayedRobotHistory;

  grade::period_settlement dailySettlement_;
  grade::period_settlement weeklySettlement_;
  play::subscriptions subscriptions_;
  grade::profile_events profile_;
  boost::shared_ptr<Tfield<long long>> jackpot;  // room 3's saved field once bound
  fish_space::AdvancedRoomStat roomStat_;
  int32_t jackpotPump = 0;          // "Senior1", percent of an attempt's amount
  int32_t monkeySplitFloor = 0;     // "Senior2"
  int32_t companionSplitFloor = 0;  // "Senior3"
  int32_t monkeySplitChance = 0;    // "Senior4", per mille
  int32_t companionSplitChance = 0; // "Senior5", per mille
  alive_guard alive_;
};

}  // namespace fish_high_grade
