/*
 * Keeps one bounded queue for each hunt room: addNotice trims from the front before it appends, so
 * a list never grows past kMaxLength and reads oldest first, while getNoticeList hands out a
 * pointer to the live list, not a copy.
 */
#include "game_brinemor/systems/south_sea_treasure_hunt/south_sea_th_notices.h"

#include <utility>

namespace fish_treasure_hunt {

namespace {
bool notice_room(int32_t room_id) { return room_id >= 1 && room_id <= SouthSeaTHNoticeMgr::kRooms; }
}  // namespace

const notice_list* SouthSeaTHNoticeMgr::getNoticeList(int32_t room_id) const {
  return notice_room(room_id) ? &lists_[static_cast<std::size_t>(room_id - 1)] : nullptr;
}

void SouthSeaTHNoticeMgr::addNotice(int32_t room_id, int32_t item_id, int32_t count, int32_t player_id,
                                    std::string nickname) {
  if (!notice_room(room_id)) return;
  notice_list& list = lists_[static_cast<std::size_t>(room_id - 1)];
  while (list.size() >= kMaxLength) list.pop_front();
  list.push_back({std::move(nickname), player_id, item_id, count});
}

}  // namespace fish_treasure_hunt
