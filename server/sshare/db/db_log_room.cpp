// The room statistics writers of the log database: per fish kind, per boss kind and the
// room's daily record, each a "$inc" upsert keyed by its day.
#include "sshare/db/db_log.h"

namespace fish_space {

// Adds one batch of counters to the row of today, fish kind and room. The day is taken when the
// call is made, while the other two writers here are given theirs. The values passed are
// increments, not totals, and hitrate is summed like the rest.
void db_log::write_room_fish_stat(int room_id, const fish_stat_row& row) {
  const bson_doc query = bson_doc().add("genTime", log_day_stamp()).add("fishid", row.fishid).add("roomid", room_id);
  const bson_doc inc = bson_doc()
                           .add("hitcount", row.hitcount)
                           .add("deadcount", row.deadcount)
                           .add("hitrate", row.hitrate)
                           .add("totaloutlay", static_cast<long long>(row.totaloutlay))
                           .add("totalincome", static_cast<long long>(row.totalincome))
                           .add("chipIncome", static_cast<long long>(row.chipIncome))
                           .add("chipOutlay", static_cast<long long>(row.chipOutlay));
  push_update(e_log_all_fish, query, bson_doc().add("$inc", inc));
}

void db_log::write_room_boss_stat(int room_id, const boss_stat_row& row, int64_t day) {
  // day counts seconds and a BSON date counts milliseconds: 86400 becomes 86400000. Every call for
  // the same day must pass the same second, or it starts another row.
  const bson_doc query =
      bson_doc().add("genTime", bson_date{day * 1000}).add("roomid", room_id).add("bossId", row.bossId);
  const bson_doc inc = bson_doc()
                           .add("income_gold", static_cast<long long>(row.income_gold))
                           .add("totalReleaseGold", static_cast<long long>(row.totalReleaseGold))
                           .add("outlay_chip", row.outlay_chip)
                           .add("bossItemLock", row.bossItemLock)
                           .add("bossItemViolent", row.bossItemViolent)
                           .add("hitBossPersonTime", row.hitBossPersonTime)
                           .add("chipToGold", row.chipToGold)
                           .add("boss_count", row.boss_count)
                           .add("bossDieCount", row.bossDieCount)
                           .add("totalReleaseDimensity", row.totalReleaseDimensity);
  push_update(e_log_boss_info, query, bson_doc().add("$inc", inc));
  // globalHitPerson is overwritten with the latest value, while the fields above add up. Both
  // updates are upserts queued in this order, so whichever is carried out first creates the row if
  // it does not exist.
  push_update(e_log_boss_info, query,
              bson_doc().add("$set", bson_doc().add("globalHitPerson", row.globalHitPerson)));
}

void db_log::write_room_day(int room_id, const std::vector<named_counter>& counters, int64_t day) {
  const bson_doc query = bson_doc().add("Date", bson_date{day * 1000}).add("ROOMID", room_id);
  bson_doc inc;
  // The field names come from the caller: two counters {a, 3} and {b, 5} add 3 to field a and 5 to
  // field b of the room's row.
  for (const named_counter& c : counters) inc.add(c.name, static_cast<long long>(c.value));
  push_update(e_log_room_day, query, bson_doc().add("$inc", inc));
}

}  // namespace fish_space
