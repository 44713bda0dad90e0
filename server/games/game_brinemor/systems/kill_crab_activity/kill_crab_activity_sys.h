// KillCrabActivitySys: the server-wide system of the kill-crab activity (type id 39), created by
// GlobalSysMgr::init. While activity 200000 runs (the operation activities' schedule,
// base/activity_schedule.h) every player attacks a crab of his own with item 77, walking it
// through the life stages and ranking by the harm dealt; when it ends, the default server
// settles the ranking with reward mails sent exactly once and wipes the records. The system
// also keeps each room's kill-crab statistics. Player records and the ranking are read
// through the game database's worker and answered on a later tick. Host's calling thread
// only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "game_brinemor/base/activity_schedule.h"
#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/statistics_args.h"
#include "game_brinemor/systems/grade_rank_list.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_records.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/over_timer.h"
#include "sshare/frame/weight_random.h"

class i_game_player;
struct Fish_ActivityKillCrabRankRewardCFGData;

namespace fish_space {
class item_owner;
}  // namespace fish_space

namespace fish_kill_crab {

// How the harm ranking reads and refreshes a HarmRank.
struct harm_rank_policy : grade::listed_by_fields<harm_rank_policy> {
  using entry = HarmRank;
  static int64_t points(const entry& e) { return e.harmValue; }
  static constexpr auto points_fields = std::make_tuple(saved_entry::field{"harmValue", &entry::harmValue});
  static constexpr auto listed_fields = std::make_tuple(saved_entry::field{"viplv", &entry::vip},
                                                        saved_entry::field{"playerId", &entry::playerId},
                                                        saved_entry::field{"nickName", &entry::nickName});
  static constexpr auto refreshed = std::make_tuple(&entry::harmValue);
};
using HarmRankList = grade::rank_list<harm_rank_policy>;

}  // namespace fish_kill_crab

class KillCrabActivitySys : public game_sys_base {
  GAME_SYS_TYPE(39)

 public:
  using KillCrabPlayer = fish_kill_crab::KillCrabPlayer;
  using AttackCrabResult = fish_kill_crab::AttackCrabResult;
  using player_ptr = std::shared_ptr<KillCrabPlayer>;
  using rank_list = fish_kill_crab::HarmRankList::list;

  // The operation activity of the kill-crab activity.
  static constexpr int32_t kActivityId = 200000;
  // The item an attack costs.
  static constexpr int32_t kCostItemId = 77;
  // The reason of its items and mails, and the room its mail keys name.
  static constexpr int32_t kReason = 106;
  static constexpr int32_t kMailRoomId = 6;
  enum phase : int { kClosed = 0, kOpen = 1, kEnded = 2 };
  static constexpr double kClosedCheck = 3.0;
  static constexpr double kOpenCheck = 60.0;
  static constexpr double kRankRebuild = 1800.0;
  static constexpr double kStorePeriod = 60.0;

  KillCrabActivitySys();
  ~KillCrabActivitySys() override;

  // Reads the tables, takes the plugged schedule (activity_schedule::plugged), subscribes
  // the statistics' events and starts closed.
  void init() override;
  // Runs the phases: closed checks every 3 s whether the activity opens (the first check
  // of a process closed also settles a period a stop left unsettled); open checks every
  // 60 s whether it ended and reports the room statistics, rebuilds the ranking every
  // 1800 s and stores the records every 60 s.
  void heartbeat(double elapsed) override;
  // Stores every cached record.
  void exit() override;

  // The schedule to ask, not owned; null leaves it unknown.
  void setSchedule(const activity_schedule* schedule) { schedule_ = schedule; }
  // Whether a schedule is plugged in, so that isActivityOpen's false means closed.
  bool isScheduleKnown() const { return schedule_ != nullptr; }
  // Whether the activity is among today's activities; false without a schedule.
  bool isActivityOpen() const { return schedule_ && schedule_->isActivityOpen(kActivityId); }
  int getState() const { return state_; }

  // ---- records ---------------------------------------------------------------------------
  // The cached record; else a new one cached at once whose stored document is read (the
  // record is loading until the answer: the stored values, or the first life stage when
  // none). Empty for a null player.
  player_ptr getOrLoadCrabPlayer(i_game_player* player);
  // The cached record of the id; empty when none (never reads).
  player_ptr getCrabPlayer(int32_t player_id) const { return cache_.find(player_id); }
  // Whether the id's stored document is being read.
  bool isLoading(int32_t player_id) const { return cache_.reading(player_id); }
  // Stores every cached record that is not loading.
  void storeAll() { cache_.store_all(); }

