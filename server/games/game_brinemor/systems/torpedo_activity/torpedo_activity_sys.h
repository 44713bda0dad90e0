// TorpedoActivitySys: the server-wide system of the daily torpedo ranking (type id 18),
// created by GlobalSysMgr::init. Open from 00:30 to midnight local time, it records every
// paid torpedo of kinds 23 to 27 and the gold-hoop torpedo 96 into the player's
// TorpedoPlayer (per kind: the day's value by the day's rank type, the best single gold
// and the count; the weekly coin; the guaranteed award once the kind's entry score is
// reached), keeps the kinds' recent results (change lists), and pays claimed guaranteed
// awards. While open it hears the players' entering, leaving, VIP and head/frame changes
// and the rank robots' event; it saves the held records every 30 s, on leaving, on closing
// and at exit. At closing (the first check after midnight) it settles: saves, stops
// hearing the events, and about 120 s later empties its records. Records are read and
// written through the game database's worker and held in the read-through record cache
// (grade::record_cache): the counter steps asked while a record is read run on it once
// its stored document is taken in (the identity fields set meanwhile are kept); a record
// still read is not saved, and one whose read failed is read again at the next save or
// at its player's leaving. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/items/torpedo_doors.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_kinds.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_player.h"
#include "game_brinemor/systems/torpedo_activity/torpedo_rank.h"
#include "sshare/frame/over_timer.h"

class i_game_player;

namespace fish_space {
class item_owner;
}

namespace fish_torpedo_activity {

// A recent torpedo result of a change list.
struct stTorpedoRankChangeInfo {
  int32_t playerId = 0;
  int32_t torpedoId = 0;
  std::string nickName;
  int32_t gold = 0;       // the settled gold
  int32_t rankGold = 0;   // the gold counted for the ranking
  int32_t rankBonus = 0;  // the bonus in it
  int16_t headid = 0;
  int16_t frameid = 0;
};
using change_list = std::deque<stTorpedoRankChangeInfo>;

class TorpedoActivitySys : public torpedo_ranking {
  GAME_SYS_TYPE(kSysType)

 public:
  using record_ptr = boost::shared_ptr<TorpedoPlayer>;

  enum state : int { kClosed = 0, kOpen = 1, kSettling = 2 };
  // receiveGuaranteedAward's answers (e_msg_result_def).
  static constexpr int32_t kAwardPaid = 1;
  static constexpr int32_t kAwardFailed = 2;
  static constexpr int32_t kAwardReceived = 48;
  static constexpr int32_t kAwardNotReached = 71;
  static constexpr int32_t kAwardReason = 118;
  static constexpr std::size_t kKindListLength = 10;
  static constexpr std::size_t kAllKindsListLength = 15;
  static constexpr double kCheckPeriod = 3.0;
  static constexpr double kSavePeriod = 30.0;
  static constexpr double kSettlePeriod = 120.0;
  // The night's steps, in their order; each is kept in the progress document once its
  // writes are answered.
  static constexpr const char* kNightRankSteps[kAwardKinds] = {"rank_0", "rank_1", "rank_2", "rank_3", "rank_4"};
  static constexpr const char* kNightShortlist = "shortlist";
  static constexpr const char* kNightWeek = "week";
  static constexpr const char* kNightWipe = "wipe";
  static constexpr const char* kNightReset = "reset";

  TorpedoActivitySys();
  ~TorpedoActivitySys() override;

  // Reads the entry scores, the list minimums and the rewarded places, subscribes the
  // settled warhead kills and starts closed.
  void init() override;
  // Runs the open/settling state machine with the elapsed seconds.
  void heartbeat(double elapsed) override;
  // Saves every held record.
  void exit() override;

  // Open at any local time but 00:00 to 00:29.
  static bool isOpen();

