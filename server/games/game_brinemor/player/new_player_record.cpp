#include "game_brinemor/player/new_player_record.h"

#include "game_brinemor/play/play_events.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/player/player_document.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/tool_helper.h"

namespace new_player_record_steps {

using fish_space::logic_player;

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
  const play::player_identity& who = play::identity_of(player);
  const int64_t age = static_cast<int64_t>(ToolHelper::get_instance()->getTime()) - who.get_create_time();
  return age < kSurelyAnEarlierDay && who.get_register_days() == 0;
}

void announce_step(int step) {
  CMemoryBuffer buffer(kStepBuffer);
  buffer.writeInt(kRecordStatStep);
  buffer.writeInt(step);
  play::fire(play::statistics{buffer, nullptr, nullptr, nullptr});
}

// The bit first: it ends the steps of the shots and kills at once for a player that has
// recorded them.
void record_step(logic_player* player, const guide_step& step) {
  if (!player) return;
  Tfield<long long>& bits = fish_space::player_doc::NewPlayerCheckMap(*player);
  if ((bits.get() & step.bit) || !registered_today(*player)) return;
  bits.set(bits.get() | step.bit);
  announce_step(step.step);
}

}  // namespace new_player_record_steps

namespace steps = new_player_record_steps;

void NewPlayerRecordMgr::newPlayerRecordStep2(fish_space::logic_player* player) {
  steps::record_step(player, steps::kFirstShots);
}
bool NewPlayerRecordMgr::firstShotsRecorded(const fish_space::logic_player& player) {
  return (fish_space::player_doc::NewPlayerCheckMap(player).get() & steps::kFirstShots.bit) != 0;
}
void NewPlayerRecordMgr::newPlayerRecordStep3(fish_space::logic_player* player) {
  steps::record_step(player, steps::kFirstKills);
}
void NewPlayerRecordMgr::newPlayerRecordStep10(fish_space::logic_player* player) {
  steps::record_step(player, steps::kFirstScene);
}
void NewPlayerRecordMgr::newPlayerRecordStep11(fish_space::logic_player* player) {
  steps::record_step(player, steps::kFirstLockCard);
}
void NewPlayerRecordMgr::newPlayerRecordStep7(fish_space::logic_player* player) {
  if (player) steps::announce_step(steps::kTomorrowGiftStep);
}
void NewPlayerRecordMgr::newPlayerRecordStep15(fish_space::logic_player* player) {
  steps::record_step(player, steps::kFirstMediumExchange);
}
void NewPlayerRecordMgr::newPlayerRecordStep16(fish_space::logic_player* player) {
  if (!player || !steps::registered_today(*player)) return;
  const long long bits = fish_space::player_doc::NewPlayerCheckMap(*player).get();
  if (bits & steps::kSecondTurretRise.bit) return;
  steps::record_step(player,
                     (bits & steps::kFirstTurretRise.bit) ? steps::kSecondTurretRise : steps::kFirstTurretRise);
}
