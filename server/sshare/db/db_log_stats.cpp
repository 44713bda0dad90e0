// The statistics writers the core keeps for the special rooms, the managers, the drop and
// the scene: daily "$inc" counters and event records, nearly all queued by collection name.
#include <algorithm>
#include <string>
#include <utility>

#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/db/log_record.h"

namespace fish_space {

namespace {

// Shark-room outlay "type": 2 for kind flag 1, else 1.
int shark_type(uint8_t kind) { return kind == 1 ? 2 : 1; }

}  // namespace

void db_log::write_play_ad(log_player* player, int gold) {
  // A null player is ignored and nothing is queued.
  if (!player) return;
  // The queue keeps the address of the collection name until its worker drains, so the name must
  // be a long-lived constant and never a temporary. Each call adds one view and its gold to the
  // player's row of the day.
  push_update_ns(tbl_pumpPlayAd, log_day_query().add("playerId", log_player_id(player->get_player_id())),
                 inc_doc().add("doubleBenifitsCount", 1).add("doubleBenifitsGold", gold).update());
}

void db_log::write_medium_room_income(int item_id, int count) {
  // One row a day, keyed by "time", with a field for each item id, so a new item needs no change
  // here.
  push_update(e_log_middle_room_income, bson_doc().add("time", log_day_stamp()),
              inc_doc().add(log_field_name("item_", item_id), count).update());
}

void db_log::write_shark_room_outlay(SharkOutlayStat s) {
  const int type = shark_type(s.kind);
  const bson_doc query = log_day_query().add("fishid", s.fishId).add("type", type);
  // Without a count there is no prize to record: only the income is added to the row of day, fish
  // and type, and no detail is inserted.
  if (s.count == 0) {
    push_update_ns(tbl_pumpSharkRoomOutlay, query, inc_doc().add("income", s.income).update());
    return;
  }
  // With index 2, count 3, gold 900 and income 300, the day's row gains 3 in the field for index
  // 2, 900 outlay and 300 income.
  push_update_ns(tbl_pumpSharkRoomOutlay, query,
                 inc_doc().add(log_field_name("index_", s.index), s.count).add("outlay", s.gold).add("income", s.income).update());
  // The detail is one new record per call and leaves the income out. A drain carries its inserts
  // out before its updates, so this record can reach the server ahead of the total above.
  push_insert_ns(tbl_pumpSharkRoomDetail, bson_doc()
                                              .add("genTime", log_day_stamp())
                                              .add("playerId", s.playerId)
                                              .add("nickName", s.nickName)
                                              .add("fishId", s.fishId)
                                              .add("type", type)
                                              .add("index", s.index)
                                              .add("count", s.count)
                                              .add("gold", s.gold)
                                              .add("bulletrate", s.bulletRate));
}

void db_log::write_trigger_broken_gift(int channel, int turret_rate) {
  // One row per day, channel and turret rate. The channel goes through log_channel first, so the
  // stored key is that function's result and not the raw argument.
  push_update_ns(tbl_pumpTriggerBrokenGift,
                 log_day_query().add("channel", log_channel(channel)).add("turretRate", turret_rate),
                 inc_doc().add("triggerCount", 1).update());
}

void db_log::write_fish_die(int /*room_id*/, int /*fish_kind*/, int /*count*/) {}

}  // namespace fish_space
