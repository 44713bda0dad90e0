// TicketGradeSys: the server-wide system of the ticket room (RoomID 10, type id 30), created
// by GlobalSysMgr::init. It caches the players' ticket-room records from their first use
// until the player leaves the server, counts down the play time of the players seated in
// the room and puts them out once it is used up, pays the golden-turtle kills' tombola
// (item 202) and gold ingots (item 203), keeps the players' daily recharges, pays the
// finished room quests, and writes the room's counters every 120 s. Records are read and
// written through the game database's worker; a stored record read after a new one was
// made is taken in when it comes. Host's calling thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/systems/grade_room.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"
#include "sshare/frame/alive_guard.h"

class i_game_player;

namespace fish_space {
class item_owner;
class item_owner;
}

namespace fish_ticket_grade {

inline constexpr int32_t kTicketRoomId = 10;
inline constexpr int32_t kTombolaItem = 202;
inline constexpr int32_t kGoldIngotItem = 203;
inline constexpr int32_t kGoldIngotFish = 713;  // the golden turtle that drops ingots
inline constexpr int32_t kKillReason = 30;
inline constexpr int32_t kQuestReason = 152;
inline constexpr double kStorePeriod = 120.0;
inline constexpr double kGraceSeconds = 5.0;  // played past 0 before a seated player is put out
inline constexpr int kSureIngotDrops = 3;

class TicketGradeSys : public game_sys_base {
  GAME_SYS_TYPE(30)

 public:
  using player_ptr = boost::shared_ptr<PointsRankPlayer>;
  // What a draw is for; every draw of the system is a uniform int in [low, high].
  enum class draw_kind { row, multiple, tombola, ingot };
  using draw_fn = std::function<int(draw_kind kind, int low, int high)>;

  TicketGradeSys();
  ~TicketGradeSys() override;

  // Subscribes the events, registers the room's rules and the item path's time setter,
  // and zeroes the timer and the counters.
  void init() override;
  // The room has no settlement: true.
  bool load() override { return true; }
  // The entries that wait for their reads (seatWaits). Above 120 s gathered: stores every
  // record and writes the counters (then 0). Then the countdown of the seated players (see
  // tick_play_time).
  void heartbeat(double elapsed) override;
  // The records' new day comes with each player's day reset.
  void on_new_day() override {}
  // Stores every record.
  void exit() override;

  // The hit income of destroyed gold-ingot fish since the last counters' write.
  void addIncome(int32_t income) { goldIncome_ += income; }
  int64_t getIncome() const { return goldIncome_; }
  int32_t getTombolaOutlay() const { return tombolaOutlay_; }
  int32_t getGoldingotOutlay() const { return goldingotOutlay_; }

  // The player's cached record; empty when none. Never reads.
  player_ptr findPlayer(int32_t player_id) const { return cache_.find(player_id); }
  // The cached record of the id, made empty (and cached) when absent.
  player_ptr addPlayer(int32_t player_id);
  // The player's cached record; else a new one, cached at once (grade::record_cache): the
  // player's id (low 32 bits) and nickname, the recharge days rolled to today, "genTime"
  // today and the play time refreshed. The stored document is read meanwhile (or the read
  // of the lobby entry answers for it) and taken in when it comes: its own day step first
  // ("genTime" 0 becomes today, an earlier day is a new day), then the new record's
  // tombola and recharges added and the smaller play time kept. Empty only for a null
  // player.
  player_ptr getPlayer(const fish_space::item_owner* player);

  // Writes the whole record ("$set", upsert, by "playerId") through the worker when a
  // field changed; nothing otherwise. A refused write keeps its marks for the next store
  // (logged "TicketGradeSys::store_game_object : %s"). False only when the write failed
  // at once.
  bool store_game_object(PointsRankPlayer* record);
  // The record stored; one whose stored document is being read is stored at the answer.
  void store(const player_ptr& record);
  // Every cached record stored, except those being read.
  void storeAll();

  // The ticket palace's reward request: 2 when the host player has no cached record (or
  // no logic player); otherwise 1, every quest whose CompleteCount the day's tombola
  // reached and that is still open paid (its award item, reason 152; "task_<id>" counted),
  // marked received and its id appended to `paid`, and the record stored.
  int receiveReward(i_game_player* host, std::vector<int>* paid);
  // The recharge totals of the two days before today of the player's cached record; 0
  // when none is cached.
  int getRechargeSum(const fish_space::item_owner* player) const;

  // Whether the player's stored record is being read: his entry runs `seated` once it
  // has answered (or after grade::read_waits::kWaitLimit seconds), so that he plays on
  // his stored play time, recharge days and tombola. False: no read is under way.
  bool seatWaits(const play::player_identity& player, std::function<void()>& seated);

  // Sets the record's in-room flag; the countdown walks the flagged records only.
  void setInRoom(const player_ptr& record, bool in_room);

  // The draws; a test replaces them. Null restores enable_random<mt19937>.
  void set_draw(draw_fn draw);

  // ---- event handlers ------------------------------------------------------------------
  void onPlayerEnterRoom(play::seat_asked& seat);
  void onPlayerLeaveTable(play::table_left& left);
  void onFishDie(play::fish_killed& kill);
  void onPlayerNewDay(play::day_reset& reset);
  void onPlayerRecharge(play::recharged& recharge);
  void onPlayerEntered(play::player_entered& entered);

 private:
  void subscribeEvents();
  void on_fish_destroyed(play::fish_destroyed& destroyed);
  // Counts down the play time of every flagged record by `elapsed`, past 0 through the
  // grace; those whose time plus the grace reached 0 are collected, and after the walk
  // each gets 0, is stored and its player is made to leave the table.
  void tick_play_time(double elapsed);
  // The golden-turtle kill's multiple, tombola and gold ingot.
  void dropGoldenTurtle(fish_space::item_owner& player, PointsRankPlayer& record, play::fish_killed& kill);
  void dropGoldIngot(fish_space::item_owner& player, int32_t rate, play::fish_killed& kill);
  // Takes the stored record into the new one made while it was read (see getPlayer).
  void adopt_loaded(PointsRankPlayer& fresh, PointsRankPlayer& stored);
  int draw(draw_kind kind, int low, int high) const;

  grade::record_cache<PointsRankPlayer, player_ptr> cache_;
  std::map<int32_t, player_ptr> seated_;  // the flagged ones
  double storeTimer_ = 0.0;
  int32_t goldIncome_ = 0;
  int32_t goldingotOutlay_ = 0;
  int32_t tombolaOutlay_ = 0;
  draw_fn draw_;
  play::subscriptions subscriptions_;
  grade::profile_events profile_;
  grade::read_waits waits_;
  alive_guard alive_;
};

}  // namespace fish_ticket_grade
