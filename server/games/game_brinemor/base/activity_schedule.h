// activity_schedule: today's operation activities as the activity systems ask them. The
// system that loads the schedule implements it and plugs itself in at its init; a system
// that asks takes the plugged schedule at its own init, which runs after (type-id order).
// Host's calling thread only.
#pragma once

#include <cstdint>

class activity_schedule {
 public:
  virtual ~activity_schedule() = default;
  // Whether the activity is among today's activities.
  virtual bool isActivityOpen(int32_t activity_id) const = 0;
  // Today's activity's start and end (seconds on the module clock) into start and end;
  // false, leaving both as they are, when today has no such activity or the schedule keeps
  // no spans.
  virtual bool span(int32_t /*activity_id*/, int64_t& /*start*/, int64_t& /*end*/) const { return false; }

  // The schedule plugged in; null while none is.
  static const activity_schedule* plugged();
  // Plugs the schedule in, in place of any other.
  static void plug(const activity_schedule* schedule);
  // Takes the schedule out when it is the one plugged in; otherwise nothing.
  static void unplug(const activity_schedule* schedule);
};
