// The red envelopes' log record: the envelopes opened per gear, counted by the players'
// creation day and channel into "pumpNewPlayerRedPacket" (tbl_pumpNewPlayerRedPacket).
// Game thread only (the log queue's producer).
#pragma once

#include <cstdint>

#include "sshare/db/db_log.h"
#include "sshare/db/log_record.h"

namespace fish_space {

// The counter document's query: {"time": the local midnight `created_day` (seconds) as a
// date, "channel": the channel as "%06d"}.
struct new_player_red_packet_key {
  int64_t created_day = 0;
  int channel = 0;
  bson_doc fields() const;
};

// Queues {"$inc": opened} on the key as an upsert; nothing when `opened` is empty.
void write_new_player_red_packet(db_log& db, const new_player_red_packet_key& key, const inc_doc& opened);

}  // namespace fish_space
