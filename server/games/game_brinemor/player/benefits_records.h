// The benefits manager's log records and their collections: the doubled relief of a
// watched advertisement per player and day, and the bankruptcy gifts offered per channel,
// turret rate and day. Game thread only.
#pragma once

#include <string>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

// Its collections in the log database.
extern const std::string tbl_pumpPlayAd;
extern const std::string tbl_pumpTriggerBrokenGift;

namespace fish_space {

#define play_ad_day_FIELDS(F) F(Day, genTime) F(Int, playerId)
BRINE_LOG_RECORD(play_ad_day, play_ad_day_FIELDS)
#define play_ad_counts_FIELDS(F) F(Int, doubleBenifitsCount) F(Int, doubleBenifitsGold)
BRINE_LOG_RECORD(play_ad_counts, play_ad_counts_FIELDS)
#define broken_gift_day_FIELDS(F) F(Day, genTime) F(Text, channel) F(Int, turretRate)
BRINE_LOG_RECORD(broken_gift_day, broken_gift_day_FIELDS)
#define broken_gift_counts_FIELDS(F) F(Int, triggerCount)
BRINE_LOG_RECORD(broken_gift_counts, broken_gift_counts_FIELDS)

// A doubled relief: the player's day counter {doubleBenifitsCount 1, doubleBenifitsGold};
// nothing without a player.
void write_play_ad(db_log& db, log_player* player, int gold);
// A gift offered: the day counter of the channel ("%06d") and turret rate, triggerCount 1.
void write_trigger_broken_gift(db_log& db, int channel, int turret_rate);

}  // namespace fish_space
