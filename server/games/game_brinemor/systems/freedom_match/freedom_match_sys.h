// FreedomMatchSys: the server-wide system of the freedom match (type id 4), created by
// GlobalSysMgr::init. Room 12's "OpenTime" gives the day's stages, which rooms 12 and 13
// both follow; its heartbeat drives the three phases of match::match_phases (between
// stages, stage open, stage closing). While a stage is open a player seated in room 12 or 13 joins for a run of match
// bullets and 300 s (the day's first join of a room free, then entry items); its kills pay
// no gold and score the fish's points. A run ends when its last bullet has landed, its time
// runs out, the player leaves the table, asks for it, or the stage closes; its score with
// the join bonus makes the day's top score, which enters the room's live list of the stage.
// 60 s after a stage closed, the default server stores each room's list of that stage,
// mails its places and clears the stage's standing from the player records, which keep the
// day's join count; a start catches up a stage left unsettled. The players' records (one
// per room) are kept by match::match_records (read through the game database's worker when
// they enter the lobby, kept until they leave or the stage closes, those of players still
// online then read again); no step waits on the database. The freedom proxy
// reaches it for each shot (checkFire, onBulletUsed), the freedom packet family for joins,
// information and the settlement request. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/freedom_match/freedom_ranks.h"
#include "game_brinemor/systems/match_room.h"
#include "sshare/frame/alive_guard.h"

class FreedomMatchSys : public game_sys_base {
  GAME_SYS_TYPE(4)

 public:
  using record_ptr = boost::shared_ptr<fish_space::FishPlayerFreedomMatchProxy>;

  enum state : int { kIdle = match::match_phases::kClosed, kStageOpen = match::match_phases::kOpen,
                     kStageClosing = match::match_phases::kEnding };
  static constexpr int32_t kFirstRoom = 12;
  static constexpr int32_t kSecondRoom = 13;
  static constexpr int32_t kFreedomRoomType = 6;
  static constexpr int32_t kEntryItem = 243;
  static constexpr int32_t kJoinReason = 162;
  static constexpr double kPlaySeconds = 300.0;
  static constexpr double kRankRefreshPeriod = 1800.0;
  // settlePlayer's reasons.
  static constexpr int32_t kReasonOutOfBullets = 1;
  static constexpr int32_t kReasonTimeOver = 2;
  static constexpr int32_t kReasonAsked = 3;

  FreedomMatchSys();
  ~FreedomMatchSys() override;

  // Reads the configuration, starts the phases between stages with today's stages and the
  // records (the seat answer, the lobby entry's reads, the day reset and the profile events).
  void init() override;
  // The phases with the elapsed seconds, then the live lists' reload every 1800 s while a
  // stage is open.
  void heartbeat(double elapsed) override;
  // On the default server the catch-up of a stage left unsettled (today's last ended one,
  // else yesterday's last of the stage table): each room's list stored and mailed, and the
  // stage's standing cleared from the player records once either room had one. Through the
  // worker. True.
  bool load() override;
  // Today's stages rebuilt.
  void on_new_day() override;
  // Stores every kept record.
  void exit() override;

  // Registers the rules of the freedom rooms (RoomType 6); run by its feature's
  // registration hook.
  static void register_rules();

  // ---- configuration and stages -------------------------------------------------------
  // "FreeBullet", "FreeTurret", "FreeIncreasing" (a missing key reads as 0, logged) and the
  // places of room 12's reward rows.
  void loadConfig();
  // Today's stages from room 12's "OpenTime" (match::periods_of).
  const match::period_map& stages() const { return phases_.periods(); }
  // The stage whose start <= now < end; 0 for none.
  int32_t findCurrentStage() const { return phases_.current(); }
  // The highest stage whose start and end are both before now; 0 for none.
  int32_t findLastEndedStage() const { return match::last_ended_period(phases_.periods()); }
  // Whether a stage is open.
  bool isOpen() const { return phases_.period() > 0; }
  int32_t getCurStage() const { return phases_.period(); }
  int getState() const { return phases_.state(); }
  int maxRank() const { return max_rank_; }

  // ---- records ------------------------------------------------------------------------
  // The kept record of the player in the room; empty when none.
  record_ptr getPlayer(int32_t room_id, int32_t player_id) const { return records_.find(room_id, player_id); }
  // The kept record of the player in the room; none while its read has not answered (the
  // read is started when none runs, so a failed read is tried again at the next need) or
  // without a host player. The read's answer keeps the stored record (or a new one) of an
  // online player with his id, room, nickname, VIP level, head and frame, and its day reset
  // when "genTime" is not today; a player seated in that room meanwhile takes it as his
  // mode proxy.
  record_ptr getPlayer(fish_space::item_owner& player, int32_t room_id);
  bool isReading(int32_t room_id, int32_t player_id) const { return records_.reading(room_id, player_id); }

