#include "game_brinemor/play/room_rules.h"

#include <cstdint>
#include <map>
#include <typeinfo>

#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/logger.h"

namespace play {

namespace {

using rules_map = std::map<int32_t, std::shared_ptr<const room_rules>>;

rules_map& by_room_id() {
  static rules_map map;
  return map;
}
rules_map& by_room_type() {
  static rules_map map;
  return map;
}

// Registrations so far; a kept answer of an earlier count is asked again.
uint64_t& registrations() {
  static uint64_t count = 0;
  return count;
}

const room_rules& default_rules() {
  static const room_rules rules;
  return rules;
}

bool register_in(rules_map& map, const char* key_name, int32_t key, std::shared_ptr<const room_rules> rules) {
  if (!rules) return false;
  const auto kept = map.find(key);
  // The same owner registering again (a new start-up) keeps its first rules quietly.
  if (kept != map.end() && typeid(*kept->second) == typeid(*rules)) return true;
  if (kept != map.end()) {
    get_logger()->errorFmt("room rules for %s %d are registered already; the second registration is refused",
                           key_name, key);
    return false;
  }
  map.emplace(key, std::move(rules));
  ++registrations();
  return true;
}

const room_rules& find(const rules_map& map, int32_t key) {
  const auto it = map.find(key);
  return it == map.end() ? default_rules() : *it->second;
}

room_rules_set rules_of(int32_t room_id, const room_rules& by_type) {
  const room_rules& by_id = find(by_room_id(), room_id);
  return room_rules_set(by_id, by_type, &by_id != &default_rules());
}

}  // namespace

bool register_room_rules(int32_t room_id, std::shared_ptr<const room_rules> rules) {
  return register_in(by_room_id(), "RoomID", room_id, std::move(rules));
}

bool register_room_type_rules(int32_t room_type, std::shared_ptr<const room_rules> rules) {
  return register_in(by_room_type(), "RoomType", room_type, std::move(rules));
}

std::shared_ptr<const room_rules> registered_room_rules(int32_t room_id) {
  const auto it = by_room_id().find(room_id);
  return it == by_room_id().end() ? nullptr : it->second;
}

namespace {

// The hit and fire roads ask for the same room many times a shot: the last room's answer
// is kept until its id or type changes or rules are registered.
struct kept_answer {
  int32_t room_id = 0;
  int32_t room_type = 0;
  uint64_t registrations = ~uint64_t{0};
  const room_rules* by_id = nullptr;
  const room_rules* by_type = nullptr;
  bool own = false;
};

// Out of line, so that the kept answer's test and return stay short.
[[gnu::noinline]] void keep_answer(kept_answer& kept, const Fish_RoomCFGData& row) {
  const room_rules& by_id = find(by_room_id(), row.mRoomID);
  kept = {row.mRoomID, row.mRoomType, registrations(), &by_id, &find(by_room_type(), row.mRoomType),
          &by_id != &default_rules()};
}

}  // namespace

room_rules_set rules_of_room(const Fish_RoomCFGData& row) {
  thread_local kept_answer kept;
  if (kept.registrations != registrations() || kept.room_id != row.mRoomID || kept.room_type != row.mRoomType)
      [[unlikely]] {
    keep_answer(kept, row);
  }
  return room_rules_set(*kept.by_id, *kept.by_type, kept.own);
}

room_rules_set rules_of_room(int32_t room_id) {
  if (const Fish_RoomCFGData* row = Fish_RoomCFG::instance()->getData(room_id)) return rules_of_room(*row);
  return rules_of(room_id, default_rules());
}

room_rules_set rules_outside_rooms() { return rules_of(0, default_rules()); }

}  // namespace play
