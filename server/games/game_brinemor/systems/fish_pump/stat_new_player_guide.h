// StatNewPlayerGuide: the writer of stat kind 49, the new-player guide steps. Payload after
// the kind: the step (0 to 16); anything after it is not read. argB is the player
// (fish_space::logic_player), needed for the steps counted once per player. Each counted
// step adds 1 to its counter in today's "pumpNewGuildLosePoint" document. Called by
// FishPumpSys on the host's calling thread.
#pragma once

#include "game_brinemor/systems/fish_pump/fish_pump_sys.h"

class StatNewPlayerGuide : public StatBase {
 public:
  static constexpr int kKind = 49;

  // A step without a counter writes nothing. A step counted once per player writes
  // nothing when the player's bit in "NewPlayerCheckMap" is set or no player is given;
  // otherwise it sets the bit (the player's document saves it) and counts. Answers 1 when
  // a record was queued, else 0.
  int write(CMemoryBuffer* payload, CEvent* event, void* argA, void* argB, void* argC) override;
};
