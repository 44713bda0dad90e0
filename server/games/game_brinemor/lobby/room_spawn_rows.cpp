// The room's spawn rows: rebuilds from its files and the look-ups its spawners use.
#include <algorithm>

#include "game_brinemor/lobby/logic_room.h"
#include "sshare/frame/logger.h"

Fish_NormalOutFishCFGData out_fish_row_of(const Fish_NormalOutFishActivityCFGData& row) {
  Fish_NormalOutFishCFGData out;
  // The refresh id becomes the row's key, so an activity row competes with the room's own rows for
  // the same ids, and take refuses it if its target map already holds that id.
  out.mID = row.mRefreshId;
  out.mName = row.mName;
  out.mType = row.mType;
  out.mParamID = row.mParamID;
  out.mOutWeight = row.mOutWeight;
  out.mOutMaxCount = row.mOutMaxCount;
  out.mRouteGroup = row.mRouteGroup;
  out.mFishTime = row.mFishTime;
  out.mFishNotice = row.mFishNotice;
  out.mGroupID = row.mGroupID;
  out.mGroupMaxFish = row.mGroupMaxFish;
  return out;
}

namespace {

// The weights and values a picker is built from, in row order.
struct picker_input {
  // The two lists run in parallel: weights[i] is the weight of ids[i], so they must be pushed
  // together.
  std::vector<int> weights;
  std::vector<int> ids;
};

// A picker over the rows; without rows it picks nothing (init refuses an empty list and
// would keep the earlier ranges).
void build_picker(WeightRandom& picker, const picker_input& input) {
  picker = WeightRandom();
  if (!input.weights.empty()) (void)picker.init(input.weights, &input.ids);
}

// Draws an id by weight and looks up its row. The result is null when the picker has nothing to
// draw or the id has no row. The pointer leads into the room's own map and is good only until the
// next rebuild.
const Fish_NormalOutFishCFGData* pick_from(const WeightRandom& picker, const spawn_row_map& rows) {
  int id = 0;
  if (!picker.randValue(&id)) return nullptr;
  const auto it = rows.find(id);
  return it == rows.end() ? nullptr : &it->second;
}

// The rows of a table class's map, in ascending key.
template <class Table>
std::vector<const typename Table::Record*> rows_by_id(Table& table) {
  // Holds pointers into the table's own map, so the list must be used up before that table is
  // cleared or loaded again.
  std::vector<const typename Table::Record*> rows;
  for (const auto& [id, row] : table.getMapData()) rows.push_back(&row);
  // Gives the rebuild a fixed order by id, on which the trigger delay and the ascending large-fish
  // list depend.
  std::sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) { return a->mID < b->mID; });
  return rows;
}

}  // namespace

// Rebuilds the out-fish rows from nothing: the file's rows go first, then the extra rows, each
// sorted by take into the map of its type, and the two pickers are built last from what was
// accepted. Row pointers handed out earlier are invalid afterwards.
void logic_room::reLoadNormalOutFishCFG(const std::vector<Fish_NormalOutFishCFGData>* extra_rows) {
  room_spawn_rows& rows = spawn_rows_;
  rows.normal.clear();
  rows.call_up.clear();
  rows.timed_groups.clear();
  rows.trigger_groups.clear();
  rows.trigger_times.clear();
  picker_input normal_input;
  picker_input call_up_input;

  // Returns false when the target map already holds the row's "ID".
  auto take = [&](const Fish_NormalOutFishCFGData& row) {
    switch (row.mType) {
      case spawn_row_type::kTriggerGroup: {
        // The duplicate test comes before the delay is stored, so a refused row cannot change its
        // group's delay.
        if (!rows.trigger_groups[row.mGroupID].emplace(row.mID, row).second) return false;
        if (row.mFishTime.empty()) {
          get_logger()->errorFmt("table Fish_NormalOutFishCFG: room %d row %d of trigger group %d has no FishTime; "
                                 "its delay is 0",
                                 get_room_id(), row.mID, row.mGroupID);
        }
        // Each accepted row overwrites the group's times, so the last one decides: row 5 with 30
        // and then row 9 with 45 give the group a delay of 45. Extra rows come after the file's
        // and so override them, even with a lower id.
        rows.trigger_times[row.mGroupID] = row.mFishTime;
        return true;
      }
      case spawn_row_type::kTimedGroup: {
        // The look-up creates the group even if its row is then skipped, which is why empty groups
        // are swept out further down.
        spawn_row_map& group = rows.timed_groups[row.mGroupID];
        if (group.count(row.mID)) return false;
        if (row.mFishTime.empty()) {
          get_logger()->errorFmt("table Fish_NormalOutFishCFG: room %d row %d of timed group %d has no FishTime; "
                                 "row skipped",
                                 get_room_id(), row.mID, row.mGroupID);
          // True although the row was not kept: false is reserved for duplicates, and the reason
          // has already been logged.
          return true;
        }
        group.emplace(row.mID, row);
        return true;
      }
      case spawn_row_type::kCallUp:
        // The weight is added only once the row is in the map; a duplicate would otherwise make
        // its id more likely to be drawn.
        if (!rows.call_up.emplace(row.mID, row).second) return false;
        call_up_input.weights.push_back(row.mOutWeight);
        call_up_input.ids.push_back(row.mID);
        return true;
      default:
        // Single-fish rows and types without a case of their own share this map and picker.
        if (!rows.normal.emplace(row.mID, row).second) return false;
        normal_input.weights.push_back(row.mOutWeight);
        normal_input.ids.push_back(row.mID);
        return true;
    }
  };

  Fish_NormalOutFishCFG* table = Fish_NormalOutFishCFG::instance();
  // The table is a shared instance that rooms load in turn, so rows of an earlier load must go
  // first. This room keeps copies, which the next room's load does not disturb.
  table->getMapData().clear();
  // The conditional yields a temporary string, not a reference into cfg_; binding it to a const
  // reference keeps it alive to the end of the method.
  const std::string& path = cfg_ ? cfg_->mOutFishConfig : std::string();
  if (!path.empty() && table->loadFile(path)) {
    // File rows are taken before the extra ones, so on an equal id in the same map the room's own
    // row stays and the extra one is reported. Equal ids in different maps do not collide.
    for (const Fish_NormalOutFishCFGData* row : rows_by_id(*table)) (void)take(*row);
  }
  if (extra_rows) {
    for (const Fish_NormalOutFishCFGData& row : *extra_rows) {
      if (!take(row)) {
        get_logger()->errorFmt("logic_room.reLoadNormalOutFishCFG, exFishList, roomid:%d, id:%d 重复", get_room_id(),
                               row.mID);
      }
    }
  }
  // A timed group whose rows were all skipped is no group.
  for (auto it = rows.timed_groups.begin(); it != rows.timed_groups.end();) {
    it = it->second.empty() ? rows.timed_groups.erase(it) : std::next(it);
  }
  build_picker(rows.normal_picker, normal_input);
  build_picker(rows.call_up_picker, call_up_input);
}

