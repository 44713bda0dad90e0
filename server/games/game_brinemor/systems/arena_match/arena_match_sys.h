// ArenaMatchSys: the server-wide system of the arena match (type id 3), created by
// GlobalSysMgr::init. Room 11's "OpenTime" gives the day's periods; its heartbeat drives
// three phases (closed, open, ending): a period opens the match, its end settles the running
// rounds, clears room 11 a minute later and, after the day's last period, counts down to the
// day's settlement. A player joins for a round of arena bullets; his kills score arena
// points with the round's buffs, special fish and two tasks, and the round ends when the
// last bullet lands or the period closes. The players' records are read through the game
// database's worker when they enter the lobby and kept until they leave or the period's
// records are dropped; no step waits on the database. The arena proxy reaches it for each
// shot (checkFire, onBulletUsed). Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "sshare/frame/over_timer.h"

class i_game_player;

namespace fish_space {
class logic_player;
class FishPlayerArenaMatchProxy;
}  // namespace fish_space

class ArenaMatchSys : public game_sys_base {
  GAME_SYS_TYPE(3)

 public:
  using record_ptr = boost::shared_ptr<fish_space::FishPlayerArenaMatchProxy>;

  enum state : int { kClosed = 0, kOpen = 1, kEnding = 2 };
  static constexpr int32_t kArenaRoom = 11;
  static constexpr int32_t kArenaRoomType = 5;
  static constexpr int32_t kJoinCost = 20;
  static constexpr int32_t kJoinReason = 161;
  static constexpr double kOpenCheckPeriod = 3.0;
  static constexpr double kCloseCheckPeriod = 30.0;
  static constexpr double kFirstCloseCheck = 10.0;
  static constexpr double kSettleDelay = 60.0;
  static constexpr double kKickDelay = 60.0;
  // endRound's reasons.
  static constexpr int32_t kEndBulletsUsed = 1;
  static constexpr int32_t kEndPeriodOver = 2;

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

  // Reads the configuration and today's periods, starts closed and subscribes the seat
  // answer, the lobby entry (the record's read), the day reset and the profile changes.
  void init() override;
  // The phases with the elapsed seconds.
  void heartbeat(double elapsed) override;
  // Today's periods rebuilt.
  void on_new_day() override;
  // Stores every kept record.
  void exit() override;

  // Registers the arena room's rules (RoomID 11, RoomType 5); run by its feature's
  // registration hook.
  static void register_rules();

  // ---- configuration and periods ------------------------------------------------------
  // The base-info values, the task groups and today's periods; a missing key or row reads
  // as 0 (logged).
  void loadConfig();
  // Today's periods from room 11's "OpenTime": pairs of hours, a last value without a
  // partner ignored; none without the row or values.
  void buildPeriods();
  // The id of the period holding the present time; 0 for none.
  int32_t currentPeriod() const;
  const std::map<int32_t, std::pair<time_t, time_t>>& periods() const { return periods_; }
  // The current period; 0 or less while the arena is closed.
  int32_t getCurMatch() const { return cur_period_; }
  // Sets the current period by hand (the tests of a stay in a mode room).
  void setCurMatch(int32_t match) { cur_period_ = match; }
  int getState() const { return state_; }
  const std::map<int32_t, std::vector<task>>& taskGroups() const { return tasks_; }

  // ---- records ------------------------------------------------------------------------
  // The kept record of the player id; empty when none.
  record_ptr findPlayer(int32_t player_id) const;
  // The kept record of the player; none while its read has not answered (the read is
  // started when none runs, so a failed read is tried again at the next need) or without
  // a host player. The read's answer keeps the stored record of an online player with his
  // id, nickname, VIP level, head and frame, and its day reset when "genTime" is not today.
  record_ptr getPlayer(fish_space::logic_player& player);
  // Whether the player's record is being read.
  bool isReading(int32_t player_id) const { return reading_.count(player_id) != 0; }

