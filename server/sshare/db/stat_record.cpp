/*
 * Builds a statistics update in two documents, the query that selects the stored document and the
 * counters to write to it. A factory starts the query, chained calls append to either part, and a
 * push method combines both into one queued operation. Pushing leaves the record unchanged, so it
 * can be pushed again.
 */
#include "sshare/db/stat_record.h"

#include <bson/bson.h>

#include "sshare/db/db_log.h"

namespace fish_space {

namespace {
constexpr int64_t kStatMsPerSecond = 1000;
}

stat_record stat_record::today() {
  stat_record r;
  r.query_.add("genTime", log_day_stamp());
  return r;
}

stat_record stat_record::of_day(int64_t day) {
  stat_record r;
  // bson_date takes milliseconds: day 86400 is stored as 86400000.
  r.query_.add("genTime", bson_date{day * kStatMsPerSecond});
  return r;
}

// The query starts empty, so the keys added later are all that selects the document.
stat_record stat_record::all_time() { return stat_record(); }

stat_record stat_record::detail() {
  stat_record r;
  r.query_.add("genTime", log_event_stamp());
  return r;
}

stat_record& stat_record::key(std::string_view name, int32_t id) {
  query_.add(name, static_cast<int>(id));
  return *this;
}

stat_record& stat_record::key(std::string_view name, const std::string& text) {
  query_.add(name, text);
  return *this;
}

stat_record& stat_record::channel(int channel) { return key("channel", log_channel(channel)); }

stat_record& stat_record::count(std::string_view name, int32_t value) {
  // Zeros are dropped only after without_zeros; one counted earlier stays.
  if (!(skip_zeros_ && value == 0)) counts_.add(name, static_cast<int>(value));
  return *this;
}

stat_record& stat_record::count64(std::string_view name, int64_t value) {
  if (!(skip_zeros_ && value == 0)) counts_.add(name, static_cast<long long>(value));
  return *this;
}

stat_record& stat_record::count(const char* prefix, int32_t id, int32_t value) {
  return count(stat_key(prefix, id), value);
}

stat_record& stat_record::count64(const char* prefix, int32_t id, int64_t value) {
  return count64(stat_key(prefix, id), value);
}

stat_record& stat_record::without_zeros() {
  skip_zeros_ = true;
  return *this;
}

bool stat_record::push_inc(db_queue& db, uint16_t type) const {
  if (counts_.empty()) return false;
  db.push_update(type, query_, bson_doc().add("$inc", counts_));
  return true;
}

bool stat_record::push_inc(db_queue& db, const std::string& collection) const {
  if (counts_.empty()) return false;
  db.push_update_ns(collection, query_, bson_doc().add("$inc", counts_));
  return true;
}

bool stat_record::push_set(db_queue& db, uint16_t type) const {
  if (counts_.empty()) return false;
  // Replaces where push_inc adds: a counter of 5 applied twice leaves 5 here, but adds 10 there.
  db.push_update(type, query_, bson_doc().add("$set", counts_));
  return true;
}

void stat_record::push_insert(db_queue& db, uint16_t type) const {
  // Works on a copy because query_ must stay a pure selector. There is no check for counters, so a
  // record with keys alone is still inserted.
  bson_doc document = query_;
  bson_concat(document.raw_mut(), counts_.raw());
  db.push_insert(type, document);
}

std::string stat_key(const char* prefix, int32_t id) { return prefix + std::to_string(id); }

}  // namespace fish_space
