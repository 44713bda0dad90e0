// The operators' point corrections that a special room's grade system takes from its
// room's document ("CheatCheck", carried out by the room's recompute): the player's
// points in that room set to a value. This build keeps the corrected values per player;
// the rankings and their broadcast belong to the grade systems themselves. Host's
// calling thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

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