  // ---- joins and information ----------------------------------------------------------
  // 20 closed; 2 without a record; 1 while bullets are left (nothing changes); 118 short
  // of the fee (20 diamonds from the second join of the day); 15 below "ArenaListReward5";
  // else the fee is taken (reason 161), two tasks of a drawn group are set up, the round
  // starts with "ArenaBullet" bullets and buffs 1, 3 and 5, the entry is logged, and 1. A
  // player seated in room 11 takes the record as his mode proxy.
  int32_t joinMatch(fish_space::logic_player& player);
  // 16101 to the player; nothing without a record.
  void sendMatchInfo(fish_space::logic_player& player);

  // ---- shots, kills and rounds --------------------------------------------------------
  // A shot: 2 while closed, without a kept record or with no bullet left; else one bullet
  // is taken and 1.
  int32_t useBullet(fish_space::logic_player* player, bool violent);
  // After a shot, while open and with a record: the shot's cannon rate and count are
  // added; once no bullet is left and none is in flight the round ends (reason 1).
  void onBulletUsed(fish_space::logic_player* player);
  // The end of a round: the score record, the settlement bonus, the day and week points
  // and the store; an online player gets 16127.
  void endRound(const record_ptr& record, int32_t reason);
  // 16218 {playerId, addCount, curCount}: to every seat of the player's table, else to the
  // player.
  void notifyAddBullet(fish_space::logic_player& player, const record_ptr& record, int32_t added);

  // ---- the day's settlement -----------------------------------------------------------
  // The last day whose settlement ran (0 for none); the settlement runs on the default
  // server only.
  int64_t lastSettledDay() const { return settled_day_; }

 private:
  void onSeatAsked(play::seat_asked& asked);
  void onPlayerEntered(play::player_entered& entered);
  void onDayReset(play::day_reset& reset);
  void onVipChanged(play::vip_changed& change);
  void onHeadFrameChanged(play::head_frame_changed& change);
  void onTableLeft(play::table_left& left);
  void onPlayerLeft(play::player_left& left);
  void onFishDie(play::fish_killed& kill);
  void onTurretChanged(play::turret_changed& change);

  void enterClosed();
  void tickClosed(double elapsed);
  void enterOpen();
  void tickOpen(double elapsed);
  void enterEnding();
  // The settlement of the day whose last period ended: the records stored, the day noted.
  void settleDay(int64_t day);

  void startRead(fish_space::logic_player& player);
  void completeTask(fish_space::logic_player& player, const record_ptr& record, const task& t);
  // Buff 3 from the player's skill addition 6.
  static void setTurretBuff(fish_space::logic_player& player, fish_space::FishPlayerArenaMatchProxy& record);

  std::map<int32_t, record_ptr> players_;
  std::set<int32_t> reading_;
  std::map<int32_t, std::vector<task>> tasks_;
  std::map<int32_t, std::pair<time_t, time_t>> periods_;
  int32_t arena_bullet_ = 0;
  int32_t frenzy_rate_ = 0;         // "ArenaListReward3"
  int32_t triple_frenzy_rate_ = 0;  // "ArenaListReward4"
  int32_t least_turret_level_ = 0;  // "ArenaListReward5"

  StateMachine machine_;
  int state_ = kClosed;
  int32_t cur_period_ = 0;
  time_t cur_start_ = 0;
  time_t cur_end_ = 0;
  int64_t cur_day_ = 0;    // the day of the current period's table
  bool cur_last_ = false;  // whether it is that day's last period
  // The day of the period that ended and whether it was the day's last: the closed phase
  // and the settlement use them.
  int64_t ended_day_ = 0;
  bool ended_last_ = false;
  int64_t settled_day_ = 0;
  double open_check_ = 0.0;
  double close_check_ = kFirstCloseCheck;
  double settle_countdown_ = 0.0;
  double kick_countdown_ = 0.0;

  // table_left: from the open phase until the closed phase lets go of the records.
  play::subscription table_left_;
  // player_left, fish_killed, turret_changed: while open.
  std::array<play::subscription, 3> open_events_;
  play::subscriptions subscriptions_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};
