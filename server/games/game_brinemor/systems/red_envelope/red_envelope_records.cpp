/*
 * Builds the key of the envelope counters and queues their increments for the log database.
 */
#include "game_brinemor/systems/red_envelope/red_envelope_records.h"

#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {

bson_doc new_player_red_packet_key::fields() const {
  // BSON dates count milliseconds, so the seconds are multiplied by 1000.
  return bson_doc().add("time", bson_date{created_day * 1000}).add("channel", std::string(format06d(channel)));
}

void write_new_player_red_packet(db_log& db, const new_player_red_packet_key& key, const inc_doc& opened) {
  if (opened.empty()) return;
  db.push_update_ns(tbl_pumpNewPlayerRedPacket, key.fields(), opened.update());
}

}  // namespace fish_space
