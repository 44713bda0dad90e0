// The arena's ranking lists: the row of a daily or weekly list, the policies by which the
// shared rank list reads the arena records' day and week points, and the history documents
// ("arenaMatchDayRank", "arenaMatchWeekRank") of a settled list. Game thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/systems/grade_rank_list.h"
#include "sshare/db/bson_doc.h"

namespace fish_space {
class FishPlayerArenaMatchProxy;
}

namespace fish_arena_match {

struct ArenaMatchRank {
  int32_t playerId = 0;
  std::string nickName;
  int32_t vip = 0;
  int32_t headid = 0;
  int32_t frameid = 0;
  int rank = 0;
  int32_t score = 0;
  int64_t genTime = 0;  // the day (the week list: its key, the week index)
  int32_t week = 0;
};
using rank_rows = std::vector<std::shared_ptr<ArenaMatchRank>>;

// The daily list reads "dayPoints", the weekly one "weekPoints".
struct day_points_policy {
  using entry = ArenaMatchRank;
  static int64_t points(const entry& e) { return e.score; }
  static void read_points(const bson_doc& doc, entry& e);
  static bool read_rest(const bson_doc& doc, entry& e);
  static void refresh(entry& listed, const entry& fresh);
};
struct week_points_policy : day_points_policy {
  static void read_points(const bson_doc& doc, entry& e);
};
using DayRankList = grade::rank_list<day_points_policy>;
using WeekRankList = grade::rank_list<week_points_policy>;

// The record's row of the daily (day points) or weekly (week points) list.
ArenaMatchRank day_row_of(const fish_space::FishPlayerArenaMatchProxy& record);
ArenaMatchRank week_row_of(const fish_space::FishPlayerArenaMatchProxy& record);

// History documents, fields in their stored order: the day's list row; the week's row with
// the day it was settled.
bson_doc day_history_doc(const ArenaMatchRank& row, int64_t day);
bson_doc week_history_doc(const ArenaMatchRank& row, int64_t settled_day, int32_t week);
// A stored history document as a row (the fields present).
std::shared_ptr<ArenaMatchRank> history_row(const bson_doc& doc);

// The week index (whole local weeks since Monday 1970-01-05) of a local midnight.
int32_t week_of_day(int64_t day);
// Whether the local midnight begins a Sunday.
bool is_sunday(int64_t day);

}  // namespace fish_arena_match