  // A torpedo of kind 23 to 27 paid `gold`: the ranking gold counted (0: nothing recorded,
  // *bonus unchanged), its bonus into *bonus. Nothing while closed, without a player or
  // below "ZDLYLevelLimit" (turret level) or "ZDLYLevelLimitvip" (VIP level). The gold goes
  // into the player's torpedo-gold counter and may earn the kind's award; without the
  // day's threshold row of Fish_TorpedoRankType (-1, or 0 on a rank-type-0 day) no ranking
  // value changes.
  int32_t recordTorpedo(int32_t torpedo_id, int32_t gold, i_game_player* player, int32_t* bonus) override;
  // The gold-hoop torpedo (96): no limits, award, weekly coin or list 7; its bonus is the
  // first Parameter of item 227, 104 or 103 held, plus the turret skill 12, in percent.
  int32_t recordTorpedo96(int32_t torpedo_id, int32_t gold, i_game_player* player, int32_t* bonus) override;

  // The held record of the player, or a new one whose stored document is asked for; empty
  // without a player.
  record_ptr getPlayer(i_game_player* player);
  // The held record of the id; empty when none (never reads).
  record_ptr findPlayer(int32_t player_id) const;
  // Whether the id's record is held and its stored document taken in.
  bool isLoaded(int32_t player_id) const;
  // Rank types 0 to 5: the kind's value field (5 the gold-hoop total); 6 the gold-hoop
  // total; else 0.
  int64_t getSelfRankGold(i_game_player* player, int32_t rank_type);
  // Rank types 0 to 5: the low 32 bits of the kind's best single; 7 of the weekly coin;
  // else 0.
  int32_t getSelfMaxGold(i_game_player* player, int32_t rank_type);
  // The award state of kind 0 to 4 of a held, loaded record; else 0.
  int32_t getGuaranteedStat(i_game_player* player, int32_t rank_type) const;
  // Change list 0 to 7, oldest first; any other rank type an empty list.
  const change_list& getChangeList(int32_t rank_type) const;
  // Claims the award of kind 0 to 4: 1 paid (the kind's Fish_TorpedoRankShortlistedCFG
  // items, reason 118), 48 received already, 71 not reached, 2 for another kind or without
  // a held, loaded record of a player in the lobby.
  int32_t receiveGuaranteedAward(int32_t rank_type, i_game_player* player);

  // The ranking of rank type 0 to 5 or 7 (any other: list 6, the gold-hoop totals), at
  // most maxRewardRank entries, over the content held; asked again first when its refresh
  // time has come or when forced, for today or the previous day (TorpedoRank::getList).
  TorpedoRankCursor fillRankList(int32_t rank_type, bool force, bool previous_day);
  TorpedoRank& getRank() { return *rank_; }

  // Rank robots of torpedo ranking kinds 6 to 10 (value fields of kinds 0 to 4) and 12 (the
  // gold-hoop best single); other kinds are not this ranking's.
  void onAddRankRobots(play::rank_robots_wanted& wanted);

  int getState() const { return state_; }
  int32_t getCurRankType() const { return curRankType_; }
  int32_t getEntryScore(std::size_t kind) const { return entryScore_[kind]; }
  const std::array<int32_t, kChangeLists>& getListMinimums() const { return listMinimums_; }
  uint8_t getMaxRewardRank() const { return maxRewardRank_; }
  std::size_t heldRecords() const { return cache_.records().size(); }
  // Whether a night's settlement is under way (or waits to run at the next heartbeat).
  bool settlingNight() const { return night_.active; }
  // Saves every held record.
  void saveAll();

 private:
  // The ranking gold of one result and its bonus, from the player's buff items.
  struct ranked_gold {
    int32_t gold = 0;
    int32_t bonus = 0;
  };

  void onWarheadPaid(play::warhead_paid& paid);
  void onPlayerEntered(play::player_entered& entered);
  void onPlayerLeft(play::player_left& left);
  void onVipChanged(play::vip_changed& change);
  void onHeadFrameChanged(play::head_frame_changed& change);

  void enterClosed();
  void tickClosed(double elapsed);
  void enterOpen();
  void tickOpen(double elapsed);
  void enterSettling();
  void tickSettling(double elapsed);
  void subscribeOpenEvents();
  void leaveSettling();