  // ---- joins and information ----------------------------------------------------------
  // 2 for a room other than 12 or 13; 20 between stages; 2 without a record; 1 while bullets
  // are left (nothing changes); 86 holding fewer entry items than the fee (joins today x
  // "FreeIncreasing"); 15 below "FreeTurret"; else the fee is taken (reason 162) and logged,
  // the run starts ("FreeBullet" bullets, 300 s, the join bonus) and 1. A player seated in
  // the room takes the record as his mode proxy.
  int32_t joinMatch(fish_space::item_owner& player, int32_t room_id);
  // 16145 to the player: the room's live list, his own row, the open stage's times, his
  // run. A room other than 12 or 13 is answered from a new record that is not kept; nothing
  // without a record.
  void sendMatchInfo(fish_space::item_owner& player, int32_t room_id);

  // ---- shots, kills and runs ----------------------------------------------------------
  // A shot costs one bullet, a violent one two: 2 without a kept record for the player's
  // room or with fewer bullets; else the bullets are taken and 1.
  int32_t useBullet(fish_space::item_owner* player, bool violent);
  // A shot useBullet allowed was refused after it: its bullets come back.
  void onFireRefused(fish_space::item_owner* player, bool violent);
  // After a shot: when the record of the player's room has a run going and no bullet is
  // left or in flight, the run is settled (reason 1).
  void onBulletUsed(fish_space::item_owner* player);
  // The end of a run: the score record, the join bonus, the top score, the store and the
  // live list; a player online at a table of the record's room gets 16214.
  void settlePlayer(const record_ptr& record, int32_t reason);

  // ---- live lists and the stage settlement --------------------------------------------
  using built_fn = std::function<void(bool listed)>;
  // The room's list of the stage from the stored records, at a later pump; with `settle`
  // its places are logged. `built` runs with whether it is not empty.
  void loadStageRank(int64_t day, int32_t stage, int32_t room_id, bool settle, built_fn built = {});
  // The room's list of the stage; empty while none is built.
  const fish_freedom_match::rank_rows& getStageRank(int32_t room_id, int64_t day, int32_t stage) const;
  // The record's top score into its room's list of its day and stage.
  void updateLiveRank(const record_ptr& record);
  // The player's place in the room's list of the shown stage; 0 without one.
  int findRankRow(int32_t player_id, int32_t room_id) const;
  // Mails the places of the room's list of the stage (room 12's texts, else room 13's),
  // then stores them in "freedomMatchRank" (a stop between the two leaves the standings
  // for the next start to settle again, the keyed mails one each).
  void sendRankMails(int64_t day, int32_t stage, int32_t room_id);
  // The stage settlement (the default server only): rooms 12 and 13 mailed and stored, then
  // the stage's standing cleared from every player record; `done` runs at the end.
  void settleStage(int64_t day, int32_t stage, std::function<void()> done = {});
  // The day and stage the last settlement ran for (0 for none).
  std::pair<int64_t, int32_t> lastSettled() const { return settled_; }

 private:
  void onFishDie(play::fish_killed& kill);

  // The phases' hooks.
  void opened();
  void tickStage(double elapsed);
  void ending();
  void settleEnded();
  void loadLiveRanks();
  // settlePlayer, told by a caller that holds him where the player is (else the lobby's).
  void settleRun(const record_ptr& record, int32_t reason, fish_space::item_owner* online);
  // Both rooms' lists of the stage go (a settled stage).
  void dropStageRanks(int64_t day, int32_t stage);
  // The list shown between settlements: the open stage's, else the stage that closed.
  int64_t shownKey() const;
  fish_freedom_match::StageRankList* listOf(int32_t room_id) const;

  int32_t free_bullet_ = 0;
  int32_t free_turret_ = 0;
  int32_t free_increasing_ = 0;
  int max_rank_ = 0;
  std::map<int32_t, std::unique_ptr<fish_freedom_match::StageRankList>> ranks_;  // by room
  double rank_refresh_ = 0.0;

  match::match_phases phases_;
  match::match_records<fish_space::FishPlayerFreedomMatchProxy> records_;
  std::pair<int64_t, int32_t> settled_{0, 0};

  // fish_killed: while a stage is open.
  play::subscription kills_;
  alive_guard alive_;
};
