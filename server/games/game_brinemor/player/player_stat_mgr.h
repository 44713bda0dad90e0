// PlayerStatMgr: the per-player system of the player's play statistics (type id 5), taken
// from its pool by create_player_systems. It counts the shots fired at tables, writes them
// with the turret level and the channel to the log database every 30 s of table time, and
// measures the play seconds of each progress step (for a player on its first day also in
// the new-player records), keeping a new player's running step time in the game
// database's "brinemorUpLevelTime" from one stay to the next. Robots are never measured.
// Called by the player's shot and tick, the seating handlers and the step events 14 and
// 15; host's calling thread only.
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
  // Lives as long as the system: the worker's answers check it before they apply.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