  // ---- the night's settlement (torpedo_night.cpp) ----
  // One night: the activity day it settles, its steps in order, those done before (a
  // restart's progress document) and where the chain is.
  struct night_chain {
    bool active = false;
    bool restarted = false;  // found unfinished at the start
    time_t day = 0;
    std::vector<std::string> plan;
    std::vector<std::string> done;
    std::size_t next = 0;
    bool running = false;  // a step's reads or writes are under way
    bool failed = false;   // a read failed: the step is asked again at the next check
    bool warned = false;   // a restart's first step named in a warning
  };
  // Asks the latest progress document at the start; an unfinished earlier day settles at
  // the next heartbeat.
  void checkUnfinishedNight();
  void beginNight(time_t day, bool week, std::vector<std::string> done, bool restarted);
  // Runs the next step not done, or ends the night.
  void runNight();
  void runStep(const std::string& step);
  // The step's writes answered (a sorted read behind them), its mark kept, the next step.
  void stepDone(const std::string& step);
  void stepFailed(const std::string& step);
  void endNight();
  void markOpened();
  void settleRankList(std::size_t list, const std::string& step, bool lowers_contribution);
  void settleShortlisted(const std::string& step);
  void settleWeekLists(const std::string& step);
  void wipeRecords(const std::string& step);
  void resetDay(const std::string& step);
  // The history and mails of a settled list.
  void payRankList(std::size_t list, TorpedoRankCursor cursor, bool lowers_contribution);
  void recordRankHistory(std::size_t list, int32_t second_rank_type, TorpedoRankCursor cursor);
  // The sender-name text of the list's mails for the day rank type (kept once asked);
  // empty when the host has none.
  const std::string& senderName(int32_t day_rank_type, std::size_t list);

  using read_answer = std::function<void(bool ok, bool loaded)>;
  // The cache's read: the id's stored document into `into` through the worker. A failed
  // read is kept (unread_) and not answered, so the record stays unread and its steps wait.
  void readStored(int32_t id, const record_ptr& into, read_answer answer);
  // Asks again the reads that failed.
  void readUnreadAgain();
  // Runs the step on the id's record now when it is loaded, else once its stored document
  // is taken in.
  void whenLoaded(int32_t id, std::function<void(TorpedoPlayer&)> step);
  // The stored record taken into the one made while it was read: its stored values under
  // the identity fields set meanwhile.
  static void adoptStored(TorpedoPlayer& made, TorpedoPlayer& stored);
  // Forgets every record, read and waiting step.
  void dropRecords();
  // The ranking gold of kind k's result, and the waiting step that counts it on the record.
  ranked_gold rankGold(std::size_t kind, int32_t gold, fish_space::item_owner* player) const;
  void countResult(TorpedoPlayer& record, std::size_t kind, int32_t gold, const ranked_gold& ranked,
                   int32_t rank_type) const;
  stTorpedoRankChangeInfo changeOf(const TorpedoPlayer& record, int32_t torpedo_id, int32_t gold) const;
  void addRankRobot(int32_t robot_id, const std::string& nickname, int vip, int head, int frame, int32_t kind,
                    int32_t value, int32_t extra);
  static void append(change_list& list, stTorpedoRankChangeInfo change, std::size_t longest);

  grade::record_cache<TorpedoPlayer, record_ptr> cache_;
  struct unread {
    record_ptr into;
    read_answer answer;
  };
  std::map<int32_t, unread> unread_;
  // The ids whose steps waited on a read: saved once they have run.
  std::set<int32_t> countedWhileRead_;
  std::array<change_list, kChangeLists> changes_;
  std::array<int32_t, kAwardKinds> entryScore_{};
  double timerA_ = 0.0;
  double timerB_ = 0.0;
  // Player entered, left, rank robots, VIP change, head/frame change: held while open.
  std::array<play::subscription, 5> openEvents_;
  StateMachine machine_;
  int state_ = kClosed;
  time_t activityDay_ = 0;
  std::array<int32_t, kChangeLists> listMinimums_{};
  uint8_t maxRewardRank_ = 0;
  int32_t curRankType_ = 0;
  std::unique_ptr<TorpedoRank> rank_;
  night_chain night_;
  bool startChecked_ = false;  // the start's progress document answered (or none asked)
  bool startAsking_ = false;
  std::map<std::pair<int32_t, std::size_t>, std::string> senderNames_;
  play::subscriptions subscriptions_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace fish_torpedo_activity

using fish_torpedo_activity::TorpedoActivitySys;
