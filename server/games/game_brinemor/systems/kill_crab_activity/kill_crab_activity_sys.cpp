#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"

#include "sshare/frame/logger.h"

void KillCrabActivitySys::addRoomIncomeStat(int32_t room_id, int32_t income, int32_t count_a, int32_t count_b) {
  room_income_stat& stat = room_stats_[room_id];
  stat.income += income;
  stat.count_a += count_a;
  stat.count_b += count_b;
  if (income == 0 && count_a == 0 && count_b == 0) return;
  stat.dirty = true;
  get_logger()->infoFmt("大保健统计 房间id:%d 单次增加收入:%d", room_id, income);
}

const KillCrabActivitySys::room_income_stat* KillCrabActivitySys::getRoomIncomeStat(int32_t room_id) const {
  auto it = room_stats_.find(room_id);
  return it == room_stats_.end() ? nullptr : &it->second;
}
