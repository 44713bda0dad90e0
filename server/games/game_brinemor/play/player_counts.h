// The saved counts of the player's document that the room features keep on the player, by
// their document names: the contribution its rewards are charged to, the medium room's
// exchanges, the shark palace's executions and bombs of the day, the mythical room's boss
// kills of the day, the ticket room's gold-ingot drops and the new-player guide's steps. The
// player (logic_player) implements them by its document's field accessors; a feature asks
// for the counts it keeps and nothing else of the document. Host's calling thread only.
#pragma once

#include "sshare/db/field.h"

namespace play {

class player_counts {
 public:
  virtual ~player_counts() = default;

  // The contribution that rewards and exchanges are charged to, and the new player's.
  virtual Tfield<double>& ContributionValue() const = 0;
  virtual Tfield<double>& NewPlayerContributionValue() const = 0;
  // The medium room: exchanges made, those of a listed exchange, today's, and the VIP
  // experience its exchanges paid.
  virtual Tfield<int>& MediumExchangeTimes() const = 0;
  virtual Tfield<int>& MediumExexchangeTimes() const = 0;
  virtual Tfield<int>& MediumExchangeDailyTimes() const = 0;
  virtual Tfield<int>& VipexpRewardCount() const = 0;
  // The shark palace: the executions and the normal and super bombs of the day.
  virtual Tfield<signed char>& sharkKillCount() const = 0;
  virtual Tfield<int>& SharkNormalBombDailyTimes() const = 0;
  virtual Tfield<int>& SharkSuperBombDailyTimes() const = 0;
  // The mythical room: the day's kills of its three bosses.
  virtual Tfield<int>& MythicalZQDailyTimes() const = 0;
  virtual Tfield<int>& MythicalBHDailyTimes() const = 0;
  virtual Tfield<int>& MythicalCSDailyTimes() const = 0;
  // The ticket room: the gold-ingot drops left today and the sure drops made so far.
  virtual Tfield<int>& DayDropGoldCoint() const = 0;
  virtual Tfield<signed char>& DropGoldingotTimes() const = 0;
  // The new-player guide's steps counted once, one bit each.
  virtual Tfield<long long>& NewPlayerCheckMap() const = 0;
};

}  // namespace play
