// ArenaMatchSys: the server-wide system of the arena match (type id 3), created by
// GlobalSysMgr::init. Room 11's "OpenTime" gives the day's periods; its heartbeat drives
// three phases of match::match_phases (closed, open, ending): a period opens the match, its
// end settles the running rounds, clears room 11 a minute later and, after the day's last
// period, counts down to the day's settlement. A player joins for a round of arena bullets; his kills score arena
// points with the round's buffs, special fish and two tasks, and the round ends when the
// last bullet lands or the period closes. The players' records are kept by
// match::match_records (read through the game database's worker when they enter the lobby,
// kept until they leave or the period's records are dropped, those of players still online
// then read again); no step waits on the database. Its daily and weekly lists follow the
// stored records and every settled round; on the default server the day's settlement
// mails the daily places and the guaranteed awards, stores the lists' history, resets the
// day (on Sundays mails the weekly places and ends the week's records), and a start
// catches up what a stopped server missed. The arena proxy reaches it for each shot
// (checkFire, onBulletUsed). Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/arena_match/arena_match_proxy.h"
#include "game_brinemor/systems/arena_match/arena_ranks.h"
#include "game_brinemor/systems/match_room.h"
#include "sshare/frame/alive_guard.h"

class i_game_player;


class ArenaMatchSys : public game_sys_base {
  GAME_SYS_TYPE(3)

 public:
  using record_ptr = boost::shared_ptr<fish_space::FishPlayerArenaMatchProxy>;

  enum state : int { kClosed = match::match_phases::kClosed, kOpen = match::match_phases::kOpen,
                     kEnding = match::match_phases::kEnding };
  static constexpr int32_t kArenaRoom = 11;
  static constexpr int32_t kArenaRoomType = 5;
  static constexpr int32_t kJoinCost = 20;
  static constexpr int32_t kJoinReason = 161;
  // endRound's reasons.
  static constexpr int32_t kEndBulletsUsed = 1;
  static constexpr int32_t kEndPeriodOver = 2;
  static constexpr double kRankRefreshPeriod = 10.0;
  static constexpr int32_t kRankRobotType = 11;
  // settleDay's modes: the daily reset of the closed phase or of a start.
  enum class settle_mode { closed, start };

  // One task of a round (a Fish_ArenaTaskCFG row).
  struct task {
    int32_t id = 0;
    int32_t fish_id = 0;
    int32_t need_count = 0;
    int32_t type = 0;
    int32_t reward = 0;
  };

  ArenaMatchSys();
  ~ArenaMatchSys() override;

  // Reads the configuration, starts the phases closed with today's periods and the records
  // (the seat answer, the lobby entry's read, the day reset and the profile events).
  void init() override;
  // The phases with the elapsed seconds.
  void heartbeat(double elapsed) override;
  // On the default server the catch-up of a missed settlement (yesterday's daily list,
  // last week's weekly list, the stale day fields); on every server the kept histories
  // and today's lists, or today's settlement when its last period is over. The reads go
  // through the game database's worker, each step after the one before. True.
  bool load() override;
  // Today's periods rebuilt; the lists of yesterday, the day before and last week kept.
  void on_new_day() override;
  // Stores every kept record.
  void exit() override;

  // Registers the arena room's rules (RoomID 11, RoomType 5); run by its feature's
  // registration hook.
  static void register_rules();

  // ---- configuration and periods ------------------------------------------------------
  // The base-info values and the task groups; a missing key or row reads as 0 (logged).
  void loadConfig();
  // Today's periods from room 11's "OpenTime" (match::periods_of).
  const match::period_map& periods() const { return phases_.periods(); }
  // The current period; 0 or less while the arena is closed.
  int32_t getCurMatch() const { return phases_.period(); }
  // Sets the current period by hand (the tests of a stay in a mode room).
  void setCurMatch(int32_t match) { phases_.set_period(match); }
  int getState() const { return phases_.state(); }
  const std::map<int32_t, std::vector<task>>& taskGroups() const { return tasks_; }

  // ---- records ------------------------------------------------------------------------
  // The kept record of the player id; empty when none.
  record_ptr findPlayer(int32_t player_id) const { return records_.find(kArenaRoom, player_id); }
  // The kept record of the player; none while its read has not answered (the read is
  // started when none runs, so a failed read is tried again at the next need) or without
  // a host player. The read's answer keeps the stored record of an online player with his
  // id, nickname, VIP level, head and frame, and its day reset when "genTime" is not today.
  record_ptr getPlayer(fish_space::item_owner& player);
  // Whether the player's record is being read.
  bool isReading(int32_t player_id) const { return records_.reading(kArenaRoom, player_id); }

  // ---- joins and information ----------------------------------------------------------
  // 20 closed; 2 without a record; 1 while bullets are left (nothing changes); 118 short
  // of the fee (20 diamonds from the second join of the day); 15 below "ArenaListReward5";
  // else the fee is taken (reason 161), two tasks of a drawn group are set up, the round
  // starts with "ArenaBullet" bullets and buffs 1, 3 and 5, the entry is logged, and 1. A
  // player seated in room 11 takes the record as his mode proxy.
  int32_t joinMatch(fish_space::item_owner& player);
  // 16101 to the player; nothing without a record.
  void sendMatchInfo(fish_space::item_owner& player);

