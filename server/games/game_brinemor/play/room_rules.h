// room_rules: the steps of the play roads that a room kind changes, as one plug-in chosen
// per room from its Fish_RoomCFG row: the rules registered for its "RoomID" and those
// registered for its "RoomType" (a grade room of the chip palace's type has both), each
// left out the default rules of the normal rooms. The system that owns a room registers
// its rules in its init; the kill road, the room's recompute and the fish ask rules_of_room
// instead of testing room ids. A rules class keeps no state of its own and asks its system
// when called. Game thread only.
#pragma once

#include <cstdint>
#include <memory>

struct Fish_FishCFGData;
struct Fish_RoomCFGData;

namespace fish_space {
class logic_player;
}

namespace play {

class room_rules {
 public:
  virtual ~room_rules() = default;

  // An operator's point correction from the room's "CheatCheck" (check type and value for
  // the player); the default drops it.
  virtual void apply_point_correction(int32_t /*room_id*/, int32_t /*player_id*/, int32_t /*check_type*/,
                                      int32_t /*check_value*/) const {}
  // Whether the room's special boss announces its group's countdown when it leaves.
  virtual bool announces_boss_countdown() const { return false; }
  // The room's own kill tasks for a kill of the kind, after the tasks of every room.
  virtual void add_kill_quests(fish_space::logic_player& /*player*/, const Fish_FishCFGData& /*fish*/,
                               const Fish_RoomCFGData& /*room*/) const {}
  // Whether a kill's payout is the room's chip outlay (and no boss outlay) rather than its
  // gold outlay.
  virtual bool pays_in_chips() const { return false; }
};

// Registers the rules of the room with this "RoomID" (or of every room of this
// "RoomType"). False, logged, when that room or type has rules already: the first stay.
bool register_room_rules(int32_t room_id, std::shared_ptr<const room_rules> rules);
bool register_room_type_rules(int32_t room_type, std::shared_ptr<const room_rules> rules);

// The rules of one room: those of its id and those of its type, both asked.
class room_rules_set {
 public:
  room_rules_set(const room_rules& by_id, const room_rules& by_type) : by_id_(by_id), by_type_(by_type) {}
  void apply_point_correction(int32_t room_id, int32_t player_id, int32_t check_type, int32_t check_value) const {
    by_id_.apply_point_correction(room_id, player_id, check_type, check_value);
    by_type_.apply_point_correction(room_id, player_id, check_type, check_value);
  }
  bool announces_boss_countdown() const {
    return by_id_.announces_boss_countdown() || by_type_.announces_boss_countdown();
  }
  void add_kill_quests(fish_space::logic_player& player, const Fish_FishCFGData& fish,
                       const Fish_RoomCFGData& room) const {
    by_id_.add_kill_quests(player, fish, room);
    by_type_.add_kill_quests(player, fish, room);
  }
  bool pays_in_chips() const { return by_id_.pays_in_chips() || by_type_.pays_in_chips(); }

 private:
  const room_rules& by_id_;
  const room_rules& by_type_;
};

// The rules of the room of this row; of this RoomID through its Fish_RoomCFG row (its id
// alone without a row).
room_rules_set rules_of_room(const Fish_RoomCFGData& row);
room_rules_set rules_of_room(int32_t room_id);

}  // namespace play
