/*
 * Keeps the plugged schedule as a bare pointer that is never deleted here.
 */
#include "game_brinemor/base/activity_schedule.h"

namespace {
const activity_schedule* g_plugged = nullptr;
}  // namespace

const activity_schedule* activity_schedule::plugged() { return g_plugged; }

void activity_schedule::plug(const activity_schedule* schedule) { g_plugged = schedule; }

void activity_schedule::unplug(const activity_schedule* schedule) {
  // A schedule already replaced by another leaves its successor plugged in.
  if (g_plugged == schedule) g_plugged = nullptr;
}
