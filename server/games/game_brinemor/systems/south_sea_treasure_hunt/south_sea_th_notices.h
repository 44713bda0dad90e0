// SouthSeaTHNoticeMgr: the prizes of the four hunt rooms, the last fifteen of each, oldest
// first. Memory only; every start begins empty. Game thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace fish_treasure_hunt {

struct THNoticeRecord {
  std::string nickname;
  int32_t playerId = 0;
  int32_t itemId = 0;
  int32_t count = 0;
};
using notice_list = std::deque<THNoticeRecord>;

class SouthSeaTHNoticeMgr {
 public:
  static constexpr int32_t kRooms = 4;
  static constexpr std::size_t kMaxLength = 15;

  // The room's list; null for a room outside 1 to 4.
  const notice_list* getNoticeList(int32_t room_id) const;
  // Appends the prize to the room's list, dropping its oldest at the maximum length;
  // nothing for a room outside 1 to 4.
  void addNotice(int32_t room_id, int32_t item_id, int32_t count, int32_t player_id, std::string nickname);

 private:
  std::array<notice_list, kRooms> lists_;
};

}  // namespace fish_treasure_hunt
