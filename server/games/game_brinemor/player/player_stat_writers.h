// The statistics records a player, a room or a feature writes straight into the log
// database: the channel figures (one collection per channel code), an inner player's
// figures, an advertisement reward, a new player's first exchanges, a qualifying reward,
// the dragon palace's room and item gold, the day's gold, holdings and item snapshot, the
// turret levels reached and a legendary-fish room's detail. Each writer only queues its
// records; the channel and inner counters it reads are zeroed by its caller. Called by the
// player's tick and leave (player_tick.cpp), its creation and turret-level rewards
// (logic_player.cpp, player_progress.cpp) and the features' systems, on the host's calling
// thread.
#pragma once

#include <cstdint>

namespace play {
class player_identity;
}  // namespace play

namespace fish_space {

class db_log;
class logic_player;

// Counters are written as int32 unless said otherwise; a wider value is written as the
// nearest int32 bound.
//
// The day's record of the player's channel, when the player is of the writer's channel
// and a counter of its field set is not 0: {"genTime" (day), "playerId", "channel"
// ("%06d")} and "$inc" of the non-zero counters. `day` is a local midnight in seconds.
void writeChannelPlayer000971(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100003(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100006(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100009(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100010(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100011(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100012(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100013(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100014(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100015(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100016(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100017(db_log& log, const logic_player& player, int64_t day);
void writeChannelPlayer100018(db_log& log, const logic_player& player, int64_t day);
// The thirteen in the flush's order: 000971, 100006, 100003, 100009 to 100018.
void writeChannelPlayers(db_log& log, const logic_player& player, int64_t day);
// "pumpInnerPlayer" by {"genTime" (day), "playerId", "channel"}: "$set" of "total_gold"
// (int64) and "store", then, when one is not 0, "$inc" of the non-zero inner counters.
void writeInnerPlayer(db_log& log, const logic_player& player, int64_t day);
// "pumpPlayAd" by {"genTime" (today), "playerId"}: "$inc" {"playCount": 1}.
void writePlayAd(db_log& log, const logic_player& player);
// "pumpRoomExchange" by {"genTime" (today), "playerId", "channel", "roomId"}, for a
// player registered today with the second flag set: "$inc" {"firstExchange": 1 when the
// first flag is set, "firstExexchange": 1}. Nothing otherwise.
void writeRoomExchange(db_log& log, const play::player_identity& player, int32_t room_id, bool first_exchange,
                       bool first_exexchange);
// "pumpQualifyingSys" by {"genTime" (today)}: "$inc" {"nor_division_<reward>" for
// division 1, else "sen_division_<reward>": 1}.
void writeQualifyingDivision(db_log& log, int division, int reward);
// "pumpDragonPalace" by {"genTime" (today), "roomId"}: "$inc" {"goldIncome",
// "goldOutlay"} (int64).
void writeDragonPalaceRoomGold(db_log& log, int32_t room_id, int64_t gold_income, int64_t gold_outlay);
// The same record's "$inc" {"<prefix>income", "<prefix>outlay"} (int64); the prefix is
// "excute" for kinds 88 and 89, else "item<kind>".
void writeDragonPalaceItemGold(db_log& log, int32_t room_id, int kind, int64_t income, int64_t outlay);
// "pumpTurretItems" by {"genTime" (day), "playerId", "type", "turretLevel"}: "$set" of the
// sixteen held counts ("item5" ... "item27"), "$inc" of the four skill-use counts (also
// when 0); then the player's skill-use counters start again at 0.
void writeTurretItems(db_log& log, int32_t turret_level, int64_t day, int type, logic_player& player);
// "pumpTurretProperty" by {"genTime" (day), "type", "playerId", "turretLevel"}: "$set" of
// "gold" (the whole 64-bit balance) and "itemValue".
void writeTurretProperty(db_log& log, int32_t player_id, int32_t turret_level, int64_t day, int type, int64_t gold,
                         int item_value);
// "pumpNewPlayerTurretLevel" by {"genTime" (today), "channel" ("%06d")}: "$inc" of the
// level, as decimal text, by 1.
void writeNewPlayerTurretLevel(db_log& log, int32_t turret_level, int channel);
// "pumpTurretLevel" by {"genTime" (today), "channel" ("%06d")}: "$inc" of the level, as
// decimal text, by 1 and of "outlay" by the value of what reaching it paid (int32).
void writeTurretLevel(db_log& log, int32_t turret_level, int channel, int64_t outlay);
// "pumpLegendaryFishRoomDetail": one document {"genTime" (now), "playerId", "bulletRate",
// "fishId", "gold", "coin"}.
void writeLegendaryFishRoomDetail(db_log& log, int32_t player_id, int32_t bullet_rate, int32_t fish_id,
                                  int32_t gold, int32_t coin);

}  // namespace fish_space
