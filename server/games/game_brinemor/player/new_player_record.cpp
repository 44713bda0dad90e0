#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/new_player_record.h"

#include "game_brinemor/player/logic_player.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {

namespace {

constexpr int kRecordStatStep = 49;
constexpr int kStepBuffer = 8;

struct guide_step {
  int step;
  long long bit;
};
constexpr guide_step kFirstShots{2, 0x2};
constexpr guide_step kFirstKills{3, 0x4};
constexpr guide_step kFirstScene{10, 0x80};
constexpr guide_step kFirstLockCard{11, 0x100};
constexpr guide_step kFirstMediumExchange{15, 0x200};
constexpr guide_step kFirstTurretRise{4, 0x8};
constexpr guide_step kSecondTurretRise{5, 0x10};
constexpr int kTomorrowGiftStep = 7;

// Only a player registered today records its steps. The calendar count takes two local-time
// conversions; a player created two days ago or earlier is surely past its first day (a
// local day lasts at most 25 hours), so an old player's shots skip the conversions.
constexpr int64_t kSurelyAnEarlierDay = 2 * 24 * 3600;

bool registered_today(const logic_player& player) {
  const int64_t age = static_cast<int64_t>(ToolHelper::get_instance()->getTime()) - player.get_create_time();
  return age < kSurelyAnEarlierDay && player.get_register_days() == 0;
}

void announce_step(int step) {
  CMemoryBuffer buffer(kStepBuffer);
  buffer.writeInt(kRecordStatStep);
  buffer.writeInt(step);
  play::fire(play::statistics{buffer, nullptr, nullptr, nullptr});
}

void record_step(logic_player* player, const guide_step& step) {
  if (!player || !registered_today(*player)) return;
  Tfield<long long>& bits = player->NewPlayerCheckMap();
  if (bits.get() & step.bit) return;
  bits.set(bits.get() | step.bit);
  announce_step(step.step);
}

}  // namespace

void newPlayerRecordStep2(logic_player* player) { record_step(player, kFirstShots); }
void newPlayerRecordStep3(logic_player* player) { record_step(player, kFirstKills); }
void newPlayerRecordStep10(logic_player* player) { record_step(player, kFirstScene); }
void newPlayerRecordStep11(logic_player* player) { record_step(player, kFirstLockCard); }
void newPlayerRecordStep7(logic_player* player) {
  if (player) announce_step(kTomorrowGiftStep);
}
void newPlayerRecordStep15(logic_player* player) { record_step(player, kFirstMediumExchange); }
void newPlayerRecordStep16(logic_player* player) {
  if (!player || !registered_today(*player)) return;
  const long long bits = player->NewPlayerCheckMap().get();
  if (bits & kSecondTurretRise.bit) return;
  record_step(player, (bits & kFirstTurretRise.bit) ? kSecondTurretRise : kFirstTurretRise);
}

}  // namespace fish_space
