// A statistics record as the writers build it: the query of its document and the counters
// it adds. The shared rules of every statistics document live here once: the query begins
// with "genTime" (today's local midnight of the module clock, a given day, or none for an
// all-time total), ids are int32 and a channel is "%06d" text; counters are int32 unless
// added as int64, keys built from numbers are a prefix and the decimal number; counters
// are queued as one "$inc" upsert, snapshots as "$set", detail documents as inserts.
// Game thread only (the log queue's producer).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_queue.h"

namespace fish_space {

class stat_record {
 public:
  // A day bucket of today: "genTime" is today's local midnight.
  static stat_record today();
  // A day bucket of the given local midnight, in seconds.
  static stat_record of_day(int64_t day);
  // An all-time total: no "genTime".
  static stat_record all_time();
  // A detail document: "genTime" is the current time.
  static stat_record detail();

  // Identifying keys, appended to the query in call order.
  stat_record& key(std::string_view name, int32_t id);
  stat_record& key(std::string_view name, const std::string& text);
  // "channel": the channel as six-digit zero-padded text.
  stat_record& channel(int channel);

  // Counters, appended in call order.
  stat_record& count(std::string_view name, int32_t value);
  stat_record& count64(std::string_view name, int64_t value);
  // The counter "<prefix><id>" ("item_" and 7 give "item_7").
  stat_record& count(const char* prefix, int32_t id, int32_t value);
  stat_record& count64(const char* prefix, int32_t id, int64_t value);
  // Counters added after this call are left out when they are 0.
  stat_record& without_zeros();

  bool has_counts() const { return !counts_.empty(); }
  const bson_doc& query() const { return query_; }
  const bson_doc& counts() const { return counts_; }

  // Queues {"$inc": counters} on the query as an upsert, into the type code's collection
  // or a named one. Queues nothing when there is no counter; answers whether it queued.
  bool push_inc(db_queue& db, uint16_t type) const;
  bool push_inc(db_queue& db, const std::string& collection) const;
  // Queues {"$set": counters} on the query as an upsert; nothing without a counter.
  bool push_set(db_queue& db, uint16_t type) const;
  // Queues one document: the query's keys, then the counters.
  void push_insert(db_queue& db, uint16_t type) const;

 private:
  stat_record() = default;

  bson_doc query_;
  bson_doc counts_;
  bool skip_zeros_ = false;
};

// "<prefix><id>": the key of a counter named by a number.
std::string stat_key(const char* prefix, int32_t id);

}  // namespace fish_space
