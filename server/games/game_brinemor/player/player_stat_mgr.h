// PlayerStatMgr: the per-player system of the player's play statistics (type id 5), taken
// from its pool by create_player_systems. It counts the shots fired at tables, writes them
// with the turret level and the channel to the log database every 30 s of table time, and
// measures the play seconds of each progress step (for a player on its first day also in
// the new-player records), keeping a new player's running step time in the game
// database's "brinemorUpLevelTime" from one stay to the next. Robots are never measured.
// It also keeps the play counters the channel and inner records write, and the seated
// time that brings the day's online statistics. Called by the player's shot, currency
// changes, tick and leave, the seating handlers and the step events 14 and 15; host's
// calling thread only.
#pragma once

#include <boost/date_time/gregorian/gregorian_types.hpp>

#include <cstdint>
#include <memory>

#include "game_brinemor/base/game_system.h"
#include "sshare/db/bson_doc.h"

namespace fish_space {
class logic_player;
}

class PlayerStatMgr : public game_sys_base, public EnableObjPool<PlayerStatMgr> {
  GAME_SYS_TYPE(5)

 public:
  // The figures a period of play adds up for the channel and inner records (all in memory
  // only; a pooled player starts them at 0).
  struct play_counters {
    int64_t room_01_wingold = 0;     // play gold won outside a table or rooms of RoomType 2
    int64_t room_02_wingold = 0;     // chips won in rooms of RoomType 2
    int64_t room_03_wingold = 0;     // play gold won in rooms of RoomType 3
    int64_t role_get_dimensity = 0;  // dimensity gained
    int64_t role_get_Telephone = 0;  // tickets won by kills (reason 30)
    int64_t income = 0;              // play gold won (reasons 11 and 30)
    int64_t outlay = 0;              // play gold spent, positive
    int64_t exchange_gold = 0;       // gold paid through add_item with reason 89
    int64_t exchange_dimensity = 0;
    int64_t bomb_gold = 0;           // immediate gold changes with reason 102
    int64_t shark_lottery_gold = 0;  // gold paid through add_item with reason 103
    int64_t torpedo_gold = 0;        // the gold of a ranked torpedo
    int64_t crab_gold = 0;           // gold paid through add_item with reason 106
    int64_t get_torpedo = 0;
    int64_t time_payamount = 0;      // the host's recharge notices
  };

  // Zeroes the counters; the step clock starts now.
  void init() override;
  // Takes the new-player flag (host attribute 39 is 1, no robot), the turret level to
  // report, the robot flag and today's date from the player. Answers true.
  bool load() override;
  void create_new() override { (void)load(); }
  // Counts table time while seated and something is to be written; past 30 s, writeStats.
  void heartbeat(double elapsed) override;

  // One shot of a real player.
  void countFire();
  // Subscribes, once for every player, the shots fired to countFire (rooms of RoomType 1
  // and 4 only).
  static void subscribe_play_events();
  // Subscribes, once for every player, the progress steps (play::player_level_reached,
  // play::host_step) to recordStepTime, on the current host manager; a later call
  // replaces the subscriptions. Run by the start-up.
  static void subscribe_step_events();
  // A seat was taken: the step time stored for the player is brought in and the step
  // clock restarts (real players only).
  void onEnterTable();
  // A seat was left: a new player's seconds since the step clock started are added to its
  // stored step time. Nothing for any other player.
  void addPlayTime();
  // The progress step (a, b) was reached: its play seconds, the stored time included, go
  // to "pumpAllPlayerUpLevel" (and "pumpNewPlayerUpLevel" for a new player) under the key
  // "a-b"; then the step time restarts from 0, in memory and in the game database.
  void recordStepTime(int32_t a, int32_t b);
  // Queues the shots since the last write, the channel and the level to report to
  // "pumpAllPlayerFireCountFishLevel" (and "pumpNewPlayerFireCountFishLevel" for a new
  // player), then zeroes the shots and the level.
  void writeStats(fish_space::logic_player& player);

  play_counters& playCounters() { return counters_; }
  const play_counters& playCounters() const { return counters_; }
  // The channel counters to the player's channel record of today, an inner player's
  // figures to the record of the day the period began ("ChannelRecordStartTime"); the
  // counters zeroed, the period restarted now.
  void writeChannelStats();

  // The seated tick: each minute of table time adds 60 s online; short of a minute, once
  // the seconds online reach the day's delay, the day's online statistics (yesterday
  // counting as new) and the delay ends.
  void countOnline(double elapsed);
  // The minute under way starts again (a seat left, a turret level gained).
  void restartMinute() { minute_timer_ = 0.0; }
  // The day's start: 0 s online, a new delay of 300 to 600 s drawn.
  void startOnlineDay();
  // The seconds seated before the day's online statistics; 0 once written.
  uint16_t firstStatDelay() const { return first_stat_delay_; }
  void setFirstStatDelay(uint16_t seconds) { first_stat_delay_ = seconds; }
  double onlineSeconds() const { return online_seconds_; }
  // The day's gold, holdings value and item counts ("pumpTurretProperty",
  // "pumpTurretItems"); the card-use counts are added and zeroed. Type 1 for a player
  // registered today, or yesterday with yesterday_is_new.
  void writeDailyOnlineStats(bool yesterday_is_new);
  // The gold worth of torpedoes, colour stones, energy, dimensity and chips held.
  int itemValue() const;

  int32_t fire_count() const { return fireCount; }
  bool is_new_player() const { return new_player; }

 private:
  // from_database: the stored "curPlayTime" of the player (0 when none; through the game
  // database's worker, 0 until its answer at a later tick); otherwise 0, also written to
  // the game database. The step clock restarts either way.
  void loadPlayTime(bool from_database);
  // {"genTime": today's local midnight, "playerId"}; a new player stops being new here
  // once the local date has changed since load.
  bson_doc makeStatQuery(const fish_space::logic_player& player);
  fish_space::logic_player* player() const;
  void mark_dirty() {
    if (stat_dirty) return;
    stat_dirty = true;
    wake_tick();
  }

  double stat_elapsed = 0.0;
  int32_t fireCount = 0;
  uint8_t fishLevel = 0;
  bool stat_dirty = false;
  int64_t curPlayTime = 0;
  uint64_t play_time_loads = 0;  // the latest loadPlayTime, which its read's answer checks
  int64_t stat_start = 0;
  bool new_player = false;
  bool robot_flag = false;
  boost::gregorian::date stat_day;
  play_counters counters_;
  double minute_timer_ = 0.0;
  double online_seconds_ = 0.0;
  uint16_t first_stat_delay_ = 0;
  // Lives as long as the system: the worker's answers check it before they apply.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

