// room_spawn_rows: a room's own spawn rows, sorted by the way the spawners use them. The
// room (logic_room) rebuilds them from the files its Fish_RoomCFG row names and hands
// them to its scenes' spawners through its look-ups; nothing else writes them. Every map
// walks in ascending key ("ID" or "GroupID"). Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "game_brinemor/tables/fish_largefishcfg.h"
#include "game_brinemor/tables/fish_normaloutfishactivitycfg.h"
#include "game_brinemor/tables/fish_normaloutfishcfg.h"
#include "sshare/frame/weight_random.h"

// The "Type" values of an out-fish row; any other value is a generator row.
namespace spawn_row_type {
inline constexpr int32_t kSingleFish = 1;
inline constexpr int32_t kCallUp = 4;
inline constexpr int32_t kTimedGroup = 6;
inline constexpr int32_t kTriggerGroup = 7;
}  // namespace spawn_row_type

// "ID" -> row.
using spawn_row_map = std::map<int32_t, Fish_NormalOutFishCFGData>;
// "GroupID" -> the group's rows.
using spawn_group_map = std::map<int32_t, spawn_row_map>;

struct room_spawn_rows {
  // Large-fish rows of "ID" below this are the ones the phases walk through.
  static constexpr int32_t kListedLargeFishLimit = 100;

  spawn_row_map normal;  // generator and single-fish rows
  WeightRandom normal_picker;
  spawn_row_map call_up;
  WeightRandom call_up_picker;
  spawn_group_map timed_groups;
  spawn_group_map trigger_groups;
  std::map<int32_t, std::vector<int>> trigger_times;  // "FishTime" of the group's last row
  std::vector<Fish_NormalOutFishCFGData> extra;       // an activity's rows, kept across rebuilds

  std::map<int32_t, Fish_LargeFishCFGData> large_fish;
  std::vector<int32_t> large_fish_list;  // "ID"s below kListedLargeFishLimit, ascending
};

// An activity's extra row in the form of the room's own rows: its "ID" the row's "RefreshId".
Fish_NormalOutFishCFGData out_fish_row_of(const Fish_NormalOutFishActivityCFGData& row);
