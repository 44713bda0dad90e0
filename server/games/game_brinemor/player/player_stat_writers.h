// The statistics records a player writes straight into the log database: the channel
// figures (one collection per channel code), an inner player's figures, the day's
// gold, holdings and item snapshot, and the turret levels reached. Each writer only queues
// its upserts; the counters it reads are zeroed by its caller. Called by the player's tick
// and leave (player_tick.cpp) and its turret-level rewards (player_progress.cpp) on the
// host's calling thread.
#pragma once

#include <cstdint>

namespace fish_space {

class db_log;
class logic_player;

// The day's record of the player's channel, when the channel has one and a counter of its
// field set is not 0: {"genTime" (day), "playerId", "channel" ("%06d")} and "$inc" of the
// non-zero counters. `day` is a local midnight in seconds.
void write_channel_player_stats(db_log& log, const logic_player& player, int64_t day);
// "pumpInnerPlayer" by {"genTime" (day), "playerId", "channel"}: "$set" of "total_gold"
// and "store", then, when one is not 0, "$inc" of the non-zero inner counters.
void write_inner_player_stats(db_log& log, const logic_player& player, int64_t day);
// "pumpTurretProperty" by {"genTime" (day), "type", "playerId", "turretLevel"}: "$set" of
// "gold" (the whole 64-bit balance) and "itemValue".
void write_daily_gold_item_value(db_log& log, int32_t player_id, int32_t turret_level, int64_t day, int type,
                                 int64_t gold, int item_value);
// "pumpTurretItems" by {"genTime" (day), "playerId", "type", "turretLevel"}: "$set" of the
// held counts ("item27" ... "item5") and "$inc" of the four card-use counts.
void write_daily_items(db_log& log, int32_t turret_level, int64_t day, int type, const logic_player& player,
                       uint16_t lock, uint16_t froze, uint16_t violent, uint16_t call);
// "pumpNewPlayerTurretLevel" by {"genTime" (today), "channel" ("%06d")}: "$inc" of the
// level, as decimal text, by 1.
void writeNewPlayerTurretLevel(db_log& log, int32_t turret_level, int channel);
// "pumpTurretLevel" by {"genTime" (today)}: "$inc" of the level, as decimal text, by 1 and
// of "outlay" by the value of what reaching it paid. The channel is not part of the record.
void writeTurretLevelOutlay(db_log& log, int32_t turret_level, int channel, int64_t outlay);

}  // namespace fish_space