  // ---- shots, kills and rounds --------------------------------------------------------
  // A shot: 2 while closed, without a kept record or with no bullet left; else one bullet
  // is taken and 1.
  int32_t useBullet(fish_space::item_owner* player, bool violent);
  // A shot useBullet allowed was refused after it: its bullet comes back.
  void onFireRefused(fish_space::item_owner* player, bool violent);
  // After a shot, while open and with a record: the shot's cannon rate and count are
  // added; once no bullet is left and none is in flight the round ends (reason 1).
  void onBulletUsed(fish_space::item_owner* player);
  // The end of a round: the score record, the settlement bonus, the day and week points
  // and the store; an online player gets 16127.
  void endRound(const record_ptr& record, int32_t reason);
  // 16218 {playerId, addCount, curCount}: to every seat of the player's table, else to the
  // player.
  void notifyAddBullet(fish_space::item_owner& player, const record_ptr& record, int32_t added);

  // ---- rankings -----------------------------------------------------------------------
  using built_fn = std::function<void(bool listed)>;
  // The day's (week's) list from the stored records, at a later pump; with `settle` its
  // rows are logged. `built` runs with whether it is not empty.
  void buildDayRank(int64_t day, bool settle, built_fn built = {});
  void buildWeekRank(int32_t week, bool settle, built_fn built = {});
  // The day's (week's) list: a history read at the start, else the live list (empty while
  // none is built; asking makes none, so that the next live update builds it first).
  const fish_arena_match::rank_rows& getDayRank(int64_t day);
  const fish_arena_match::rank_rows& getWeekRank(int32_t week);
  // The record's day and week points into today's and this week's lists.
  void updateLiveRank(const record_ptr& record);
  // The player's place in today's (this week's) list; 0 without one.
  int findDayRankRow(int32_t player_id) const;
  int findWeekRankRow(int32_t player_id) const;
  // A rank robot's record with its points, read from its stored document first (through
  // the worker); a kept id keeps its record. `added` runs with the record.
  void addRankRobot(int32_t id, int32_t vip, int32_t head, int32_t frame, const std::string& name, int32_t points,
                    std::function<void(const record_ptr&)> added = {});

  // ---- the day's settlement -----------------------------------------------------------
  // The end of the day (the default server only): the daily list built, its places mailed
  // and stored, the guaranteed awards mailed, then the daily reset, or on a Sunday the
  // weekly list built, mailed and stored and every record removed. `done` runs at the end.
  void settleDay(int64_t day, settle_mode mode, std::function<void()> done = {});
  // The last day whose settlement ran (0 for none).
  int64_t lastSettledDay() const { return settled_day_; }
  // Mails the places of the day's (week's) built list, then stores its rows as the day's
  // (week's) history: a stop between the two leaves the records for the next start to
  // settle again, the keyed mails one each.
  void sendDayRankRewards(int64_t day);
  void sendWeekRankRewards(int32_t week);
  // The day's list built, its places mailed and stored and the guaranteed awards mailed,
  // unless the day has a stored history already (a day is mailed once, whatever start or
  // stop comes after); `then` runs after either.
  void settleDayList(int64_t day, std::function<void()> then);
  // Diamonds of "ArenaListReward2" to every non-robot record of the day strictly above
  // "ArenaListReward1"; `done` runs after the mails.
  void sendGuaranteedAwards(int64_t day, std::function<void()> done = {});

 private:
  void onFishDie(play::fish_killed& kill);
  void onTurretChanged(play::turret_changed& change);

  // The phases' hooks.
  void opened();
  void tickOpen(double elapsed);
  void ending();
  bool closed();
  void settleEnded();
  match::join_rules<fish_space::FishPlayerArenaMatchProxy> joinRules();
  void onAddRankRobots(play::rank_robots_wanted& wanted);
  void loadRanks();
  void loadHistory(bool day_list, int64_t key);
  // A write of many "arenaMatchPlayer" documents through the worker.
  void writeRecords(const bson_doc& query, const bson_doc& update, bool remove);

  void completeTask(fish_space::item_owner& player, const record_ptr& record, const task& t);
  // Buff 3 from the player's skill addition 6.
  static void setTurretBuff(fish_space::item_owner& player, fish_space::FishPlayerArenaMatchProxy& record);

  std::map<int32_t, std::vector<task>> tasks_;
  int32_t arena_bullet_ = 0;
  int32_t frenzy_rate_ = 0;         // "ArenaListReward3"
  int32_t triple_frenzy_rate_ = 0;  // "ArenaListReward4"
  int32_t least_turret_level_ = 0;  // "ArenaListReward5"
  int32_t list_condition_ = 0;      // "ArenaListCondition"
  int32_t award_points_ = 0;        // "ArenaListReward1"
  int32_t award_diamonds_ = 0;      // "ArenaListReward2"
  int32_t day_rank_limit_ = 0;
  int32_t week_rank_limit_ = 0;
  int max_day_rank_ = 0;
  int max_week_rank_ = 0;
  std::unique_ptr<fish_arena_match::DayRankList> day_ranks_;
  std::unique_ptr<fish_arena_match::WeekRankList> week_ranks_;
  std::map<int64_t, fish_arena_match::rank_rows> day_history_;
  std::map<int32_t, fish_arena_match::rank_rows> week_history_;
  double rank_refresh_ = 0.0;

  match::match_phases phases_;
  match::match_records<fish_space::FishPlayerArenaMatchProxy> records_;
  int64_t settled_day_ = 0;

  // fish_killed, turret_changed, rank_robots_wanted: while open.
  std::array<play::subscription, 3> open_events_;
  alive_guard alive_;
};
