// KillCrabActivitySys: the server-wide system of the kill-crab activity (type id 39), created by
// GlobalSysMgr::init. Keeps each room's kill-crab statistics, fed by the destruction of the
// activity's fish, and answers whether the activity runs today from the operation
// activities' schedule (base/activity_schedule.h). Host's calling thread only.
#pragma once

#include <cstdint>
#include <map>

#include "game_brinemor/base/activity_schedule.h"
#include "game_brinemor/base/game_system.h"
#include "game_brinemor/play/play_events.h"

class KillCrabActivitySys : public game_sys_base {
  GAME_SYS_TYPE(39)

 public:
  // The operation activity of the kill-crab activity.
  static constexpr int32_t kActivityId = 200000;

  // Subscribes the destruction of the activity's fish and the kills that pay its items, and
  // takes the plugged schedule (activity_schedule::plugged).
  void init() override;

  // The schedule to ask, not owned; null leaves it unknown.
  void setSchedule(const activity_schedule* schedule) { schedule_ = schedule; }
  // Whether a schedule is plugged in, so that isActivityOpen's false means closed.
  bool isScheduleKnown() const { return schedule_ != nullptr; }
  // Whether the activity is among today's activities; false without a schedule.
  bool isActivityOpen() const { return schedule_ && schedule_->isActivityOpen(kActivityId); }

  struct room_income_stat {
    int64_t income = 0;
    int64_t count_a = 0;
    int64_t count_b = 0;
    bool dirty = false;  // changed since the record was last saved
  };

  // Adds the three values to the room's record (created when absent); any of them not 0
  // marks the record for saving and logs the room and the income.
  void addRoomIncomeStat(int32_t room_id, int32_t income, int32_t count_a, int32_t count_b);
  // The room's record, or null.
  const room_income_stat* getRoomIncomeStat(int32_t room_id) const;

 private:
  void on_fish_destroyed(play::fish_destroyed& destroyed);
  void on_kill_item_paid(play::kill_item_paid& paid);

  play::subscriptions subscriptions_;
  std::map<int32_t, room_income_stat> room_stats_;
  const activity_schedule* schedule_ = nullptr;
};
