// The operators' point corrections that a special room's grade system takes from its
// room's document ("CheatCheck", carried out by the room's recompute): the player's
// points in that room set to a value. This build keeps the corrected values per player;
// the rankings and their broadcast belong to the grade systems themselves. Host's
// calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/play/room_rules.h"
#include "sshare/frame/logger.h"

class grade_point_book {
 public:
  virtual ~grade_point_book() = default;
  // The player's points in the room := value.
  virtual void applyCheckPoints(int32_t player_id, int32_t value) { points_[player_id] = value; }
  // The last correction of the player's points; nothing when none was made.
  std::optional<int32_t> get_check_points(int32_t player_id) const {
    auto found = points_.find(player_id);
    if (found == points_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<int32_t, int32_t> points_;
};

// The room's grade system, asked when a correction comes; null, logged, when none is
// registered.
template <class Sys>
boost::shared_ptr<Sys> room_grade_system(int32_t room_id) {
  boost::shared_ptr<Sys> sys = GlobalSysMgr::get_instance()->get_sys<Sys>();
  if (!sys) get_logger()->errorFmt("room %d: its grade system is not registered; CheatCheck entries dropped", room_id);
  return sys;
}

// The rules of a grade room whose corrections set the player's points in the room.
template <class Sys>
class grade_room_rules : public play::room_rules {
 public:
  void apply_point_correction(int32_t room_id, int32_t player_id, int32_t /*check_type*/,
                              int32_t check_value) const override {
    if (auto sys = room_grade_system<Sys>(room_id)) sys->applyCheckPoints(player_id, check_value);
  }
};
