/*
 * Turns a guide step number into one count for the day. The step indexes a table that gives the
 * counter's name and, for some steps, a bit in the player's saved mask. A step with a bit passes
 * only while that bit is clear and sets it on the way to the log database.
 */
#include "game_brinemor/systems/fish_pump/stat_new_player_guide.h"

#include <cstdint>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/fish_pump/fish_pump_records.h"
#include "sshare/db/db_log.h"
#include "sshare/db/stat_record.h"
#include "sshare/frame/event_manager.h"

namespace {

// One line per step, by step value: its counter (none: nothing is written) and its bit in
// the player's "NewPlayerCheckMap" (0: counted every time).
struct guide_step {
  const char* counter;
  long long once_bit;
};
// A row's position is its step value, so rows can't be moved or removed. The row without a counter
// holds place 12 and keeps the later steps at 13 to 16.
constexpr guide_step kSteps[] = {
    {"clickStartGame", 0x4000},
    {"hitFirstGift", 0x400},
    {"fireFirstBullet", 0},
    {"killFirstFish", 0},
    {"updateFirstLevel", 0},
    {"updateSecondLevel", 0},
    {"triggerTommorowGift", 0},
    {"receiveTommorowGift", 0},
    {"clickTommorowGift", 0x20},
    {"loadGameFromGift", 0x40},
    {"completeLoadGame", 0},
    {"clientFirstUseLock", 0},
    {nullptr, 0},
    {"clientClickTommorowGiftPersonTime", 0x800},
    {"clientClickActivityGiftTimes", 0x1000},
    {"clientExchangeVipExp", 0},
    {"clickRedPacket", 0x2000},
};
constexpr int kStepCount = static_cast<int>(sizeof kSteps / sizeof kSteps[0]);

}  // namespace

int StatNewPlayerGuide::write(CMemoryBuffer* payload, CEvent*, void*, void* argB, void*) {
  const int step = payload->readInt();
  if (step < 0 || step >= kStepCount || !kSteps[step].counter) return 0;
  const guide_step& row = kSteps[step];
  if (row.once_bit != 0) {
    fish_space::item_owner* player = fish_space::item_owner_or_null(static_cast<fish_space::logic_player*>(argB));
    if (!player) return 0;
    Tfield<long long>& bits = player->NewPlayerCheckMap();
    // With a mask of 0x40, step 8 (bit 0x20) finds its bit clear, makes the mask 0x60 and goes on;
    // the next time the test gives 0x20 and it stops here.
    if (bits.get() & row.once_bit) return 0;
    bits.set(bits.get() | row.once_bit);
  }
  fish_space::db_log* log = log_db();
  if (!log) return 0;
  return fish_space::stat_record::today().count(row.counter, 1).push_inc(*log, fish_pump::new_guide_lose_point);
}