void logic_room::reLoadLargeFishCFG() {
  Fish_LargeFishCFG* table = Fish_LargeFishCFG::instance();
  table->getMapData().clear();
  // Emptied before the path is checked, so a room without a path, or with a file that fails to
  // load, ends up with no large fish instead of the old ones.
  spawn_rows_.large_fish.clear();
  spawn_rows_.large_fish_list.clear();
  const std::string& path = cfg_ ? cfg_->mLargetFishConfig : std::string();
  if (path.empty() || !table->loadFile(path)) return;
  for (const Fish_LargeFishCFGData* row : rows_by_id(*table)) {
    spawn_rows_.large_fish.emplace(row->mID, *row);
    // Every row can be looked up by id, but only ids below the limit enter the walk: 99 is listed,
    // 100 is not.
    if (row->mID < room_spawn_rows::kListedLargeFishLimit) spawn_rows_.large_fish_list.push_back(row->mID);
  }
}

// Null rebuilds with the extra rows already stored, while an empty list removes them. The rows are
// copied, so the caller's vector may go afterwards.
void logic_room::reload_out_fish(const std::vector<Fish_NormalOutFishCFGData>* rows) {
  if (rows) spawn_rows_.extra = *rows;
  reLoadNormalOutFishCFG(&spawn_rows_.extra);
}

void logic_room::reload_tables_out_fish() {
  for (const auto& [id, table] : tables_) table->reload_cfg();
}

const Fish_NormalOutFishCFGData* logic_room::pick_normal_row() const {
  return pick_from(spawn_rows_.normal_picker, spawn_rows_.normal);
}

const Fish_NormalOutFishCFGData* logic_room::pick_call_up_row() const {
  return pick_from(spawn_rows_.call_up_picker, spawn_rows_.call_up);
}

// Steps round a timed group by parameter id. With parameters 10, 20 and 30 in id order, 10 gives
// the row of 20, and 30 wraps to the row of 10. Zero or an unknown parameter gives the first row;
// a missing group gives null.
const Fish_NormalOutFishCFGData* logic_room::next_group_row(int32_t param_id, int32_t group_id) const {
  const auto group = spawn_rows_.timed_groups.find(group_id);
  if (group == spawn_rows_.timed_groups.end() || group->second.empty()) return nullptr;
  const spawn_row_map& rows = group->second;
  if (param_id != 0) {
    for (auto it = rows.begin(); it != rows.end(); ++it) {
      if (it->second.mParamID != param_id) continue;
      const auto next = std::next(it);
      return next == rows.end() ? &rows.begin()->second : &next->second;
    }
  }
  return &rows.begin()->second;
}

const Fish_NormalOutFishCFGData* logic_room::get_trigger_row(int32_t group_id) {
  // The index operator adds an empty group for an unknown id, so the answer is then null and the
  // method cannot be const.
  const spawn_row_map& rows = spawn_rows_.trigger_groups[group_id];
  return rows.empty() ? nullptr : &rows.begin()->second;
}

// Tells three cases apart: -1 when the group has no rows, 0 when its deciding row has no times,
// otherwise the first time of that row.
int32_t logic_room::get_trigger_delay(int32_t group_id) const {
  const auto it = spawn_rows_.trigger_times.find(group_id);
  if (it == spawn_rows_.trigger_times.end()) return -1;
  return it->second.empty() ? 0 : it->second.front();
}

const Fish_LargeFishCFGData* logic_room::get_large_fish(int32_t id) const {
  const auto it = spawn_rows_.large_fish.find(id);
  return it == spawn_rows_.large_fish.end() ? nullptr : &it->second;
}

// The index is the caller's cursor and is moved on by each call. With three listed fish, index 2
// returns the third and becomes 3, and the next call starts over at 0.
const Fish_LargeFishCFGData* logic_room::next_large_fish(int32_t& index) const {
  const std::vector<int32_t>& list = spawn_rows_.large_fish_list;
  // Also covers a list that became shorter in a rebuild since the caller's last call.
  if (index < 0 || index >= static_cast<int32_t>(list.size())) index = 0;
  if (list.empty()) return nullptr;
  const int32_t id = list[static_cast<size_t>(index)];
  ++index;
  return get_large_fish(id);
}
