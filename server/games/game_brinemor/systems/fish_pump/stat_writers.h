// The statistics writers of the pump's kinds, one class per stat kind (kKind). Each reads
// its kind's ints from the payload, positioned after the kind (ints past what the fire
// site wrote read 0), takes the records its kind needs from the pointer arguments, and
// queues its records (fish_pump_records.h) on the log database. An event whose kind needs
// a pointer argument is skipped when that argument is null; an unknown sub-kind writes
// nothing. write answers 1 when it queued a record, else 0 (the pump does not read it).
// Called by FishPumpSys on the host's calling thread.
#pragma once

#include "game_brinemor/systems/fish_pump/fish_pump_sys.h"

#define BRINE_STAT_WRITER(Class, kind)                                                            \
  class Class : public StatBase {                                                                 \
   public:                                                                                        \
    static constexpr int kKind = kind;                                                            \
    int write(CMemoryBuffer* payload, CEvent* event, void* argA, void* argB, void* argC) override; \
  };

// 40, a torpedo used: useType (1 exploded at a table, else opened from the bag), playerId,
// torpedoId, gold, tickets. The all-time totals, then the day's torpedo and the day's
// per-player use of the table or the bag.
BRINE_STAT_WRITER(StatTorpedo, 40)
// 43, the dragon palace, by sub-kind: 0 an entry (roomId, playerId, level); 5 an exchange
// by room (roomId, exchange count; argB the items, play::stat_counts); 6 an exchange by
// player (roomId, playerId; argB as for 5); 15 a dimensity payout (roomId, fishId,
// dimensity).
BRINE_STAT_WRITER(StatDragonPalace, 43)
// 44, the legendary-fish room's counters (argB, play::legendary_room_counters): their
// non-zero fields; nothing when all are 0. The payload is not read.
BRINE_STAT_WRITER(StatLegendaryPalace, 44)
// 48, the treasure hunt: sub-kind, playerId, roomId; sub-kind 16 an entry cost (cost item
// id, cost count); any other a draw (argB the items, play::stat_items).
BRINE_STAT_WRITER(StatTreasureHunt, 48)
// 51, the kill crab, by sub-kind: 11 a lottery (playerId, lotteryId, rewardId, outlay);
// 13 an attack (outlay; argB the kills, play::stat_counts); 8 the rooms' report (argB
// play::crab_room_stats, emptied after writing).
BRINE_STAT_WRITER(StatKillCrab, 51)
// 20, an activity lottery draw: activityId, key parts A and B, one int not read; argA the
// player (fish_space::logic_player), argB the drawn items (play::stat_counts).
BRINE_STAT_WRITER(StatActivityLottery, 20)
// 22, an activity exchange: activityId, playerId, exchangeId, outlay.
BRINE_STAT_WRITER(StatActivityExchange, 22)
// 54, a seat taken: roomId, loginDay; argA the player (fish_space::logic_player).
BRINE_STAT_WRITER(StatRoomPlayer, 54)
// 59, a room's first visit (reason 1) or a bankruptcy in it (any other reason): roomId,
// reason.
BRINE_STAT_WRITER(StatFirstEnterRoom, 59)

#undef BRINE_STAT_WRITER