  // ---- requests ------------------------------------------------------------------------
  // One attack with lottery `attackOp`: 1 done and `out` filled; 86 fewer of item 77 than
  // the lottery costs; 0 closed, no player, no lottery row, a record missing or loading, or
  // no reward drawn. A refusal gives and takes nothing. The reward is given, the cost
  // taken, the harm drawn in the lottery's range and dealt, the ranking updated, each
  // killed stage's rewards paid times its count, and the two statistics fired.
  int attackCrab(fish_space::item_owner* player, int32_t attackOp, AttackCrabResult* out);
  // Sends 16174 (the activity's span, the player's stage and life) while the activity is
  // open (the schedule says so and the open state is entered), once the player's stored
  // record is read (at once when it is); nothing otherwise.
  void sendCrabInfo(i_game_player* player);

  // ---- ranking ---------------------------------------------------------------------------
  // Asks for the stored records with harm, best first, and rebuilds the live list from them
  // when they come.
  void buildRank();
  // The record's harm into the live list (a full list takes it only above its last).
  void updateRank(const KillCrabPlayer& record);
  // The live list, best first.
  const rank_list& getRankList() const;
  // The harm of the last listed entry of group `index` (ranks 4-5, 6-10, 11-20, 21-50).
  int32_t getThresholdValue(int index) const { return static_cast<int32_t>(ranks_->bands().get(index)); }
  // The player's place in the live list; 0 when not listed.
  int32_t getPlayerRank(int32_t player_id) const { return ranks_->place_of(kLiveList, player_id); }
  // The largest EndRank of the rank rewards: the list's capacity.
  int32_t rankCapacity() const { return capacity_; }
  // The first rank reward row holding the rank; null when none.
  static const Fish_ActivityKillCrabRankRewardCFGData* findRankReward(int rank);
  // The settled list's rewarded places (content fed harm and rank).
  std::vector<grade::rewarded_place> rewardedPlaces(int64_t period) const;

  // Unsubscribes the open state's events, empties the cache and the live list.
  void closeActivity();

  // ---- statistics --------------------------------------------------------------------------
  using room_income_stat = play::crab_room_stat;

  // Adds the three values to the room's record (created when absent); any of them not 0
  // marks the record changed and logs the room and the income.
  void addRoomIncomeStat(int32_t room_id, int32_t income, int32_t kill_count, int32_t drop_count);
  // The room's record, or null.
  const room_income_stat* getRoomIncomeStat(int32_t room_id) const;
  // Reports the rooms' records as statistics kind 51, sub-kind 8; the statistics writer
  // empties them, so the next report period starts with no room.
  void reportRoomIncomeStats();
  // Whether a room record changed since the last report.
  bool roomStatsChanged() const;

 private:
  static constexpr int64_t kLiveList = 0;

  void loadConfig();
  void send_crab_info(i_game_player& player, const KillCrabPlayer& record) const;
  void enterClosed();
  void tickClosed(double elapsed);
  void enterOpen();
  void tickOpen(double elapsed);
  void enterEnded();
  void subscribeEvents();
  void readRanked(std::function<void(std::vector<bson_doc>)> done) const;
  void insertFinalRecord(const fish_kill_crab::HarmRank& entry, int64_t midnight);
  void removePlayerRecords();

  void on_fish_destroyed(play::fish_destroyed& destroyed);
  void on_kill_item_paid(play::kill_item_paid& paid);
  void on_activity_info_asked(play::activity_info_asked& asked);
  void on_player_entered(play::player_entered& entered);
  void on_player_left(play::player_left& left);
  void on_day_reset(play::day_reset& reset);

  play::subscriptions subscriptions_;
  play::subscriptions open_subscriptions_;  // while open
  play::crab_room_stats room_stats_;
  const activity_schedule* schedule_ = nullptr;
  grade::record_cache<KillCrabPlayer, player_ptr> cache_;
  std::unique_ptr<fish_kill_crab::HarmRankList> ranks_;
  grade::period_settlement settlement_;
  std::map<int32_t, WeightRandom> pickers_;
  StateMachine machine_;
  int state_ = kClosed;
  int32_t capacity_ = 0;
  double phaseTimer_ = 0.0;
  double checkTimer_ = 10.0;
  double rankTimer_ = 0.0;
  bool settledOnce_ = false;  // the first closed check of the process asked for a settlement
  alive_guard alive_;
};
