#include "game_brinemor/systems/kill_crab_activity/kill_crab_activity_sys.h"

#include "sshare/frame/logger.h"

namespace {
// The activity's fish kinds and the items its kills pay.
constexpr int32_t kCrabKinds[] = {1000, 1001};
constexpr int32_t kCrabItems[] = {77, 92};

template <std::size_t N>
bool listed(const int32_t (&list)[N], int32_t value) {
  for (int32_t v : list) {
    if (v == value) return true;
  }
  return false;
}
}  // namespace

void KillCrabActivitySys::init() {
  schedule_ = activity_schedule::plugged();
  (void)subscriptions_.add(
      play::subscribe<&KillCrabActivitySys::on_fish_destroyed>(this, play::fish_destroyed::observe));
  (void)subscriptions_.add(play::subscribe<&KillCrabActivitySys::on_kill_item_paid>(this));
}

void KillCrabActivitySys::on_fish_destroyed(play::fish_destroyed& destroyed) {
  if (listed(kCrabKinds, destroyed.kind_id)) addRoomIncomeStat(destroyed.room_id, destroyed.income, 0, 0);
}

void KillCrabActivitySys::on_kill_item_paid(play::kill_item_paid& paid) {
  if (listed(kCrabItems, paid.item_id)) addRoomIncomeStat(paid.room_id, 0, 1, paid.count);
}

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
