// A room's play statistics: per fish kind, per boss kind (with the day's distinct hitters)
// and the items its players used, accumulated in memory and handed to the log database's
// queue as "$inc" upserts keyed by the day. Owned by logic_room, which decides when they
// are written. Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "game_brinemor/base/player_id.h"

class db_base;
namespace fish_space {
class db_log;
}

// One report of a fish's (or a feature's) figures under a statistics id.
struct fish_stat_report {
  int32_t stat_id = 0;
  bool killed = false;
  int32_t hits = 0;
  int32_t kill_rate = 0;
  int32_t income = 0;
  int64_t outlay = 0;
  int32_t chip_income = 0;
  int32_t chip_outlay = 0;
};

struct BossStatInfo {
  int32_t boss_id = 0;
  int64_t income_gold = 0;
  int32_t outlay_chip = 0;
  int32_t item_lock = 0;
  int32_t item_violent = 0;
  int32_t hit_person_time = 0;
  std::set<player_id_t> hitters;
  int64_t release_gold = 0;
  int32_t chip_to_gold = 0;
  int32_t boss_count = 0;
  int32_t release_dimensity = 0;
  int32_t kills = 0;
  bool dirty = false;

  // Zeroes the counters and the dirty flag; keeps the boss id and the hitters.
  void clear();
};

class room_stats {
 public:
  static constexpr int32_t kItemLock = 5;
  static constexpr int32_t kItemViolent = 17;

  explicit room_stats(int32_t room_id) : room_id_(room_id) {}

  void add_fish_stat(const fish_stat_report& report);
  // Each record with hits, income, outlay or chip income is written ("hitrate" = rate
  // sum / kills in integers, 0.0 without kills) and zeroed; a record of chip outlay only
  // is left as it is. Nothing without a log database.
  void write_fish_stats(fish_space::db_log* log);

  // The kind's record, created cleared with its boss id.
  BossStatInfo& boss(int32_t kind);
  // The counter changes, each marking the record dirty.
  void add_boss_created(int32_t kind);
  void add_boss_outlay(int32_t kind, int64_t amount);
  void add_boss_income(int32_t kind, int32_t amount);
  void add_boss_chip(int32_t kind, int32_t amount, int32_t chip_gold_value);
  void add_boss_dimensity(int32_t kind, int32_t amount);
  void add_boss_kill(int32_t kind);
  void add_boss_hit_person_time(int32_t kind);
  // Lock (5) or violent (17) item used on the kind; other items change nothing.
  void add_boss_item_use(int32_t kind, int32_t item_kind);
  // A player new to the kind's hitters joins them and, with a game database, is written to
  // "personTimeGlobalDay" for today; the record is not marked dirty.
  void add_boss_hitter(int32_t kind, player_id_t player_id, db_base* game_db);
  // Restores today's hitters of this room from "personTimeGlobalDay".
  void load_boss_hitters(db_base& game_db);
  // Writes the dirty records under the day (its local midnight, in seconds) and clears
  // them. Nothing without a log database.
  void write_boss_stats(fish_space::db_log* log, int64_t day);
  // Midnight: the boss records go.
  void clear_bosses() { bosses_.clear(); }
  const std::map<int32_t, BossStatInfo>& bosses() const { return bosses_; }

  void add_item_use(uint32_t player_id, int32_t item_id, int32_t count);
  // The tally since the last write: player id -> item id -> uses.
  const std::map<int, std::map<int, int>>& item_uses() const { return item_use_; }
  // Hands the map to the log database ("roomId_<room>item_<item>") and empties it.
  void write_item_use(fish_space::db_log* log);

 private:
  struct fish_record {
    int32_t hits = 0, kills = 0, rate_sum = 0;
    int64_t income = 0, outlay = 0, chip_income = 0, chip_outlay = 0;
  };

  BossStatInfo& touch(int32_t kind);

  int32_t room_id_;
  std::map<int32_t, fish_record> fish_;
  std::map<int32_t, BossStatInfo> bosses_;
  std::map<int, std::map<int, int>> item_use_;
};
